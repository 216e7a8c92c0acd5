// Pair tests of the oriented box: box against box, capsule against box, box against half-space.
#pragma once

#include <brisel/capsule.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Box against box (the receiver `a` first). Both axis-aligned: overlap of the three coordinate
// intervals. Otherwise a bound-sphere rejection (bounded form only), then the 15-axis
// separating-axis test with 1e-6 added to every |a.axes[i] . b.axes[j]|.
bool cuboid_cuboid_collides(const Cuboid &a, const Cuboid &b);
bool cuboid_cuboid_collides_narrow(const Cuboid &a, const Cuboid &b);

// Capsule against box. A z-aligned capsule against an axis-aligned box is decided exactly; every
// other pair samples the axis at its ends and at the slab crossings (clamped to [0, 1]), so a
// reported contact is always real but a capsule passing a box edge between two samples can be
// missed.
bool capsule_cuboid_collides(const Capsule &capsule, const Cuboid &box);
bool capsule_cuboid_collides_narrow(const Capsule &capsule, const Cuboid &box);

// The general path of the capsule-box test for an axis p1 + t*dir, t in [0, 1], and a radius:
// true when one of the eight candidate axis points lies within radius of the box. Shared with the
// cylinder-box test.
bool axis_cuboid_candidates_hit(Vec3 p1, Vec3 dir, float radius, const Cuboid &box);

// Box against half-space: the box's lowest reach along n is at or below d.
inline bool cuboid_plane_collides(const Cuboid &box, const Plane &plane) {
    return linal::dot(plane.normal, box.center) - axis_reach(box, plane.normal) <= plane.d;
}

}  // namespace brisel

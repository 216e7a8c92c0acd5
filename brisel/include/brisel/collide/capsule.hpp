// Pair tests of the capsule against capsules and the kinds after it.
#pragma once

#include <cmath>

#include <brisel/bound.hpp>
#include <brisel/capsule.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// The axis segments within the sum of the radii, after the bound spheres (bounded form only). The
// receiver `a` is the first segment, which matters only for rounding at exact contact.
template <Form F>
inline bool capsule_capsule_collides(const Capsule &a, const Capsule &b) {
    if constexpr (collide::bounded<F>)
        if (bounds_apart(broadphase(a), broadphase(b))) return false;
    const float reach = a.radius + b.radius;
    return segment_segment_dist_sq(a.p1, a.dir, b.p1, b.dir) <= reach * reach;
}

// After the bound spheres (bounded form only): a z-aligned capsule against an axis-aligned box is
// decided exactly; every other pair samples the axis at its ends and at the slab crossings
// (clamped to [0, 1]), so a reported contact is always real but a capsule passing a box edge
// between two samples can be missed.
template <Form F>
bool capsule_cuboid_collides(const Capsule &capsule, const Cuboid &box);

// After the bound spheres (bounded form only): eight spheres of the capsule's radius along its
// axis, each tested exactly against the solid cylinder.
template <Form F>
bool capsule_cylinder_collides(const Capsule &capsule, const Cylinder &cylinder);

// Rejected when the capsule's bound sphere misses the polytope's solid stored box (bounded form
// only; a NaN distance rejects too), then by any face plane it lies wholly beyond.
template <Form F>
bool capsule_polytope_collides(const Capsule &capsule, const ConvexPolytope &polytope);

// The bound spheres (both forms), then the axis segment's distance to the filled polygon.
template <Form F>
bool capsule_polygon_collides(const Capsule &capsule, const ConvexPolygon &polygon);

template <Form F, LineKind L>
inline bool capsule_line_collides(const Capsule &c, const L &line) {
    const LinePiece lp = line_piece(line);
    return clamped_line_segment_dist_sq(lp.origin, lp.dir, c.p1, c.dir, lp.t_min, lp.t_max) <= c.radius * c.radius;
}

// The lower end of the axis along n, less the radius, reaches the half-space.
template <Form F>
inline bool capsule_plane_collides(const Capsule &c, const Plane &plane) {
    const float low = std::fmin(linal::dot(plane.normal, c.p1), linal::dot(plane.normal, c.p1 + c.dir));
    return low - plane.d <= c.radius;
}

// After the cloud's point tree is asked at the capsule's bound sphere (bounded form only), a scan
// of the points.
template <Form F>
bool capsule_pointcloud_collides(const Capsule &capsule, const Pointcloud &cloud);

}  // namespace brisel

// Pair tests of the oriented box against boxes and the kinds after it, and the axis candidates
// that the capsule-box and box-cylinder tests share.
#pragma once

#include <brisel/capsule.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/collide/line.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Box against box (the receiver `a` first). Both axis-aligned: overlap of the three coordinate
// intervals. Otherwise a bound-sphere rejection (bounded form only), then the 15-axis
// separating-axis test with 1e-6 added to every |a.axes[i] . b.axes[j]|.
template <Form F>
bool cuboid_cuboid_collides(const Cuboid &a, const Cuboid &b);

// After the bound spheres (bounded form only): the axis candidates of the capsule-box test, then
// the eight box corners inside the cylinder.
template <Form F>
bool cuboid_cylinder_collides(const Cuboid &box, const Cylinder &cylinder);

// Rejected when the box misses the polytope's stored box (bounded form only; the box-box test,
// this box first), then by any face plane it lies wholly beyond.
template <Form F>
bool cuboid_polytope_collides(const Cuboid &box, const ConvexPolytope &polytope);

// Separating axes (both forms after the bound spheres): polygon normal, box axes, polygon edges x
// box axes (1e-6 slack).
template <Form F>
bool cuboid_polygon_collides(const Cuboid &box, const ConvexPolygon &polygon);

template <Form F, LineKind L>
inline bool cuboid_line_collides(const Cuboid &box, const L &line) {
    const LinePiece lp = line_piece(line);
    return piece_cuboid_hits(lp.origin, lp.dir, box, lp.t_min, lp.t_max);
}

// The box's lowest reach along n is at or below d.
template <Form F>
inline bool cuboid_plane_collides(const Cuboid &box, const Plane &plane) {
    return linal::dot(plane.normal, box.center) - axis_reach(box, plane.normal) <= plane.d;
}

// After the cloud's point tree is asked at the box's bound sphere (bounded form only), a scan of
// the points.
template <Form F>
bool cuboid_pointcloud_collides(const Cuboid &box, const Pointcloud &cloud);

// The general path of the capsule-box test for an axis p1 + t*dir, t in [0, 1], and a radius:
// true when one of the eight candidate axis points lies within radius of the box. Shared with the
// box-cylinder test.
bool axis_cuboid_candidates_hit(Vec3 p1, Vec3 dir, float radius, const Cuboid &box);

}  // namespace brisel

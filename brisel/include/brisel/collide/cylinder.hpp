// Pair tests of the flat-capped cylinder against cylinders and the kinds after it.
//
// Several are deliberately inexact and keep their shape: the box and polygon tests treat the
// region near the caps like the rounded end of a capsule, the box and capsule tests sample the
// axis, and the polytope test ends with a contact when no face plane separates.
#pragma once

#include <brisel/collide/common.hpp>
#include <brisel/collide/line.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Whether x lies in the solid cylinder (axial parameter in [0, 1], within radius of the axis).
inline bool cylinder_contains_point(const Cylinder &c, Vec3 x) {
    const Vec3 v = x - c.p1;
    const float a = c.rdv * linal::dot(c.dir, v);
    if (a < 0.0f || a > 1.0f) return false;
    const Vec3 radial = v - c.dir * a;
    return linal::dot(radial, radial) <= c.radius * c.radius;
}

// Cylinder against cylinder (the receiver `a` first), after the bound spheres (bounded form only):
// the axis segments within the sum of the radii, then axis samples of each against the other
// solid.
template <Form F>
bool cylinder_cylinder_collides(const Cylinder &a, const Cylinder &b);

// After the bound spheres (bounded form only): the axis segment meets the polytope, or a vertex
// lies inside the cylinder, or no face plane separates.
template <Form F>
bool cylinder_polytope_collides(const Cylinder &c, const ConvexPolytope &polytope);

// After the bound spheres (bounded form only): a polygon vertex inside the cylinder, or the axis
// segment within radius of the polygon.
template <Form F>
bool cylinder_polygon_collides(const Cylinder &c, const ConvexPolygon &polygon);

template <Form F, LineKind L>
inline bool cylinder_line_collides(const Cylinder &c, const L &line) {
    const LinePiece lp = line_piece(line);
    return piece_cylinder_hits(lp.origin, lp.dir, c, lp.t_min, lp.t_max);
}

// The lower cap rim along n reaches the half-space.
template <Form F>
bool cylinder_plane_collides(const Cylinder &c, const Plane &plane);

// After the cloud's point tree is asked at the cylinder's bound sphere (bounded form only), a scan
// of the points.
template <Form F>
bool cylinder_pointcloud_collides(const Cylinder &c, const Pointcloud &cloud);

}  // namespace brisel

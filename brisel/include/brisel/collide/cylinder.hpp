// Pair tests of the flat-capped cylinder against cylinders, half-spaces, boxes, capsules,
// polygons and polytopes.
//
// Several are deliberately inexact and keep their shape: the box and polygon tests treat the
// region near the caps like the rounded end of a capsule, the box and capsule tests sample the
// axis, and the polytope test ends with a contact when no face plane separates.
#pragma once

#include <span>

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Whether x lies in the solid cylinder (axial parameter in [0, 1], within radius of the axis).
bool cylinder_contains_point(const Cylinder &c, Vec3 x);

// Cylinder against cylinder (the receiver `a` first): the axis segments within the sum of the
// radii, then axis samples of each against the other solid.
bool cylinder_cylinder_collides(const Cylinder &a, const Cylinder &b);
bool cylinder_cylinder_collides_narrow(const Cylinder &a, const Cylinder &b);

// The lower cap rim along n reaches the half-space.
bool cylinder_plane_collides(const Cylinder &c, const Plane &plane);

// The axis candidates of the capsule-box test, then the eight box corners inside the cylinder.
bool cylinder_cuboid_collides(const Cylinder &c, const Cuboid &box);
bool cylinder_cuboid_collides_narrow(const Cylinder &c, const Cuboid &box);

// Eight spheres of the capsule's radius along its axis, each tested exactly against the solid.
bool cylinder_capsule_collides(const Cylinder &c, const Capsule &k);
bool cylinder_capsule_collides_narrow(const Cylinder &c, const Capsule &k);

// A polygon vertex inside the cylinder, or the axis segment within radius of the polygon.
bool cylinder_polygon_collides(const Cylinder &c, const RefConvexPolygon &polygon);
bool cylinder_polygon_collides_narrow(const Cylinder &c, const RefConvexPolygon &polygon);

// The axis segment meets the polytope, or a vertex lies inside the cylinder, or no face plane
// separates.
bool cylinder_polytope_collides(const Cylinder &c, const RefConvexPolytope &polytope);
bool cylinder_polytope_collides_narrow(const Cylinder &c, const RefConvexPolytope &polytope);

}  // namespace brisel

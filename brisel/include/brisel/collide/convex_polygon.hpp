// Pair tests of the flat convex polygon, on the borrowed view RefConvexPolygon: its distance
// measures, the separating-axis tests against boxes, polygons and polytopes, the half-space test,
// and the tests against spheres, capsules and the line kinds.
//
// A plane point (x, y) lies inside edge i when x*en.x + y*en.y <= offset_i + 1e-6. Every edge loop
// runs over the edges that have both a normal and an offset, so a polygon whose derived lists
// disagree in length (only possible from damaged pickle state) is never read out of bounds.
#pragma once

#include <span>

#include <brisel/capsule.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>

namespace brisel {

// Squared 2-D distance from (x, y) to the closed outline through the vertices (the last edge back
// to the first vertex; one vertex is an edge to itself). An empty outline gives MAX_F32; a later
// edge replaces the best only when strictly smaller.
float closest_edge_dist_sq_2d(std::span<const Point2> vertices_2d, float x, float y);

// Squared distance from a point to the filled polygon: its height squared, plus the outline
// distance when it lies outside an edge.
float point_dist_sq(const RefConvexPolygon &polygon, Vec3 point);

// Squared distance between the filled polygon and the segment p + s*d, s in [0, 1]; 0 when the
// segment pierces the polygon.
float segment_dist_sq(const RefConvexPolygon &polygon, Vec3 p, Vec3 d);

// Squared distance between the filled polygon and the piece origin + t*dir, t in [t_min, t_max]
// (infinite bounds allowed); 0 when the piece crosses the polygon's plane inside every edge.
// Callers pass t_min <= t_max and no NaN bound.
float parametric_line_dist_sq(const RefConvexPolygon &polygon, Vec3 origin, Vec3 dir, float t_min, float t_max);

// Separating axes: polygon normal, box axes, polygon edges x box axes (1e-6 slack).
bool ref_polygon_cuboid_collides(const RefConvexPolygon &polygon, const Cuboid &box);
// Separating axes: both normals, both sets of in-plane edge normals, edge x edge (1e-6 slack).
bool ref_polygon_polygon_collides(const RefConvexPolygon &a, const RefConvexPolygon &b);
// Separating directions: the polygon normal, its in-plane edge normals and the polytope's face
// planes, without slack and without edge-cross directions (so conservative near edges).
bool ref_polygon_polytope_collides(const RefConvexPolygon &polygon, std::span<const HalfSpace> planes,
                                   std::span<const Vec3> vertices, const Cuboid &obb);
// The lowest vertex reaches the half-space; no vertices, no contact.
bool ref_polygon_infinite_plane_collides(std::span<const Vec3> vertices_3d, const Plane &plane);

// Sphere against polygon: the bound spheres, then the centre's distance to the filled polygon.
bool sphere_polygon_collides(const Sphere &s, const RefConvexPolygon &polygon);
// Capsule against polygon: the bound spheres, then the axis segment's distance.
bool capsule_polygon_collides(const Capsule &c, const RefConvexPolygon &polygon);

// A line kind touches the polygon only when its piece meets it; passing close is not enough.
template <LineKind L>
bool polygon_line_collides(const RefConvexPolygon &polygon, const L &line) {
    const LinePiece lp = line_piece(line);
    return parametric_line_dist_sq(polygon, lp.origin, lp.dir, lp.t_min, lp.t_max) <= 0.0f;
}

}  // namespace brisel

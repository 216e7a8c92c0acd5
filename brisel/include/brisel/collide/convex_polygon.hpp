// Pair tests of the flat convex polygon against polygons and the kinds after it, and the distance
// measures of the borrowed view RefConvexPolygon that every test against a polygon builds on. The
// bodies of all tests against a polygon live beside these measures (convex_polygon.cpp).
//
// A plane point (x, y) lies inside edge i when x*en.x + y*en.y <= offset_i + 1e-6. Every edge loop
// runs over the edges that have both a normal and an offset, so a polygon whose derived lists
// disagree in length (only possible from damaged pickle state) is never read out of bounds.
#pragma once

#include <span>

#include <brisel/collide/common.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Squared 2-D distance from (x, y) to the closed outline through the vertices (the last edge back
// to the first vertex; one vertex is an edge to itself). An empty outline gives MAX_F32; a later
// edge replaces the best only when strictly smaller. An edge longer than 64 is measured across in
// double, so that a point on it stays on it however long it is (the 1e12 edges of a swept line).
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

// Separating axes (both forms, after the bound spheres): both normals, both sets of in-plane edge
// normals, edge x edge (1e-6 slack).
template <Form F>
bool polygon_polygon_collides(const ConvexPolygon &a, const ConvexPolygon &b);

// A line kind touches the polygon only when its piece meets it; passing close is not enough.
template <Form F, LineKind L>
inline bool polygon_line_collides(const ConvexPolygon &polygon, const L &line) {
    const LinePiece lp = line_piece(line);
    return parametric_line_dist_sq(as_ref(polygon), lp.origin, lp.dir, lp.t_min, lp.t_max) <= 0.0f;
}

// The lowest vertex reaches the half-space; no vertices, no contact.
template <Form F>
bool polygon_plane_collides(const ConvexPolygon &polygon, const Plane &plane);

// A scan of the points (both forms): some point's squared distance to the polygon, mapped into the
// cloud's frame, is at most point_radius^2.
template <Form F>
bool polygon_pointcloud_collides(const ConvexPolygon &polygon, const Pointcloud &cloud);

}  // namespace brisel

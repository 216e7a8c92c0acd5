// Pair tests of the convex polytope against polytopes and the kinds after it. The tests against
// capsules, boxes and polytopes decide by face planes alone: a shape outside the polytope near an
// edge or corner, where no single face plane separates it, is reported as touching.
#pragma once

#include <cmath>
#include <span>

#include <brisel/collide/common.hpp>
#include <brisel/collide/line.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Polytope against polytope (the receiver `a` first): the stored boxes (bounded form only), then
// each face plane of one against the vertices of the other. No edge-against-edge directions.
template <Form F>
bool polytope_polytope_collides(const ConvexPolytope &a, const ConvexPolytope &b);

// Separating directions (both forms, after the bound spheres): the polygon normal, its in-plane
// edge normals and the polytope's face planes, without slack and without edge-cross directions
// (so conservative near edges).
template <Form F>
bool polytope_polygon_collides(const ConvexPolytope &polytope, const ConvexPolygon &polygon);

template <Form F, LineKind L>
inline bool polytope_line_collides(const ConvexPolytope &polytope, const L &line) {
    const LinePiece lp = line_piece(line);
    return piece_polytope_hits(lp.origin, lp.dir, polytope.planes, polytope.obb, lp.t_min, lp.t_max);
}

// The stored box, then the lowest vertex. No vertices: no contact.
template <Form F>
bool polytope_plane_collides(const ConvexPolytope &polytope, const Plane &plane);

// After the cloud's point tree is asked at the polytope's bound sphere (bounded form only), a scan
// of the points: a point hits when n . p - d <= point_radius for every plane, so a polytope without
// planes is hit by any point, and the test is conservative near edges and corners.
template <Form F>
bool polytope_pointcloud_collides(const ConvexPolytope &polytope, const Pointcloud &cloud);

// The least n . v over the points (from +infinity; a NaN product is skipped).
inline float min_projection(Vec3 n, std::span<const Vec3> points) {
    float m = INF_F32;
    for (const Vec3 &v : points) m = std::fmin(m, linal::dot(n, v));
    return m;
}

}  // namespace brisel

// Pair tests of the convex polytope against capsules, boxes, half-spaces and polytopes. The
// capsule, box and polytope tests decide by face planes alone: a shape outside the polytope near
// an edge or corner, where no single face plane separates it, is reported as touching.
#pragma once

#include <cmath>
#include <span>

#include <brisel/capsule.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Bounded form: rejects when the capsule's bound sphere misses the solid stored box (a NaN
// distance rejects too), then the face planes. The planes-only form is the narrow one.
bool collides_capsule(const RefConvexPolytope &polytope, const Capsule &capsule);
bool collides_capsule(std::span<const HalfSpace> planes, const Capsule &capsule);

// Bounded form: rejects when the box misses the stored box (the box-box test, query box first),
// then the face planes. The planes-only form is the narrow one.
bool collides_cuboid(const RefConvexPolytope &polytope, const Cuboid &box);
bool collides_cuboid(std::span<const HalfSpace> planes, const Cuboid &box);

// Polytope against half-space: the stored box, then the lowest vertex. No vertices: no contact.
bool polytope_plane_collides(const RefConvexPolytope &polytope, const Plane &plane);

// Polytope against polytope (the receiver `a` first): the stored boxes (bounded form only), then
// each face plane of one against the vertices of the other. No edge-against-edge directions.
bool polytope_polytope_collides(const RefConvexPolytope &a, const RefConvexPolytope &b);
bool polytope_polytope_collides_narrow(const RefConvexPolytope &a, const RefConvexPolytope &b);

// The least n . v over the points (from +infinity; a NaN product is skipped).
inline float min_projection(Vec3 n, std::span<const Vec3> points) {
    float m = INF_F32;
    for (const Vec3 &v : points) m = std::fmin(m, linal::dot(n, v));
    return m;
}

}  // namespace brisel

// Pair tests of the three line kinds (Line, Ray, LineSegment) against every solid and against each
// other, and the line-piece functions they share with the polygon and cylinder tests. A line kind
// is infinitely thin: it touches a solid when some point of its piece lies in the solid.
#pragma once

#include <span>

#include <brisel/axis.hpp>
#include <brisel/capsule.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>

namespace brisel {

// Slab test of origin + t*dir, t in [t_min, t_max], through the box's stored axes (there is no
// axis-aligned shortcut). An axis with |dir . a| <= EPSILON is parallel to its slab.
//
// Each slab's entry and exit are ordered by selection (the first when it is the smaller), and the
// range narrows with the number-preferring max and min, so a NaN slab bound leaves that side of
// the range as it was.
bool line_cuboid_collides(Vec3 origin, Vec3 dir, const Cuboid &box, float t_min, float t_max);

// Whether the piece meets the solid flat-capped cylinder: side interval, then the two cap discs.
// A cylinder whose squared axis length is strictly below EPSILON is taken as a ball at p1.
// Callers pass t_min <= t_max, neither NaN.
bool line_cylinder_collides(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max);

// Whether the piece meets the solid polytope: the slab test against the stored box on a copy of
// the range, then each plane clips the range. A polytope without planes is its box.
bool line_polytope_collides(Vec3 origin, Vec3 dir, std::span<const HalfSpace> planes, const Cuboid &obb,
                            float t_min, float t_max);

// ---- the pair tests, generic over the line kind ----------------------------------------------

// The closest point of the piece to the centre; a direction of squared length <= EPSILON makes
// the piece its origin.
template <LineKind L>
bool sphere_line_collides(const Sphere &s, const L &line) {
    const LinePiece lp = line_piece(line);
    const float k = axis_rdv(lp.dir);
    // The infinite bounds of a line leave t as it is; a ray clamps below only.
    const float t = collide::clamp_nan_through(linal::dot(s.center - lp.origin, lp.dir) * k, lp.t_min, lp.t_max);
    const Vec3 d = (lp.origin + lp.dir * t) - s.center;
    return linal::dot(d, d) <= s.radius * s.radius;
}

template <LineKind L>
bool capsule_line_collides(const Capsule &c, const L &line) {
    const LinePiece lp = line_piece(line);
    return clamped_line_segment_dist_sq(lp.origin, lp.dir, c.p1, c.dir, lp.t_min, lp.t_max) <=
           c.radius * c.radius;
}

template <LineKind L>
bool cuboid_line_collides(const Cuboid &box, const L &line) {
    const LinePiece lp = line_piece(line);
    return line_cuboid_collides(lp.origin, lp.dir, box, lp.t_min, lp.t_max);
}

template <LineKind L>
bool cylinder_line_collides(const Cylinder &c, const L &line) {
    const LinePiece lp = line_piece(line);
    return line_cylinder_collides(lp.origin, lp.dir, c, lp.t_min, lp.t_max);
}

template <LineKind L>
bool polytope_line_collides(const RefConvexPolytope &polytope, const L &line) {
    const LinePiece lp = line_piece(line);
    return line_polytope_collides(lp.origin, lp.dir, polytope.planes, polytope.obb, lp.t_min, lp.t_max);
}

// A line that is not parallel crosses the plane somewhere.
inline bool plane_line_collides(const Plane &plane, const wendle::Line &line) {
    const float g = plane.d - linal::dot(plane.normal, line.origin);
    const float nd = linal::dot(plane.normal, line.dir);
    if (std::fabs(nd) <= EPSILON) return g >= 0.0f;
    return !std::isnan(g / nd);
}

inline bool plane_line_collides(const Plane &plane, const wendle::Ray &ray) {
    const float g = plane.d - linal::dot(plane.normal, ray.origin);
    const float nd = linal::dot(plane.normal, ray.dir);
    if (std::fabs(nd) <= EPSILON) return g >= 0.0f;
    const float t = g / nd;
    if (nd > 0.0f) return t >= 0.0f;  // pointing out: only an origin inside reaches
    return !std::isnan(t);
}

inline bool plane_line_collides(const Plane &plane, const wendle::LineSegment &seg) {
    const Vec3 dd = seg.end - seg.start;
    const float g = plane.d - linal::dot(plane.normal, seg.start);
    const float nd = linal::dot(plane.normal, dd);
    if (std::fabs(nd) <= EPSILON) return g >= 0.0f;
    const float t = g / nd;
    if (nd > 0.0f) return t >= 0.0f;  // the start is inside
    return t <= 1.0f;                 // the end is inside
}

// Two infinitely thin line kinds never collide.
template <LineKind A, LineKind B>
constexpr bool line_line_collides(const A &, const B &) {
    return false;
}

}  // namespace brisel

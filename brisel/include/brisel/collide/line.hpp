// Pair tests of the three line kinds (Line, Ray, LineSegment) against each other, half-spaces and
// point clouds, and the piece primitives: whether a line piece origin + t*dir, t in [t_min, t_max],
// hits a solid box, cylinder or polytope, which the tests of those kinds against the line kinds
// (and the cylinder-polytope test) are made of. A line kind is infinitely thin: it touches a solid
// when some point of its piece lies in the solid.
#pragma once

#include <cmath>
#include <span>

#include <brisel/collide/common.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// ---- the piece primitives ----------------------------------------------------------------------

// Slab test through the box's stored axes (there is no axis-aligned shortcut). An axis with
// |dir . a| <= EPSILON is parallel to its slab.
//
// Each slab's entry and exit are ordered by selection (the first when it is the smaller), and the
// range narrows with the number-preferring max and min, so a NaN slab bound leaves that side of
// the range as it was.
bool piece_cuboid_hits(Vec3 origin, Vec3 dir, const Cuboid &box, float t_min, float t_max);

// The written test of piece_cylinder_hits, which can also report a hit that an overflowed root of
// the wall's quadratic made: its products of squared lengths (qb^2 and 4 qa qc) overflow from
// lengths of about 2^31 on, and an infinite or NaN root only widens the range it reads.
bool piece_cylinder_written(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max);
// The written test asked again where a hit may come from an overflow: a hit that only an overflowed
// root made is worked out in double (a shape that is not finite keeps it).
bool piece_cylinder_asked_again(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max);

// Whether no product of the written test can overflow: with w = origin - p1, qb^2 and 4 qa qc are
// each at most 2^10 times ((|w| + R) |dir|)^2, |w| and |dir| taken by their largest coordinates,
// and the roots divide by qa > EPSILON. With both factors and their product below 2^56, every one
// stays below 2^123. (Plain selections: a NaN may be dropped, but a piece or cylinder with a NaN
// keeps its written hit anyway.)
inline bool piece_cylinder_products_finite(Vec3 origin, Vec3 dir, const Cylinder &c) {
    const auto largest = [](Vec3 v) {
        const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
        const float xy = x > y ? x : y;
        return xy > z ? xy : z;
    };
    const float reach = largest(origin - c.p1) + std::fabs(c.radius);
    const float along = largest(dir);
    return reach < 0x1p56f && along < 0x1p56f && reach * along < 0x1p56f;
}

// Side interval, then the two cap discs of the solid flat-capped cylinder. A cylinder whose squared
// axis length is strictly below EPSILON is taken as a ball at p1. Callers pass t_min <= t_max,
// neither NaN. A hit is asked again only where a product can have overflowed.
inline bool piece_cylinder_hits(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max) {
    return piece_cylinder_written(origin, dir, cylinder, t_min, t_max) &&
           (piece_cylinder_products_finite(origin, dir, cylinder) ||
            piece_cylinder_asked_again(origin, dir, cylinder, t_min, t_max));
}

// The slab test against the polytope's stored box on a copy of the range, then each plane clips
// the range. A polytope without planes is its box.
bool piece_polytope_hits(Vec3 origin, Vec3 dir, std::span<const HalfSpace> planes, const Cuboid &obb, float t_min,
                         float t_max);

// ---- the pair tests -----------------------------------------------------------------------------

// Two infinitely thin line kinds never collide.
template <Form F, LineKind A, LineKind B>
constexpr bool line_line_collides(const A &, const B &) {
    return false;
}

// A line that is not parallel crosses the plane somewhere.
template <Form F>
inline bool line_plane_collides(const wendle::Line &line, const Plane &plane) {
    const float g = plane.d - linal::dot(plane.normal, line.origin);
    const float nd = linal::dot(plane.normal, line.dir);
    if (std::fabs(nd) <= EPSILON) return g >= 0.0f;
    return !std::isnan(g / nd);
}

template <Form F>
inline bool line_plane_collides(const wendle::Ray &ray, const Plane &plane) {
    const float g = plane.d - linal::dot(plane.normal, ray.origin);
    const float nd = linal::dot(plane.normal, ray.dir);
    if (std::fabs(nd) <= EPSILON) return g >= 0.0f;
    const float t = g / nd;
    if (nd > 0.0f) return t >= 0.0f;  // pointing out: only an origin inside reaches
    return !std::isnan(t);
}

template <Form F>
inline bool line_plane_collides(const wendle::LineSegment &seg, const Plane &plane) {
    const Vec3 dd = seg.end - seg.start;
    const float g = plane.d - linal::dot(plane.normal, seg.start);
    const float nd = linal::dot(plane.normal, dd);
    if (std::fabs(nd) <= EPSILON) return g >= 0.0f;
    const float t = g / nd;
    if (nd > 0.0f) return t >= 0.0f;  // the start is inside
    return t <= 1.0f;                 // the end is inside
}

// A scan of the points (both forms): some point within point_radius of the piece, mapped into the
// cloud's frame.
template <Form F, LineKind L>
bool line_pointcloud_collides(const L &line, const Pointcloud &cloud);

}  // namespace brisel

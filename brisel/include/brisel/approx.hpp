// Approximate equality of the shape records: every listed float of one record within max_abs_diff
// of its counterpart (|a - b| <= eps in single precision), lists of equal length compared entry by
// entry. A NaN on either side, infinities on both sides, and a negative or NaN eps fail. Derived
// fields are not compared (rdv, z_aligned, axis_aligned, a polygon's world vertices, edges and
// radius), except a polytope's box, which is part of what it was given.
#pragma once

#include <cmath>
#include <span>

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace brisel {

inline bool abs_diff_eq(float a, float b, float eps) { return std::fabs(a - b) <= eps; }
inline bool abs_diff_eq(Vec3 a, Vec3 b, float eps) {
    return abs_diff_eq(a.x, b.x, eps) && abs_diff_eq(a.y, b.y, eps) && abs_diff_eq(a.z, b.z, eps);
}
inline bool abs_diff_eq(const Point2 &a, const Point2 &b, float eps) {
    return abs_diff_eq(a[0], b[0], eps) && abs_diff_eq(a[1], b[1], eps);
}
inline bool abs_diff_eq(const HalfSpace &a, const HalfSpace &b, float eps) {
    return abs_diff_eq(a.normal, b.normal, eps) && abs_diff_eq(a.offset, b.offset, eps);
}
// Lengths first, then the entries in order.
template <class T>
bool abs_diff_eq(std::span<const T> a, std::span<const T> b, float eps) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!abs_diff_eq(a[i], b[i], eps)) return false;
    return true;
}

inline bool abs_diff_eq(const Sphere &a, const Sphere &b, float eps) {
    return abs_diff_eq(a.center, b.center, eps) && abs_diff_eq(a.radius, b.radius, eps);
}
inline bool abs_diff_eq(const Capsule &a, const Capsule &b, float eps) {
    return abs_diff_eq(a.p1, b.p1, eps) && abs_diff_eq(a.dir, b.dir, eps) && abs_diff_eq(a.radius, b.radius, eps);
}
inline bool abs_diff_eq(const Cylinder &a, const Cylinder &b, float eps) {
    return abs_diff_eq(a.p1, b.p1, eps) && abs_diff_eq(a.dir, b.dir, eps) && abs_diff_eq(a.radius, b.radius, eps);
}
inline bool abs_diff_eq(const Cuboid &a, const Cuboid &b, float eps) {
    return abs_diff_eq(a.center, b.center, eps) && abs_diff_eq(a.axes[0], b.axes[0], eps) &&
           abs_diff_eq(a.axes[1], b.axes[1], eps) && abs_diff_eq(a.axes[2], b.axes[2], eps) &&
           abs_diff_eq(a.half_extents[0], b.half_extents[0], eps) &&
           abs_diff_eq(a.half_extents[1], b.half_extents[1], eps) &&
           abs_diff_eq(a.half_extents[2], b.half_extents[2], eps);
}
inline bool abs_diff_eq(const Plane &a, const Plane &b, float eps) {
    return abs_diff_eq(a.normal, b.normal, eps) && abs_diff_eq(a.d, b.d, eps);
}
inline bool abs_diff_eq(const wendle::Line &a, const wendle::Line &b, float eps) {
    return abs_diff_eq(a.origin, b.origin, eps) && abs_diff_eq(a.dir, b.dir, eps);
}
inline bool abs_diff_eq(const wendle::Ray &a, const wendle::Ray &b, float eps) {
    return abs_diff_eq(a.origin, b.origin, eps) && abs_diff_eq(a.dir, b.dir, eps);
}
inline bool abs_diff_eq(const wendle::LineSegment &a, const wendle::LineSegment &b, float eps) {
    return abs_diff_eq(a.start, b.start, eps) && abs_diff_eq(a.end, b.end, eps);
}
inline bool abs_diff_eq(const ConvexPolygon &a, const ConvexPolygon &b, float eps) {
    return abs_diff_eq(a.center, b.center, eps) && abs_diff_eq(a.normal, b.normal, eps) &&
           abs_diff_eq(a.u_axis, b.u_axis, eps) && abs_diff_eq(a.v_axis, b.v_axis, eps) &&
           abs_diff_eq<Point2>(a.vertices_2d, b.vertices_2d, eps);
}
inline bool abs_diff_eq(const ConvexPolytope &a, const ConvexPolytope &b, float eps) {
    return abs_diff_eq(a.obb, b.obb, eps) && abs_diff_eq<HalfSpace>(a.planes, b.planes, eps) &&
           abs_diff_eq<Vec3>(a.vertices, b.vertices, eps);
}

}  // namespace brisel

// What a curve's stored points give as a whole, the same for the four curve types: the motions
// (every stored point mapped, nothing re-fitted), the box around the stored points, and their
// approximate comparison.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include <linal/affine3.hpp>
#include <linal/mat3.hpp>
#include <linal/quat.hpp>
#include <wendle/bezier.hpp>
#include <wendle/curve.hpp>
#include <wendle/point_list.hpp>

namespace wendle {

using linal::Affine3;
using linal::Mat3;
using linal::Quat;

// ---- motions: a new curve of the same type, each stored point p replaced by f(p) -----------------

// The stored points as a list of their own, to be changed and given to a new curve.
template <std::size_t N>
std::array<Vec3, N> copied(const std::array<Vec3, N> &points) {
    return points;
}
inline std::vector<Vec3> copied(const std::vector<Vec3> &points) { return points; }

// The new curve is made from its mapped points, so whatever a curve keeps made from its points (a
// polyline's running sums) is made anew.
template <class C, class F>
C mapped(const C &c, F &&f) {
    auto points = copied(c.points);
    for (Vec3 &p : points) p = f(p);
    return C{std::move(points)};
}

// Uniform scaling about the origin; a zero or negative factor is a scaling too.
template <class C>
C scaled(const C &c, float factor) {
    return mapped(c, [factor](Vec3 p) { return p * factor; });
}

template <class C>
C translated(const C &c, Vec3 offset) {
    return mapped(c, [offset](Vec3 p) { return p + offset; });
}

// ((X*p.x + Y*p.y) + Z*p.z) + T with the columns and translation as given.
template <class C>
C transformed(const C &c, const Affine3 &a) {
    return mapped(c, [&a](Vec3 p) { return linal::transform_point3(a, p); });
}

// The matrix as given: nothing tests it for a rotation, so it may scale or shear. The zero
// translation that is still added turns a stored -0 into +0.
template <class C>
C rotated_mat(const C &c, const Mat3 &m) {
    return transformed(c, Affine3::from_mat3(m));
}

// The quaternion's matrix, made without normalising it: a quaternion that is not of unit length
// gives that matrix, not the rotation of its direction.
template <class C>
C rotated_quat(const C &c, Quat q) {
    return rotated_mat(c, Mat3::from_quat(q));
}

// ---- bounds --------------------------------------------------------------------------------------

// The box from lo to hi, per coordinate.
struct Box {
    Vec3 lo;
    Vec3 hi;
};

// The box of `start` grown by each point in order: a coordinate c replaces lo unless lo < c, and
// hi unless hi > c, so a NaN coordinate takes the running value's place until the next point's
// coordinate replaces it.
inline Box fold_box(Box start, std::span<const Vec3> points) {
    Box b = start;
    for (const Vec3 &p : points)
        for (std::size_t k = 0; k < 3; ++k) {
            b.lo[k] = b.lo[k] < p[k] ? b.lo[k] : p[k];
            b.hi[k] = b.hi[k] > p[k] ? b.hi[k] : p[k];
        }
    return b;
}

// The box of the control points, which holds the curve (the convex hull of its control points).
template <std::size_t N>
Box bounds(const bezier::Bezier<N> &c) {
    return fold_box({c.points[0], c.points[0]}, std::span(c.points).subspan(1));
}

// The box of the stored points: it holds a polyline but not always a spline, which may overshoot
// its points. No points: lo +infinity, hi -infinity.
template <PointListCurve C>
Box bounds(const C &c) {
    return fold_box({Vec3{INF_F32, INF_F32, INF_F32}, Vec3{-INF_F32, -INF_F32, -INF_F32}}, c.points);
}

// ---- comparison ----------------------------------------------------------------------------------

// Equal counts, and every coordinate within max_abs_diff of its counterpart (a NaN difference or
// tolerance fails). Two empty lists are equal whatever the tolerance.
inline bool abs_diff_eq(std::span<const Vec3> a, std::span<const Vec3> b, float max_abs_diff) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!linal::abs_diff_eq(a[i], b[i], max_abs_diff)) return false;
    return true;
}

}  // namespace wendle

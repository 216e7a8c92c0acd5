// Quaternions (x, y, z, w): vector part first, scalar part last. Nothing here normalises:
// non-unit quaternions are legal everywhere and simply scale what they rotate.
#pragma once

#include <cmath>
#include <numbers>

#include "linal/vec.hpp"

namespace linal {

template <class T>
struct Quaternion {
    T x, y, z, w;

    static constexpr Quaternion identity() { return {T(0), T(0), T(0), T(1)}; }
    static constexpr Quaternion from_xyzw(T x, T y, T z, T w) { return {x, y, z, w}; }

    // The axis is taken as given; a non-unit axis scales the vector part.
    static Quaternion from_axis_angle(const Vector<T, 3> &axis, T angle) {
        const T h = angle * T(0.5);
        const T s = std::sin(h), c = std::cos(h);
        return {axis.x * s, axis.y * s, axis.z * s, c};
    }
    static Quaternion from_scaled_axis(const Vector<T, 3> &v) {
        const T lsq = (v.x * v.x + v.y * v.y) + v.z * v.z;
        if (lsq == T(0)) return identity();
        const T len = std::sqrt(lsq);
        return from_axis_angle(Vector<T, 3>{v.x / len, v.y / len, v.z / len}, len);
    }
    static Quaternion from_rotation_x(T angle) {
        const T h = angle * T(0.5);
        return {std::sin(h), T(0), T(0), std::cos(h)};
    }
    static Quaternion from_rotation_y(T angle) {
        const T h = angle * T(0.5);
        return {T(0), std::sin(h), T(0), std::cos(h)};
    }
    static Quaternion from_rotation_z(T angle) {
        const T h = angle * T(0.5);
        return {T(0), T(0), std::sin(h), std::cos(h)};
    }

    // Rotation matrix given by its columns X = (m00, m01, m02), Y, Z. No orthonormality check;
    // the branch picks the largest of the four squared components to divide by.
    static Quaternion from_rotation_axes(const Vector<T, 3> &X, const Vector<T, 3> &Y, const Vector<T, 3> &Z) {
        const T m00 = X.x, m01 = X.y, m02 = X.z;
        const T m10 = Y.x, m11 = Y.y, m12 = Y.z;
        const T m20 = Z.x, m21 = Z.y, m22 = Z.z;
        if (m22 <= T(0)) {
            const T t = T(1) - m22;
            const T d = m11 - m00;
            if (d <= T(0)) {
                const T f = t - d;
                const T r = T(0.5) / std::sqrt(f);
                return {f * r, (m01 + m10) * r, (m02 + m20) * r, (m12 - m21) * r};
            }
            const T f = t + d;
            const T r = T(0.5) / std::sqrt(f);
            return {(m01 + m10) * r, f * r, (m12 + m21) * r, (m20 - m02) * r};
        }
        const T t = T(1) + m22;
        const T e = m00 + m11;
        if (e <= T(0)) {
            const T f = t - e;
            const T r = T(0.5) / std::sqrt(f);
            return {(m02 + m20) * r, (m12 + m21) * r, f * r, (m01 - m10) * r};
        }
        const T f = t + e;
        const T r = T(0.5) / std::sqrt(f);
        return {(m12 - m21) * r, (m20 - m02) * r, (m01 - m10) * r, f * r};
    }

    // Shortest arc between two unit vectors (not checked).
    static Quaternion from_rotation_arc(const Vector<T, 3> &from, const Vector<T, 3> &to) {
        const T d = (from.x * to.x + from.y * to.y) + from.z * to.z;
        if (d > T(0.9999999999999996)) return identity();
        if (d < T(-0.9999999999999996)) {
            // Half turn about a vector orthogonal to `from`; w is cos(pi/2) as the math library
            // rounds it, so the result matches a rotation by pi rather than an exact half turn.
            const T sg = std::copysign(T(1), from.z);
            const T k = T(-1) / (sg + from.z);
            return {from.x * from.y * k, sg + from.y * from.y * k, -from.y, T(6.123233995736766e-17)};
        }
        const Vector<T, 3> c{from.y * to.z - from.z * to.y, from.z * to.x - from.x * to.z,
                             from.x * to.y - from.y * to.x};
        const T w = T(1) + d;
        const T r = T(1) / std::sqrt(((c.x * c.x + c.y * c.y) + c.z * c.z) + w * w);
        return {c.x * r, c.y * r, c.z * r, w * r};
    }
    // Antiparallel inputs give the identity, never a half turn.
    static Quaternion from_rotation_arc_colinear(const Vector<T, 3> &from, const Vector<T, 3> &to) {
        const T d = (from.x * to.x + from.y * to.y) + from.z * to.z;
        if (d < T(0)) return from_rotation_arc(from, Vector<T, 3>{-to.x, -to.y, -to.z});
        return from_rotation_arc(from, to);
    }
    static Quaternion from_rotation_arc_2d(const Vector<T, 2> &from, const Vector<T, 2> &to) {
        const T d = from.x * to.x + from.y * to.y;
        if (d > T(0.9999999999999996)) return identity();
        if (d < T(-0.9999999999999996)) return {T(0), T(0), T(1), T(0)};
        const T z = from.x * to.y - from.y * to.x;
        const T w = T(1) + d;
        const T r = T(1) / std::sqrt(z * z + w * w);
        return {T(0), T(0), z * r, w * r};
    }

    // View rotations: the matrix whose rows are s, u and -f; dir is not normalised.
    static Quaternion look_to_rh(const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        const Vector<T, 3> &f = dir;
        Vector<T, 3> s{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
        const T rs = T(1) / std::sqrt((s.x * s.x + s.y * s.y) + s.z * s.z);
        s = Vector<T, 3>{s.x * rs, s.y * rs, s.z * rs};
        const Vector<T, 3> u{s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
        return from_rotation_axes(Vector<T, 3>{s.x, u.x, -f.x}, Vector<T, 3>{s.y, u.y, -f.y},
                                  Vector<T, 3>{s.z, u.z, -f.z});
    }
    static Quaternion look_to_lh(const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        return look_to_rh(Vector<T, 3>{-dir.x, -dir.y, -dir.z}, up);
    }
    static Quaternion look_at_rh(const Vector<T, 3> &eye, const Vector<T, 3> &center, const Vector<T, 3> &up) {
        const Vector<T, 3> d{center.x - eye.x, center.y - eye.y, center.z - eye.z};
        const T r = T(1) / std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
        return look_to_rh(Vector<T, 3>{d.x * r, d.y * r, d.z * r}, up);
    }
    static Quaternion look_at_lh(const Vector<T, 3> &eye, const Vector<T, 3> &center, const Vector<T, 3> &up) {
        const Vector<T, 3> d{center.x - eye.x, center.y - eye.y, center.z - eye.z};
        const T r = T(-1) / std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
        return look_to_rh(Vector<T, 3>{d.x * r, d.y * r, d.z * r}, up);
    }
};

using DQuat = Quaternion<double>;
using Quat = Quaternion<float>;

// Hamilton product p*q: q acts first when the product rotates a vector.
template <class T>
constexpr Quaternion<T> mul_quat(const Quaternion<T> &p, const Quaternion<T> &q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// v*(w^2 - |u|^2) + u*(2 u.v) + (u x v)*(2w): the rotation q v q* for a unit q, additionally
// scaled by |q|^2 otherwise. The collision library relies on exactly this form.
template <class T>
constexpr Vector<T, 3> mul_vec3(const Quaternion<T> &q, const Vector<T, 3> &v) {
    const T b2 = q.x * q.x + q.y * q.y + q.z * q.z;
    const T d = v.x * q.x + v.y * q.y + v.z * q.z;
    const T cx = q.y * v.z - q.z * v.y;
    const T cy = q.z * v.x - q.x * v.z;
    const T cz = q.x * v.y - q.y * v.x;
    const T m = q.w * q.w - b2;
    const T d2 = d * T(2);
    const T w2 = q.w * T(2);
    return {v.x * m + q.x * d2 + cx * w2, v.y * m + q.y * d2 + cy * w2, v.z * m + q.z * d2 + cz * w2};
}

template <class T>
constexpr Quaternion<T> operator*(const Quaternion<T> &p, const Quaternion<T> &q) {
    return mul_quat(p, q);
}
template <class T>
constexpr Vector<T, 3> operator*(const Quaternion<T> &q, const Vector<T, 3> &v) {
    return mul_vec3(q, v);
}
template <class T>
constexpr Quaternion<T> operator*(const Quaternion<T> &q, T s) {
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}
template <class T>
constexpr Quaternion<T> operator*(T s, const Quaternion<T> &q) {
    return {s * q.x, s * q.y, s * q.z, s * q.w};
}
template <class T>
constexpr Quaternion<T> operator/(const Quaternion<T> &q, T s) {
    return {q.x / s, q.y / s, q.z / s, q.w / s};
}
template <class T>
constexpr Quaternion<T> operator+(const Quaternion<T> &a, const Quaternion<T> &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
template <class T>
constexpr Quaternion<T> operator-(const Quaternion<T> &a, const Quaternion<T> &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
template <class T>
constexpr Quaternion<T> operator-(const Quaternion<T> &q) {
    return {-q.x, -q.y, -q.z, -q.w};
}
// IEEE equality per component: NaN never equal, 0.0 == -0.0.
template <class T>
constexpr bool operator==(const Quaternion<T> &a, const Quaternion<T> &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

template <class T>
constexpr Quaternion<T> conjugate(const Quaternion<T> &q) {
    return {-q.x, -q.y, -q.z, q.w};
}
// Only the inverse of a unit quaternion: there is no division by the squared norm.
template <class T>
constexpr Quaternion<T> inverse(const Quaternion<T> &q) {
    return conjugate(q);
}
template <class T>
constexpr T dot(const Quaternion<T> &a, const Quaternion<T> &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
template <class T>
constexpr T length_squared(const Quaternion<T> &q) {
    return dot(q, q);
}
template <class T>
T length(const Quaternion<T> &q) {
    return std::sqrt(length_squared(q));
}
template <class T>
T length_recip(const Quaternion<T> &q) {
    return T(1) / length(q);
}
// Multiplies by the reciprocal length; a zero quaternion gives four NaN (0 * inf).
template <class T>
Quaternion<T> normalize(const Quaternion<T> &q) {
    const T r = T(1) / std::sqrt(length_squared(q));
    return {q.x * r, q.y * r, q.z * r, q.w * r};
}
template <class T>
bool is_finite(const Quaternion<T> &q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
template <class T>
bool is_nan(const Quaternion<T> &q) {
    return std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w);
}
template <class T>
bool is_normalized(const Quaternion<T> &q) {
    return std::fabs(length_squared(q) - T(1)) <= T(2e-4);
}

namespace detail {
// min(a, 1) that lets NaN through (a NaN stays NaN): a NaN quaternion is never "near" anything
// and its angles are NaN, instead of silently reading as angle 0.
template <class T>
constexpr T min_one_nan(T a) {
    return a > T(1) ? T(1) : a;
}
}  // namespace detail

// 2*acos(min(|w|, 1)) < threshold, the doubling done by adding the value to itself. A NaN w
// gives false (see min_one_nan).
template <class T>
bool is_near_identity(const Quaternion<T> &q) {
    const T a = std::acos(detail::min_one_nan(std::fabs(q.w)));
    return a + a < T(2.8272965492323474e-07);
}
// |a_i - b_i| <= max_abs_diff for every component; any NaN gives false.
template <class T>
bool abs_diff_eq(const Quaternion<T> &a, const Quaternion<T> &b, T max_abs_diff) {
    return std::fabs(a.x - b.x) <= max_abs_diff && std::fabs(a.y - b.y) <= max_abs_diff &&
           std::fabs(a.z - b.z) <= max_abs_diff && std::fabs(a.w - b.w) <= max_abs_diff;
}
// Angle of the rotation between two unit quaternions; NaN input gives NaN.
template <class T>
T angle_between(const Quaternion<T> &a, const Quaternion<T> &b) {
    return T(2) * std::acos(detail::min_one_nan(std::fabs(dot(a, b))));
}

// Normalised linear interpolation along the shorter way (a NaN dot takes the bias -1).
template <class T>
Quaternion<T> lerp(const Quaternion<T> &q, const Quaternion<T> &end, T s) {
    const T bias = dot(q, end) >= T(0) ? T(1) : T(-1);
    const T u = T(1) - s;
    const Quaternion<T> r{u * q.x + s * (end.x * bias), u * q.y + s * (end.y * bias), u * q.z + s * (end.z * bias),
                          u * q.w + s * (end.w * bias)};
    const T k = T(1) / std::sqrt(dot(r, r));
    return {r.x * k, r.y * k, r.z * k, r.w * k};
}

namespace detail {
// slerp with the dot product of q and end already known.
template <class T>
Quaternion<T> slerp_with_dot(const Quaternion<T> &q, Quaternion<T> end, T d, T s) {
    if (d < T(0)) {
        end = -end;
        d = -d;
    }
    if (d > T(0.9999999999999998)) {
        const T u = T(1) - s;
        const Quaternion<T> r{u * q.x + s * end.x, u * q.y + s * end.y, u * q.z + s * end.z, u * q.w + s * end.w};
        const T k = T(1) / std::sqrt(dot(r, r));
        return {r.x * k, r.y * k, r.z * k, r.w * k};
    }
    // max(d, -1) letting NaN through, like min_one_nan.
    const T theta = std::acos(d < T(-1) ? T(-1) : d);
    const T a = std::sin((T(1) - s) * theta);
    const T b = std::sin(s * theta);
    const T k = T(1) / std::sin(theta);
    return {(q.x * a + end.x * b) * k, (q.y * a + end.y * b) * k, (q.z * a + end.z * b) * k, (q.w * a + end.w * b) * k};
}
}  // namespace detail

// s is not clamped: values outside [0, 1] extrapolate.
template <class T>
Quaternion<T> slerp(const Quaternion<T> &q, const Quaternion<T> &end, T s) {
    return detail::slerp_with_dot(q, end, dot(q, end), s);
}

template <class T>
Quaternion<T> rotate_towards(const Quaternion<T> &q, const Quaternion<T> &rhs, T max_angle) {
    const T d = dot(rhs, q);
    const T theta = T(2) * std::acos(detail::min_one_nan(std::fabs(d)));
    if (theta <= T(0.0001)) return rhs;
    T s = max_angle / theta;
    if (s < T(-1)) s = T(-1);
    if (s > T(1)) s = T(1);
    return detail::slerp_with_dot(q, rhs, d, s);
}

template <class T>
struct AxisAngle {
    Vector<T, 3> axis;
    T angle;
};

// w is not folded: a negative w gives an angle above pi. A NaN vector part fails the length
// test and reads as no rotation.
template <class T>
AxisAngle<T> to_axis_angle(const Quaternion<T> &q) {
    const T len = std::sqrt((q.x * q.x + q.y * q.y) + q.z * q.z);
    if (len >= T(1e-8)) {
        return {Vector<T, 3>{q.x / len, q.y / len, q.z / len}, T(2) * std::atan2(len, q.w)};
    }
    return {Vector<T, 3>{T(1), T(0), T(0)}, T(0)};
}
template <class T>
Vector<T, 3> to_scaled_axis(const Quaternion<T> &q) {
    const T len = std::sqrt((q.x * q.x + q.y * q.y) + q.z * q.z);
    if (len >= T(1e-8)) {
        const T angle = T(2) * std::atan2(len, q.w);
        return {q.x / len * angle, q.y / len * angle, q.z / len * angle};
    }
    return {T(0), T(0), T(0)};
}
template <class T>
constexpr Vector<T, 3> xyz(const Quaternion<T> &q) {
    return {q.x, q.y, q.z};
}

}  // namespace linal

// Rotations of 3-vectors, spherical interpolation, orthonormal helpers and homogeneous forms.
#pragma once

#include <cmath>
#include <cstdint>
#include <bit>
#include <expected>
#include <numbers>
#include <optional>
#include <utility>

#include "linal/mat3.hpp"
#include "linal/quat.hpp"
#include "linal/vec.hpp"

namespace linal {

// (-z, 0, x) or (0, z, -y): orthogonal to v, not normalised.
template <class T>
constexpr Vector<T, 3> any_orthogonal_vector(const Vector<T, 3> &v) {
    if (std::fabs(v.x) > std::fabs(v.y)) return {-v.z, T(0), v.x};
    return {T(0), v.z, -v.y};
}
// Unit length and orthogonal to v when v has unit length (branch-free frame construction). The
// sign of z is NaN for a NaN z, so it poisons every term it enters.
template <class T>
Vector<T, 3> any_orthonormal_vector(const Vector<T, 3> &v) {
    const T sign = signum(v.z);
    const T a = T(-1) / (sign + v.z);
    const T b = v.x * v.y * a;
    return {b, sign + v.y * v.y * a, -v.y};
}
template <class T>
std::pair<Vector<T, 3>, Vector<T, 3>> any_orthonormal_pair(const Vector<T, 3> &v) {
    const T sign = signum(v.z);
    const T a = T(-1) / (sign + v.z);
    const T b = v.x * v.y * a;
    return {Vector<T, 3>{T(1) + sign * v.x * v.x * a, sign * b, -sign * v.x},
            Vector<T, 3>{b, sign + v.y * v.y * a, -v.y}};
}

template <class T>
Vector<T, 3> rotate_x(const Vector<T, 3> &v, T angle) {
    const T s = std::sin(angle), c = std::cos(angle);
    return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
template <class T>
Vector<T, 3> rotate_y(const Vector<T, 3> &v, T angle) {
    const T s = std::sin(angle), c = std::cos(angle);
    return {c * v.x + s * v.z, v.y, c * v.z - s * v.x};
}
template <class T>
Vector<T, 3> rotate_z(const Vector<T, 3> &v, T angle) {
    const T s = std::sin(angle), c = std::cos(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}
// The axis is not normalised: a non-unit axis scales the result by its squared length.
template <class T>
Vector<T, 3> rotate_axis(const Vector<T, 3> &v, const Vector<T, 3> &axis, T angle) {
    return mul_vec3(Quaternion<T>::from_axis_angle(axis, angle), v);
}

enum class AngleError { ZeroSelf, ZeroRef };

// The rotation matrix taking the direction of ref onto the direction of self. Opposite
// directions give the half turn about an axis orthogonal to ref, with w = cos(pi/2) as the math
// library rounds it.
template <class T>
std::expected<Matrix3<T>, AngleError> angle(const Vector<T, 3> &self, const Vector<T, 3> &ref) {
    const T len = length(self);
    if (len < T(1e-10)) return std::unexpected(AngleError::ZeroSelf);
    const T rlen = length(ref);
    if (rlen < T(1e-10)) return std::unexpected(AngleError::ZeroRef);
    const Vector<T, 3> d{self.x / len, self.y / len, self.z / len};
    const Vector<T, 3> r{ref.x / rlen, ref.y / rlen, ref.z / rlen};
    const Vector<T, 3> c = cross(r, d);
    const T cl = length(c);
    const T k = dot(r, d);
    if (!(cl < T(1e-10))) {
        const T t = std::atan2(cl, k);
        return Matrix3<T>::from_quat(Quaternion<T>::from_axis_angle(Vector<T, 3>{c.x / cl, c.y / cl, c.z / cl}, t));
    }
    if (k > T(0)) return Matrix3<T>::identity();
    const Vector<T, 3> other =
        std::fabs(r.x) < T(0.9) ? Vector<T, 3>{T(1), T(0), T(0)} : Vector<T, 3>{T(0), T(1), T(0)};
    const Vector<T, 3> axis = cross(r, other);
    const T ra = T(1) / length(axis);
    return Matrix3<T>::from_quat(Quaternion<T>{axis.x * ra, axis.y * ra, axis.z * ra, T(6.123233995736766e-17)});
}

// The rotation's image of (1, 0, 0), as a full product, times radius.
template <class T>
constexpr Vector<T, 3> from_spherical(const Matrix3<T> &rotation, T radius) {
    return mul_vec3(rotation, Vector<T, 3>{T(1), T(0), T(0)}) * radius;
}

// Turns self towards rhs by at most max_angle (away from it when negative, never past the
// opposite direction). Empty when the angle between the two is NaN (a zero or non-finite
// vector): the limits of the turn are then undefined.
template <class T>
std::optional<Vector<T, 3>> rotate_towards(const Vector<T, 3> &self, const Vector<T, 3> &rhs, T max_angle) {
    const T a = angle_between(self, rhs);
    const Vector<T, 3> c = cross(self, rhs);
    const T rc = T(1) / length(c);
    Vector<T, 3> axis;
    if (usable_recip(rc)) {
        axis = c * rc;
    } else {
        const Vector<T, 3> o = any_orthogonal_vector(self);
        axis = o * (T(1) / length(o));
    }
    const T lo = a - std::numbers::pi_v<T>, hi = a;
    if (!(lo <= hi)) return std::nullopt;
    T t = max_angle < lo ? lo : max_angle;
    t = hi < t ? hi : t;
    return mul_vec3(Quaternion<T>::from_axis_angle(axis, t), self);
}

// Interpolates direction and length; nearly opposite vectors turn about an axis orthogonal to
// self, nearly equal ones (or a NaN cosine) fall back to the linear interpolation.
template <class T>
Vector<T, 3> slerp(const Vector<T, 3> &self, const Vector<T, 3> &rhs, T s) {
    const T ls = length(self);
    const T lr = length(rhs);
    const T c = dot(self, rhs) / (lr * ls);
    const T len = ls + s * (lr - ls);
    if (std::fabs(c) < T(0.9999997)) {
        T cc = c;
        if (cc < T(-1)) cc = T(-1);
        if (cc > T(1)) cc = T(1);
        const T theta = std::acos(cc);
        const T sa = std::sin((T(1) - s) * theta);
        const T sb = std::sin(s * theta);
        const T k = T(1) / std::sin(theta);
        const T fa = len / ls, fb = len / lr;
        return {(self.x * fa * sa + rhs.x * fb * sb) * k, (self.y * fa * sa + rhs.y * fb * sb) * k,
                (self.z * fa * sa + rhs.z * fb * sb) * k};
    }
    if (c < T(0)) {
        const Vector<T, 3> o = any_orthogonal_vector(self);
        const Vector<T, 3> axis = o * (T(1) / length(o));
        const Vector<T, 3> r = mul_vec3(Quaternion<T>::from_axis_angle(axis, s * std::numbers::pi_v<T>), self);
        return r * (len / ls);
    }
    return lerp(self, rhs, s);
}

template <class T>
constexpr Vector<T, 4> to_homogeneous(const Vector<T, 3> &v) {
    return {v.x, v.y, v.z, T(1)};
}
// No test of w: w = 0 gives infinities or NaN.
template <class T>
constexpr Vector<T, 3> from_homogeneous(const Vector<T, 4> &v) {
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

}  // namespace linal

// Between the two precisions: the double-precision values a caller hands over become the
// single-precision values the geometry libraries compute with (narrow), and single-precision
// results go back out exactly (widen). Every component is converted on its own, before any
// arithmetic.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "linal/affine3.hpp"
#include "linal/mat3.hpp"
#include "linal/quat.hpp"
#include "linal/vec.hpp"

namespace linal {

// The one narrowing of a 64-bit float to 32 bits: round to nearest, a magnitude beyond the
// single-precision range becomes an infinity of its sign, NaN stays NaN (payload bits that fit
// are kept). The range is tested before the conversion: converting an out-of-range double is not
// defined by the language, whatever the hardware does with it.
constexpr float narrow_f32(double v) noexcept {
    // Half an ulp above the largest float: from here on, round to nearest gives infinity (the tie
    // goes to the even neighbour, which is 2^128).
    constexpr double overflow = 0x1.ffffffp127;
    if (v >= overflow) return std::numeric_limits<float>::infinity();
    if (v <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The least float at or above v (beyond the largest float, +infinity; NaN stays NaN): the narrowing
// of a bound that must hold what it bounds, such as a radius worked out in double. A positive float
// steps up by one in its bits, without a branch on whether it rounded down: a bound measured where
// it barely holds goes either way, and the step (to +infinity from the largest float) is
// nextafter's.
inline float narrow_up(double v) noexcept {
    const float f = narrow_f32(v);
    if (f > 0.0f) return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + (static_cast<double>(f) < v ? 1u : 0u));
    return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

namespace detail {
// Each component converted by f, x first.
template <class To, class From, std::size_t N, class F>
constexpr Vector<To, N> convert(const Vector<From, N> &a, F f) noexcept {
    if constexpr (N == 2) return {f(a.x), f(a.y)};
    else if constexpr (N == 3) return {f(a.x), f(a.y), f(a.z)};
    else return {f(a.x), f(a.y), f(a.z), f(a.w)};
}
}  // namespace detail

template <std::size_t N>
constexpr Vector<float, N> narrow(const Vector<double, N> &v) noexcept {
    return detail::convert<float>(v, narrow_f32);
}
constexpr Quaternion<float> narrow(const Quaternion<double> &q) noexcept {
    return {narrow_f32(q.x), narrow_f32(q.y), narrow_f32(q.z), narrow_f32(q.w)};
}
constexpr Matrix3<float> narrow(const Matrix3<double> &m) noexcept {
    return {narrow(m.x_axis), narrow(m.y_axis), narrow(m.z_axis)};
}
constexpr Affine<float> narrow(const Affine<double> &a) noexcept { return {narrow(a.matrix3), narrow(a.translation)}; }

// Every float is a double: widening is exact.
template <std::size_t N>
constexpr Vector<double, N> widen(const Vector<float, N> &v) noexcept {
    return detail::convert<double>(v, [](float c) { return static_cast<double>(c); });
}
constexpr Quaternion<double> widen(const Quaternion<float> &q) noexcept {
    return {static_cast<double>(q.x), static_cast<double>(q.y), static_cast<double>(q.z), static_cast<double>(q.w)};
}
constexpr Matrix3<double> widen(const Matrix3<float> &m) noexcept {
    return {widen(m.x_axis), widen(m.y_axis), widen(m.z_axis)};
}

}  // namespace linal

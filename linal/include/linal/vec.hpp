// Small fixed-size vectors over a scalar type: Vector<T, N> for N = 2, 3, 4.
//
// Plain aggregates with named members (x, y[, z[, w]]) and inline free functions. Every formula is
// written in the order it must be evaluated: sums run left to right starting with x, each product
// is rounded on its own (the project builds with -ffp-contract=off), and selections are written as
// ordered comparisons so that NaN takes the documented branch.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace linal {

template <class T, std::size_t N>
struct Vector;

template <class T>
struct Vector<T, 2> {
    using scalar = T;
    static constexpr std::size_t size = 2;
    T x, y;

    static constexpr Vector splat(T v) noexcept { return {v, v}; }
    constexpr T &operator[](std::size_t i) noexcept { return i == 0 ? x : y; }
    constexpr const T &operator[](std::size_t i) const noexcept { return i == 0 ? x : y; }
    // IEEE comparison per component: NaN never equal, 0.0 == -0.0.
    friend constexpr bool operator==(const Vector &, const Vector &) = default;
};

template <class T>
struct Vector<T, 3> {
    using scalar = T;
    static constexpr std::size_t size = 3;
    T x, y, z;

    static constexpr Vector splat(T v) noexcept { return {v, v, v}; }
    constexpr T &operator[](std::size_t i) noexcept { return i == 0 ? x : i == 1 ? y : z; }
    constexpr const T &operator[](std::size_t i) const noexcept { return i == 0 ? x : i == 1 ? y : z; }
    friend constexpr bool operator==(const Vector &, const Vector &) = default;
};

template <class T>
struct Vector<T, 4> {
    using scalar = T;
    static constexpr std::size_t size = 4;
    T x, y, z, w;

    static constexpr Vector splat(T v) noexcept { return {v, v, v, v}; }
    constexpr T &operator[](std::size_t i) noexcept { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr const T &operator[](std::size_t i) const noexcept {
        return i == 0 ? x : i == 1 ? y : i == 2 ? z : w;
    }
    friend constexpr bool operator==(const Vector &, const Vector &) = default;
};

using DVec2 = Vector<double, 2>;
using DVec3 = Vector<double, 3>;
using DVec4 = Vector<double, 4>;
using Vec2 = Vector<float, 2>;
using Vec3 = Vector<float, 3>;
using Vec4 = Vector<float, 4>;

static_assert(sizeof(DVec3) == 3 * sizeof(double) && std::is_trivially_copyable_v<DVec3>);
static_assert(sizeof(Vec3) == 3 * sizeof(float) && std::is_trivially_copyable_v<Vec3>);

// ---- element-wise building blocks -----------------------------------------------------------

// f applied to each component, x first.
template <class T, std::size_t N, class F>
constexpr Vector<T, N> map(const Vector<T, N> &a, F &&f) {
    if constexpr (N == 2) return {f(a.x), f(a.y)};
    else if constexpr (N == 3) return {f(a.x), f(a.y), f(a.z)};
    else return {f(a.x), f(a.y), f(a.z), f(a.w)};
}

// f applied to each pair of components, x first.
template <class T, std::size_t N, class F>
constexpr Vector<T, N> zip(const Vector<T, N> &a, const Vector<T, N> &b, F &&f) {
    if constexpr (N == 2) return {f(a.x, b.x), f(a.y, b.y)};
    else if constexpr (N == 3) return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)};
    else return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.w, b.w)};
}

template <class T, std::size_t N, class F>
constexpr Vector<T, N> zip(const Vector<T, N> &a, const Vector<T, N> &b, const Vector<T, N> &c, F &&f) {
    if constexpr (N == 2) return {f(a.x, b.x, c.x), f(a.y, b.y, c.y)};
    else if constexpr (N == 3) return {f(a.x, b.x, c.x), f(a.y, b.y, c.y), f(a.z, b.z, c.z)};
    else return {f(a.x, b.x, c.x), f(a.y, b.y, c.y), f(a.z, b.z, c.z), f(a.w, b.w, c.w)};
}

// True when p holds for every component.
template <class T, std::size_t N, class P>
constexpr bool all_of(const Vector<T, N> &a, P &&p) {
    for (std::size_t i = 0; i < N; ++i)
        if (!p(a[i])) return false;
    return true;
}

// ---- arithmetic -------------------------------------------------------------------------------

template <class T, std::size_t N>
constexpr Vector<T, N> operator+(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return p + q; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator-(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return p - q; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator*(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return p * q; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator/(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return p / q; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator+(const Vector<T, N> &a, std::type_identity_t<T> s) {
    return map(a, [s](T p) { return p + s; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator+(std::type_identity_t<T> s, const Vector<T, N> &a) {
    return map(a, [s](T p) { return s + p; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator-(const Vector<T, N> &a, std::type_identity_t<T> s) {
    return map(a, [s](T p) { return p - s; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator-(std::type_identity_t<T> s, const Vector<T, N> &a) {
    return map(a, [s](T p) { return s - p; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator*(const Vector<T, N> &a, std::type_identity_t<T> s) {
    return map(a, [s](T p) { return p * s; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator*(std::type_identity_t<T> s, const Vector<T, N> &a) {
    return map(a, [s](T p) { return s * p; });
}
// A true division per component, never a multiplication by the reciprocal.
template <class T, std::size_t N>
constexpr Vector<T, N> operator/(const Vector<T, N> &a, std::type_identity_t<T> s) {
    return map(a, [s](T p) { return p / s; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> operator/(std::type_identity_t<T> s, const Vector<T, N> &a) {
    return map(a, [s](T p) { return s / p; });
}
// Flips every sign bit (-0.0 comes out of 0.0).
template <class T, std::size_t N>
constexpr Vector<T, N> operator-(const Vector<T, N> &a) {
    return map(a, [](T p) { return -p; });
}
template <class T, std::size_t N>
constexpr Vector<T, N> &operator+=(Vector<T, N> &a, const Vector<T, N> &b) { return a = a + b; }
template <class T, std::size_t N>
constexpr Vector<T, N> &operator-=(Vector<T, N> &a, const Vector<T, N> &b) { return a = a - b; }
template <class T, std::size_t N>
constexpr Vector<T, N> &operator*=(Vector<T, N> &a, std::type_identity_t<T> s) { return a = a * s; }

// C library fmod per component: sign of the dividend.
template <class T, std::size_t N>
inline Vector<T, N> fmod(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return std::fmod(p, q); });
}

// ---- products and lengths ---------------------------------------------------------------------

// ((x*x' + y*y') + z*z') + w*w'
template <class T, std::size_t N>
constexpr T dot(const Vector<T, N> &a, const Vector<T, N> &b) {
    T s = a.x * b.x + a.y * b.y;
    if constexpr (N >= 3) s = s + a.z * b.z;
    if constexpr (N == 4) s = s + a.w * b.w;
    return s;
}

template <class T>
constexpr Vector<T, 3> cross(const Vector<T, 3> &a, const Vector<T, 3> &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <class T, std::size_t N>
constexpr T length_squared(const Vector<T, N> &a) { return dot(a, a); }

template <class T, std::size_t N>
inline T length(const Vector<T, N> &a) { return std::sqrt(dot(a, a)); }

template <class T, std::size_t N>
inline T length_recip(const Vector<T, N> &a) { return T(1) / length(a); }

template <class T, std::size_t N>
inline T distance(const Vector<T, N> &a, const Vector<T, N> &b) { return length(a - b); }

template <class T, std::size_t N>
constexpr T distance_squared(const Vector<T, N> &a, const Vector<T, N> &b) { return length_squared(a - b); }

// ---- selections -------------------------------------------------------------------------------

// a's component if it is less than b's, else b's: a NaN on either side and ties give b's.
template <class T, std::size_t N>
constexpr Vector<T, N> min(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return p < q ? p : q; });
}
// a's component if it is greater than b's, else b's: a NaN on either side and ties give b's.
template <class T, std::size_t N>
constexpr Vector<T, N> max(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return p > q ? p : q; });
}
// The NaN-ignoring minimum and maximum (std::fmin / std::fmax) per component.
template <class T, std::size_t N>
inline Vector<T, N> fmin(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return std::fmin(p, q); });
}
template <class T, std::size_t N>
inline Vector<T, N> fmax(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return std::fmax(p, q); });
}

// Clears the sign bit: -0.0 gives 0.0, NaN stays NaN.
template <class T, std::size_t N>
inline Vector<T, N> abs(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::fabs(p); });
}

// ---- normalisation and interpolation ------------------------------------------------------------

// Multiplies by the reciprocal of the length, unchecked: the zero vector gives NaN components.
template <class T, std::size_t N>
inline Vector<T, N> normalize(const Vector<T, N> &a) {
    return a * (T(1) / length(a));
}

// a * (1 - s) + b * s: two products and one sum per component, nothing fused.
template <class T, std::size_t N>
constexpr Vector<T, N> lerp(const Vector<T, N> &a, const Vector<T, N> &b, std::type_identity_t<T> s) {
    return a * (T(1) - s) + b * s;
}

}  // namespace linal

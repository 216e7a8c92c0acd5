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
#include <numbers>
#include <optional>
#include <type_traits>
#include <utility>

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
    constexpr const T &operator[](std::size_t i) const noexcept { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    friend constexpr bool operator==(const Vector &, const Vector &) = default;
};

using DVec2 = Vector<double, 2>;
using DVec3 = Vector<double, 3>;
using DVec4 = Vector<double, 4>;
using Vec2 = Vector<float, 2>;
using Vec3 = Vector<float, 3>;
using Vec4 = Vector<float, 4>;

// The single-precision epsilon, 2^-23: the one threshold at or below which the single-precision
// libraries count a length, a squared length, a speed or a parameter gap as zero.
inline constexpr float EPSILON = 1.1920929e-7f;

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
constexpr Vector<T, N> &operator+=(Vector<T, N> &a, const Vector<T, N> &b) {
    return a = a + b;
}
template <class T, std::size_t N>
constexpr Vector<T, N> &operator-=(Vector<T, N> &a, const Vector<T, N> &b) {
    return a = a - b;
}
template <class T, std::size_t N>
constexpr Vector<T, N> &operator*=(Vector<T, N> &a, std::type_identity_t<T> s) {
    return a = a * s;
}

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
constexpr T length_squared(const Vector<T, N> &a) {
    return dot(a, a);
}

template <class T, std::size_t N>
inline T length(const Vector<T, N> &a) {
    return std::sqrt(dot(a, a));
}

template <class T, std::size_t N>
inline T length_recip(const Vector<T, N> &a) {
    return T(1) / length(a);
}

template <class T, std::size_t N>
inline T distance(const Vector<T, N> &a, const Vector<T, N> &b) {
    return length(a - b);
}

template <class T, std::size_t N>
constexpr T distance_squared(const Vector<T, N> &a, const Vector<T, N> &b) {
    return length_squared(a - b);
}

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

// Thresholds of the family, spelled in the scalar's own precision so float code never promotes.
template <class T>
struct tolerances;
template <>
struct tolerances<double> {
    static constexpr double normalized = 2e-4;  // |length_squared - 1| at or below counts as unit
    static constexpr double move_snap = 1e-4;   // move_towards lands on the target at or below
};
template <>
struct tolerances<float> {
    static constexpr float normalized = 2e-4f;
    static constexpr float move_snap = 1e-4f;
};

// ---- component-wise functions -----------------------------------------------------------------

// 1 with the sign bit of p (+0.0 gives 1, -0.0 gives -1); NaN gives the quiet NaN.
template <class T>
inline T signum(T p) {
    return std::isnan(p) ? std::numeric_limits<T>::quiet_NaN() : std::copysign(T(1), p);
}
template <class T, std::size_t N>
inline Vector<T, N> signum(const Vector<T, N> &a) {
    return map(a, [](T p) { return signum(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> floor(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::floor(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> ceil(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::ceil(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> trunc(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::trunc(p); });
}
// Halfway cases away from zero.
template <class T, std::size_t N>
inline Vector<T, N> round(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::round(p); });
}
// c - trunc(c): keeps the sign (fract(-1.25) = -0.25).
template <class T, std::size_t N>
inline Vector<T, N> fract(const Vector<T, N> &a) {
    return map(a, [](T p) { return p - std::trunc(p); });
}
// c - floor(c): in [0, 1) (fract_gl(-1.25) = 0.75).
template <class T, std::size_t N>
inline Vector<T, N> fract_gl(const Vector<T, N> &a) {
    return map(a, [](T p) { return p - std::floor(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> exp(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::exp(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> exp2(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::exp2(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> ln(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::log(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> log2(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::log2(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> sqrt(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::sqrt(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> sin(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::sin(p); });
}
template <class T, std::size_t N>
inline Vector<T, N> cos(const Vector<T, N> &a) {
    return map(a, [](T p) { return std::cos(p); });
}
template <class T, std::size_t N>
inline std::pair<Vector<T, N>, Vector<T, N>> sin_cos(const Vector<T, N> &a) {
    return {sin(a), cos(a)};
}
template <class T, std::size_t N>
constexpr Vector<T, N> recip(const Vector<T, N> &a) {
    return map(a, [](T p) { return T(1) / p; });
}
// minNum(maxNum(c, 0), 1). Written as selections because std::fmax(-0.0, 0.0) may keep -0.0;
// here NaN and -0.0 both give +0.0.
template <class T, std::size_t N>
constexpr Vector<T, N> saturate(const Vector<T, N> &a) {
    return map(a, [](T p) {
        T t = p > T(0) ? p : T(0);
        return t < T(1) ? t : T(1);
    });
}
template <class T, std::size_t N>
inline Vector<T, N> powf(const Vector<T, N> &a, std::type_identity_t<T> n) {
    return map(a, [n](T p) { return std::pow(p, n); });
}
// a's magnitudes with b's sign bits.
template <class T, std::size_t N>
inline Vector<T, N> copysign(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) { return std::copysign(p, q); });
}
// 0 where edge < a, else 1 (NaN on either side gives 1).
template <class T, std::size_t N>
constexpr Vector<T, N> step(const Vector<T, N> &a, const Vector<T, N> &edge) {
    return zip(a, edge, [](T p, T e) { return e < p ? T(0) : T(1); });
}
// t = a if a > lo else lo; then t if t < hi else hi. No check that lo <= hi; a NaN a gives lo's.
template <class T, std::size_t N>
constexpr Vector<T, N> clamp(const Vector<T, N> &a, const Vector<T, N> &lo, const Vector<T, N> &hi) {
    return zip(a, lo, hi, [](T p, T l, T h) {
        T t = p > l ? p : l;
        return t < h ? t : h;
    });
}
template <class T, std::size_t N>
inline Vector<T, N> div_euclid(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) {
        T t = std::trunc(p / q);
        if (std::fmod(p, q) < T(0)) return q > T(0) ? t - T(1) : t + T(1);
        return t;
    });
}
template <class T, std::size_t N>
inline Vector<T, N> rem_euclid(const Vector<T, N> &a, const Vector<T, N> &b) {
    return zip(a, b, [](T p, T q) {
        T r = std::fmod(p, q);
        return r < T(0) ? r + std::fabs(q) : r;
    });
}
// a * m + b with a single rounding: the only fused operation of the family.
template <class T, std::size_t N>
inline Vector<T, N> mul_add(const Vector<T, N> &a, const Vector<T, N> &m, const Vector<T, N> &b) {
    return zip(a, m, b, [](T p, T q, T r) { return std::fma(p, q, r); });
}

// ---- reductions -------------------------------------------------------------------------------

// ((x + y) + z) + w
template <class T, std::size_t N>
constexpr T element_sum(const Vector<T, N> &a) {
    T s = a.x + a.y;
    if constexpr (N >= 3) s = s + a.z;
    if constexpr (N == 4) s = s + a.w;
    return s;
}
// ((x * y) * z) * w
template <class T, std::size_t N>
constexpr T element_product(const Vector<T, N> &a) {
    T s = a.x * a.y;
    if constexpr (N >= 3) s = s * a.z;
    if constexpr (N == 4) s = s * a.w;
    return s;
}
// Folded from the right: m = z < w ? z : w; m = y < m ? y : m; x < m ? x : m.
template <class T, std::size_t N>
constexpr T min_element(const Vector<T, N> &a) {
    T m = a[N - 1];
    for (std::size_t i = N - 1; i-- > 0;) m = a[i] < m ? a[i] : m;
    return m;
}
template <class T, std::size_t N>
constexpr T max_element(const Vector<T, N> &a) {
    T m = a[N - 1];
    for (std::size_t i = N - 1; i-- > 0;) m = a[i] > m ? a[i] : m;
    return m;
}
// Index of the smallest component. Two components: 0 when x <= y, else 1 (a NaN gives 1).
// Three or four: a later component wins only when strictly less than the running minimum, so
// ties keep the lower index and a NaN never wins (a NaN x keeps 0).
template <class T, std::size_t N>
constexpr std::size_t min_position(const Vector<T, N> &a) {
    if constexpr (N == 2) {
        return a.x <= a.y ? 0 : 1;
    } else {
        std::size_t at = 0;
        T m = a.x;
        for (std::size_t i = 1; i < N; ++i)
            if (a[i] < m) m = a[i], at = i;
        return at;
    }
}
template <class T, std::size_t N>
constexpr std::size_t max_position(const Vector<T, N> &a) {
    if constexpr (N == 2) {
        return a.x >= a.y ? 0 : 1;
    } else {
        std::size_t at = 0;
        T m = a.x;
        for (std::size_t i = 1; i < N; ++i)
            if (a[i] > m) m = a[i], at = i;
        return at;
    }
}

// ---- tests ------------------------------------------------------------------------------------

template <class T, std::size_t N>
inline bool is_finite(const Vector<T, N> &a) {
    return all_of(a, [](T p) { return std::isfinite(p); });
}
template <class T, std::size_t N>
inline bool is_nan(const Vector<T, N> &a) {
    return !all_of(a, [](T p) { return !std::isnan(p); });
}
// |a - b| <= max_abs_diff per component; a NaN anywhere gives false.
template <class T, std::size_t N>
inline bool abs_diff_eq(const Vector<T, N> &a, const Vector<T, N> &b, std::type_identity_t<T> max_abs_diff) {
    return all_of(a - b, [max_abs_diff](T d) { return std::fabs(d) <= max_abs_diff; });
}
template <class T, std::size_t N>
inline bool is_normalized(const Vector<T, N> &a) {
    return std::fabs(length_squared(a) - T(1)) <= tolerances<T>::normalized;
}

// ---- normalisation and length clamps ----------------------------------------------------------

// The reciprocal of a length is usable when it is finite and greater than zero: one unsigned
// comparison on its bits admits every positive finite value (subnormals too) and refuses +0,
// negatives, infinity and NaN.
template <class T>
constexpr bool usable_recip(T r) noexcept {
    using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    constexpr U max_finite = std::bit_cast<U>(std::numeric_limits<T>::max());
    return std::bit_cast<U>(r) - U(1) < max_finite;
}

template <class T, std::size_t N>
constexpr Vector<T, N> unit_x() noexcept {
    Vector<T, N> v{};
    v.x = T(1);
    return v;
}

// Multiplies by the reciprocal of the length, unchecked: the zero vector gives NaN components.
template <class T, std::size_t N>
inline Vector<T, N> normalize(const Vector<T, N> &a) {
    return a * (T(1) / length(a));
}
template <class T, std::size_t N>
inline std::optional<Vector<T, N>> try_normalize(const Vector<T, N> &a) {
    T r = T(1) / length(a);
    if (!usable_recip(r)) return std::nullopt;
    return a * r;
}
template <class T, std::size_t N>
inline Vector<T, N> normalize_or(const Vector<T, N> &a, const Vector<T, N> &fallback) {
    T r = T(1) / length(a);
    return usable_recip(r) ? a * r : fallback;
}
template <class T, std::size_t N>
inline Vector<T, N> normalize_or_zero(const Vector<T, N> &a) {
    return normalize_or(a, Vector<T, N>{});
}
// (a / |a|, |a|), or (unit x, 0) when the length has no usable reciprocal.
template <class T, std::size_t N>
inline std::pair<Vector<T, N>, T> normalize_and_length(const Vector<T, N> &a) {
    T len = length(a);
    T r = T(1) / len;
    if (usable_recip(r)) return {a * r, len};
    return {unit_x<T, N>(), T(0)};
}
// The clamps divide by the length and then multiply by the limit. No check that lo <= hi.
template <class T, std::size_t N>
inline Vector<T, N> clamp_length(const Vector<T, N> &a, std::type_identity_t<T> lo, std::type_identity_t<T> hi) {
    T s = length_squared(a);
    if (s < lo * lo) return (a / std::sqrt(s)) * lo;
    if (s > hi * hi) return (a / std::sqrt(s)) * hi;
    return a;
}
template <class T, std::size_t N>
inline Vector<T, N> clamp_length_max(const Vector<T, N> &a, std::type_identity_t<T> hi) {
    T s = length_squared(a);
    return s > hi * hi ? (a / std::sqrt(s)) * hi : a;
}
template <class T, std::size_t N>
inline Vector<T, N> clamp_length_min(const Vector<T, N> &a, std::type_identity_t<T> lo) {
    T s = length_squared(a);
    return s < lo * lo ? (a / std::sqrt(s)) * lo : a;
}

// ---- interpolation, projection and optics -----------------------------------------------------

// a * (1 - s) + b * s: two products and one sum per component, nothing fused.
template <class T, std::size_t N>
constexpr Vector<T, N> lerp(const Vector<T, N> &a, const Vector<T, N> &b, std::type_identity_t<T> s) {
    return a * (T(1) - s) + b * s;
}
template <class T, std::size_t N>
constexpr Vector<T, N> midpoint(const Vector<T, N> &a, const Vector<T, N> &b) {
    return (a + b) * T(0.5);
}
// Lands exactly on the target when it is within d or within the snap distance; a NaN distance
// falls through to the formula.
template <class T, std::size_t N>
inline Vector<T, N> move_towards(const Vector<T, N> &a, const Vector<T, N> &target, std::type_identity_t<T> d) {
    Vector<T, N> delta = target - a;
    T n = length(delta);
    if (n <= d || n <= tolerances<T>::move_snap) return target;
    return a + (delta / n) * d;
}
// onto * (dot(a, onto) * (1 / |onto|^2)); a zero `onto` gives NaN components.
template <class T, std::size_t N>
constexpr Vector<T, N> project_onto(const Vector<T, N> &a, const Vector<T, N> &onto) {
    return onto * (dot(a, onto) * (T(1) / length_squared(onto)));
}
// a - (1 / |from|^2) * (from * dot(from, a)), per component in that order.
template <class T, std::size_t N>
constexpr Vector<T, N> reject_from(const Vector<T, N> &a, const Vector<T, N> &from) {
    return a - (T(1) / length_squared(from)) * (from * dot(from, a));
}
template <class T, std::size_t N>
constexpr Vector<T, N> project_onto_normalized(const Vector<T, N> &a, const Vector<T, N> &onto) {
    return onto * dot(a, onto);
}
template <class T, std::size_t N>
constexpr Vector<T, N> reject_from_normalized(const Vector<T, N> &a, const Vector<T, N> &from) {
    return a - from * dot(a, from);
}
// The normal is not normalised.
template <class T, std::size_t N>
constexpr Vector<T, N> reflect(const Vector<T, N> &a, const Vector<T, N> &normal) {
    return a - normal * (T(2) * dot(a, normal));
}
// Total internal reflection (k < 0, or k NaN) gives the zero vector.
template <class T, std::size_t N>
inline Vector<T, N> refract(const Vector<T, N> &a, const Vector<T, N> &normal, std::type_identity_t<T> eta) {
    T d = dot(normal, a);
    T k = T(1) - eta * eta * (T(1) - d * d);
    if (k >= T(0)) return a * eta - normal * (eta * d + std::sqrt(k));
    return Vector<T, N>{};
}
// Radians in [0, pi]; a zero vector gives NaN.
template <class T, std::size_t N>
inline T angle_between(const Vector<T, N> &a, const Vector<T, N> &b) {
    T c = dot(b, a) / std::sqrt(length_squared(b) * length_squared(a));
    if (c < T(-1)) c = T(-1);
    if (c > T(1)) c = T(1);
    return std::acos(c);
}

// ---- dimension changes ------------------------------------------------------------------------

template <class T, std::size_t N>
    requires(N < 4)
constexpr Vector<T, N + 1> extend(const Vector<T, N> &a, std::type_identity_t<T> last) {
    if constexpr (N == 2) return {a.x, a.y, last};
    else return {a.x, a.y, a.z, last};
}
template <class T, std::size_t N>
    requires(N > 2)
constexpr Vector<T, N - 1> truncate(const Vector<T, N> &a) {
    if constexpr (N == 3) return {a.x, a.y};
    else return {a.x, a.y, a.z};
}

// ---- the plane ---------------------------------------------------------------------------------

// (-y, x): a quarter turn counter-clockwise.
template <class T>
constexpr Vector<T, 2> perp(const Vector<T, 2> &a) {
    return {-a.y, a.x};
}
// Positive when b lies counter-clockwise of a.
template <class T>
constexpr T perp_dot(const Vector<T, 2> &a, const Vector<T, 2> &b) {
    return a.x * b.y - a.y * b.x;
}
// The complex product: b turned by the angle of a and scaled by its length.
template <class T>
constexpr Vector<T, 2> rotate(const Vector<T, 2> &a, const Vector<T, 2> &b) {
    return {a.x * b.x - a.y * b.y, a.y * b.x + a.x * b.y};
}
// Signed angle in [-pi, pi] that turns a's direction onto b's; zero or non-finite vectors give NaN.
template <class T>
inline T angle_to(const Vector<T, 2> &a, const Vector<T, 2> &b) {
    T c = dot(a, b) / std::sqrt(length_squared(a) * length_squared(b));
    if (c < T(-1)) c = T(-1);
    if (c > T(1)) c = T(1);
    return std::acos(c) * signum(perp_dot(a, b));
}
// a turned towards b's direction by at most max_angle radians, keeping its length. Empty when the
// angle between them is undefined (NaN), which leaves no limits for the turn.
template <class T>
inline std::optional<Vector<T, 2>> rotate_towards(const Vector<T, 2> &a, const Vector<T, 2> &b, T max_angle) {
    T angle = angle_to(a, b);
    T hi = std::fabs(angle);
    T lo = std::fabs(angle) + -std::numbers::pi_v<T>;
    if (!(lo <= hi)) return std::nullopt;
    T t = max_angle;
    if (t < lo) t = lo;
    if (t > hi) t = hi;
    T turn = t * signum(angle);
    T s = std::sin(turn), c = std::cos(turn);
    return Vector<T, 2>{a.x * c - a.y * s, a.x * s + a.y * c};
}

}  // namespace linal

// The Bezier curve of N control points (degree N - 1), evaluated by de Casteljau's scheme. The
// system uses N = 3 (quadratic) and N = 4 (cubic). Parameters are never clamped by evaluation:
// outside [0, 1] the polynomial is extrapolated.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include <linal/lanes.hpp>
#include <wendle/curve.hpp>
#include <wendle/util.hpp>

namespace wendle::bezier {

// The evaluations take a point as four lanes (x, y, z, and one more that nothing reads), so that
// each step works on the three coordinates at once; every lane does exactly the scalar arithmetic
// of its coordinate, so the results are those of the scalar scheme.
namespace lanes {

using linal::lanes::F4;
using linal::lanes::splat;

[[gnu::always_inline]] inline Vec3 vec3(F4 v) { return {v[0], v[1], v[2]}; }

// The stored points as lanes: the 16 bytes from each point's x, the last point read from one float
// earlier and shifted down, so that no read leaves the array. (Only for points stored well before:
// a wide read of an array just written piecewise would wait on those writes.)
template <std::size_t N>
[[gnu::always_inline]] inline std::array<F4, N> load(const std::array<Vec3, N> &p) {
    static_assert(N >= 2 && sizeof(std::array<Vec3, N>) == 12 * N, "points are packed floats");
    const auto *bytes = reinterpret_cast<const unsigned char *>(p.data());
    std::array<F4, N> out;
    for (std::size_t k = 0; k + 1 < N; ++k) std::memcpy(&out[k], bytes + 12 * k, 16);
    F4 last;
    std::memcpy(&last, bytes + 12 * (N - 1) - 4, 16);
    out[N - 1] = __builtin_shufflevector(last, last, 1, 2, 3, 3);
    return out;
}

// One level of de Casteljau's scheme: point k becomes s*q(k) + t*q(k+1), with s = 1 - t. Unrolled
// and always inlined, so that the points of every level stay in registers.
template <std::size_t M>
[[gnu::always_inline]] inline std::array<F4, M - 1> level(const std::array<F4, M> &q, F4 t, F4 s) {
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
        return std::array<F4, M - 1>{(s * q[K] + t * q[K + 1])...};
    }(std::make_index_sequence<M - 1>{});
}

// Level after level until one point is left.
template <std::size_t M>
[[gnu::always_inline]] inline F4 de_casteljau(const std::array<F4, M> &q, F4 t, F4 s) {
    if constexpr (M == 1) return q[0];
    else return de_casteljau(level(q, t, s), t, s);
}

// De Casteljau subdivision: level L's first point is left point L, its last is right point
// N - 1 - L, so both halves share the last level's point.
template <std::size_t M, std::size_t N>
[[gnu::always_inline]] inline void split_levels(const std::array<F4, M> &q, F4 t, F4 s, std::array<F4, N> &left,
                                                std::array<F4, N> &right) {
    left[N - M] = q[0];
    right[M - 1] = q[M - 1];
    if constexpr (M > 1) split_levels<M - 1, N>(level(q, t, s), t, s, left, right);
}

template <std::size_t N>
struct Halves {
    std::array<F4, N> left, right;
};

// Both halves at t; 1 - t is formed once.
template <std::size_t N>
[[gnu::always_inline]] inline Halves<N> split(const std::array<F4, N> &q, float t) {
    Halves<N> h;
    split_levels<N, N>(q, splat(t), splat(1.0f - t), h.left, h.right);
    return h;
}

// The scheme at t for the points q; 1 - t is formed once.
template <std::size_t M>
[[gnu::always_inline]] inline Vec3 evaluate(const std::array<F4, M> &q, float t) {
    return vec3(de_casteljau(q, splat(t), splat(1.0f - t)));
}

}  // namespace lanes

template <std::size_t N>
    requires(N >= 3)
struct Bezier {
    static constexpr std::size_t degree = N - 1;
    // Panels of the speed integration behind length and arc_length_to.
    static constexpr std::size_t panels = 24;

    std::array<Vec3, N> points;  // any values, non-finite ones included, stored unchanged

    [[gnu::always_inline]] Vec3 point(float t) const { return lanes::evaluate(lanes::load(points), t); }

    // The hodograph (p(k+1) - p(k))*d, evaluated by the same scheme.
    Vec3 velocity(float t) const {
        const auto p = lanes::load(points);
        return lanes::evaluate(
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                return std::array<lanes::F4, N - 1>{((p[K + 1] - p[K]) * float(degree))...};
            }(std::make_index_sequence<N - 1>{}),
            t);
    }

    // The second differences (p(k) - 2p(k+1) + p(k+2))*d*(d - 1), blended at t (a quadratic has
    // one, the same for every t).
    Vec3 acceleration(float t) const {
        const auto p = lanes::load(points);
        return lanes::evaluate(
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                return std::array<lanes::F4, N - 2>{
                    (((p[K] - 2.0f * p[K + 1]) + p[K + 2]) * float(degree * (degree - 1)))...};
            }(std::make_index_sequence<N - 2>{}),
            t);
    }

    // De Casteljau subdivision at t (not clamped): left takes the first point of every level,
    // right the last, both sharing point(t).
    std::pair<Bezier, Bezier> split(float t) const {
        const lanes::Halves<N> h = lanes::split(lanes::load(points), t);
        return {of(h.left), of(h.right)};
    }

    Bezier reversed() const {
        Bezier r;
        for (std::size_t k = 0; k < N; ++k) r.points[k] = points[N - 1 - k];
        return r;
    }

    // The piece between t0 and t1 (either order, each clamped to [0, 1]) as a curve of its own:
    // the right half at lo, then the left half of that at hi mapped into its parameter. With lo
    // within EPSILON of 1 every point is point(lo).
    Bezier subcurve(float t0, float t1) const {
        const auto [lo, hi] = ordered_range(t0, t1);
        const std::array<lanes::F4, N> tail = lanes::split(lanes::load(points), lo).right;
        const float w = 1.0f - lo;
        const float u = w > EPSILON ? clamp((hi - lo) / w, 0.0f, 1.0f) : 0.0f;
        return of(lanes::split(tail, u).left);
    }

    float length() const { return util::integrate_speed(*this, 1.0f, panels); }
    float arc_length_to(float t) const { return util::integrate_speed(*this, clamp(t, 0.0f, 1.0f), panels); }
    Nearest nearest(Vec3 query) const { return sampled_nearest(*this, query); }

private:
    static Bezier of(const std::array<lanes::F4, N> &q) {
        Bezier b;
        for (std::size_t k = 0; k < N; ++k) b.points[k] = lanes::vec3(q[k]);
        return b;
    }
};

}  // namespace wendle::bezier

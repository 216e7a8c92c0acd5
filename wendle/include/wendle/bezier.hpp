// The Bezier curve of N control points (degree N - 1), evaluated by de Casteljau's scheme. The
// system uses N = 3 (quadratic) and N = 4 (cubic). Parameters are never clamped by evaluation:
// outside [0, 1] the polynomial is extrapolated.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include <wendle/curve.hpp>
#include <wendle/util.hpp>

namespace wendle::bezier {

// One level of de Casteljau's scheme: point k becomes (1 - t)*p(k) + t*p(k+1), with s = 1 - t.
// Unrolled at compile time and always inlined, so that the points of every level stay in registers
// (a call per level passes them through memory).
template <std::size_t M>
[[gnu::always_inline]] inline std::array<Vec3, M - 1> casteljau_level(const std::array<Vec3, M> &p, float t, float s) {
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
        return std::array<Vec3, M - 1>{(s * p[K] + t * p[K + 1])...};
    }(std::make_index_sequence<M - 1>{});
}

// Level after level until one point is left. 1 - t is formed once.
template <std::size_t M>
[[gnu::always_inline]] inline Vec3 de_casteljau(const std::array<Vec3, M> &p, float t, float s) {
    if constexpr (M == 1) return p[0];
    else return de_casteljau(casteljau_level(p, t, s), t, s);
}

template <std::size_t M>
[[gnu::always_inline]] inline Vec3 de_casteljau(const std::array<Vec3, M> &p, float t) {
    return de_casteljau(p, t, 1.0f - t);
}

// Records level L's first point as left point L and its last as right point N - 1 - L, then
// descends: the two halves of de Casteljau subdivision.
template <std::size_t M, std::size_t N>
[[gnu::always_inline]] inline void split_levels(const std::array<Vec3, M> &p, float t, float s, auto &left, auto &right) {
    left.points[N - M] = p[0];
    right.points[M - 1] = p[M - 1];
    if constexpr (M > 1) split_levels<M - 1, N>(casteljau_level(p, t, s), t, s, left, right);
}

template <std::size_t N>
    requires(N >= 3)
struct Bezier {
    static constexpr std::size_t degree = N - 1;
    // Panels of the speed integration behind length and arc_length_to.
    static constexpr std::size_t panels = 24;

    std::array<Vec3, N> points;  // any values, non-finite ones included, stored unchanged

    Vec3 point(float t) const { return de_casteljau(points, t); }

    // The hodograph (p(k+1) - p(k))*d, evaluated by the same scheme.
    Vec3 velocity(float t) const {
        std::array<Vec3, N - 1> h;
        for (std::size_t k = 0; k + 1 < N; ++k) h[k] = (points[k + 1] - points[k]) * float(degree);
        return de_casteljau(h, t);
    }

    // The second differences (p(k) - 2p(k+1) + p(k+2))*d*(d - 1), blended at t (a quadratic has
    // one, the same for every t).
    Vec3 acceleration(float t) const {
        std::array<Vec3, N - 2> s;
        for (std::size_t k = 0; k + 2 < N; ++k)
            s[k] = ((points[k] - 2.0f * points[k + 1]) + points[k + 2]) * float(degree * (degree - 1));
        return de_casteljau(s, t);
    }

    // De Casteljau subdivision at t (not clamped): left takes the first point of every level,
    // right the last, both sharing point(t).
    std::pair<Bezier, Bezier> split(float t) const {
        Bezier left, right;
        split_levels<N, N>(points, t, 1.0f - t, left, right);
        return {left, right};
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
        const Bezier tail = split(lo).second;
        const float w = 1.0f - lo;
        const float u = w > EPSILON ? clamp((hi - lo) / w, 0.0f, 1.0f) : 0.0f;
        return tail.split(u).first;
    }

    float length() const { return util::integrate_speed(*this, 1.0f, panels); }
    float arc_length_to(float t) const { return util::integrate_speed(*this, clamp(t, 0.0f, 1.0f), panels); }
    Nearest nearest(Vec3 query) const { return sampled_nearest(*this, query); }
};

}  // namespace wendle::bezier

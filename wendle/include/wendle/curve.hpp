// What every curve of the library shares: the parameter range and nearest-point records, the
// capability interfaces a curve implements, and the operations those interfaces provide.
//
// A curve type implements an interface by having its member functions (`point`, `velocity`,
// `acceleration` for `Curve`; `subcurve` for `Trim`; `length`, `arc_length_to` for `ArcLength`;
// `nearest` for `NearestPoint`). The provided operations are the free function templates below,
// one body for every curve type; call them qualified (`wendle::tangent(curve, t)`).
//
// The parameter t of every curve runs over [0, 1].
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>
#include <utility>

#include <linal/vec.hpp>

namespace wendle {

using linal::EPSILON;
using linal::Vec3;

inline constexpr float INF_F32 = std::numeric_limits<float>::infinity();

// A parameter range. Nothing checks that min <= max or that the bounds are finite.
struct Interval {
    float min;
    float max;

    static constexpr Interval unit() { return {0.0f, 1.0f}; }
    static constexpr Interval all() { return {-INF_F32, INF_F32}; }
};

// The answer of a nearest-point query: the curve parameter, the curve point there and the squared
// distance from the query to it.
struct Nearest {
    float t;
    Vec3 point;
    float dist_sq;
};

// lo below lo, hi above hi, else x: two ordered comparisons, so NaN passes through unchanged and
// nothing asserts lo <= hi (a curve of NaN length clamps against a NaN bound).
inline float clamp(float x, float lo, float hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

// The two parameters clamped to [0, 1] and put in order. The minimum and maximum prefer the
// number over NaN, so one NaN parameter takes the other's value.
inline Interval ordered_range(float t0, float t1) {
    const float c0 = clamp(t0, 0.0f, 1.0f);
    const float c1 = clamp(t1, 0.0f, 1.0f);
    return {std::fmin(c0, c1), std::fmax(c0, c1)};
}

// ---- the records' own operations ----------------------------------------------------------------

inline float span(const Interval &i) { return i.max - i.min; }

// Not clamped: s outside [0, 1] extrapolates.
inline float lerp(const Interval &i, float s) { return i.min + (i.max - i.min) * s; }

// The plain clamp rule whatever the bounds: below min gives min, else above max gives max, else t.
// So a NaN t stays NaN, and on a reversed interval a t below min is min even when it is above max.
inline float clamp(const Interval &i, float t) { return clamp(t, i.min, i.max); }

// Both ends included; NaN is in no interval.
inline bool contains(const Interval &i, float t) { return i.min <= t && t <= i.max; }

inline bool is_finite(const Interval &i) { return std::isfinite(i.min) && std::isfinite(i.max); }

// Every stored number within max_abs_diff of its counterpart; a NaN difference fails.
inline bool abs_diff_eq(const Interval &a, const Interval &b, float max_abs_diff) {
    return std::fabs(a.min - b.min) <= max_abs_diff && std::fabs(a.max - b.max) <= max_abs_diff;
}

inline bool abs_diff_eq(const Nearest &a, const Nearest &b, float max_abs_diff) {
    return std::fabs(a.t - b.t) <= max_abs_diff && linal::abs_diff_eq(a.point, b.point, max_abs_diff) &&
           std::fabs(a.dist_sq - b.dist_sq) <= max_abs_diff;
}

// ---- interfaces -------------------------------------------------------------------------------

template <class C>
concept Curve = requires(const C &c, float t) {
    { c.point(t) } -> std::same_as<Vec3>;
    { c.velocity(t) } -> std::same_as<Vec3>;
    { c.acceleration(t) } -> std::same_as<Vec3>;
};

template <class C>
concept Trim = Curve<C> && requires(const C &c, float t) {
    { c.subcurve(t, t) } -> std::same_as<C>;
};

// A curve may also supply its own exact `t_at_distance(s)`, which the provided one then defers to.
template <class C>
concept ArcLength = Curve<C> && requires(const C &c, float t) {
    { c.length() } -> std::same_as<float>;
    { c.arc_length_to(t) } -> std::same_as<float>;
};

template <class C>
concept NearestPoint = requires(const C &c, Vec3 q) {
    { c.nearest(q) } -> std::same_as<Nearest>;
};

// Curves without a closed-form nearest point search by sampling and refining.
template <class C>
concept SampledNearest = Curve<C>;

// ---- provided by Curve ------------------------------------------------------------------------

template <Curve C>
Interval domain(const C &) {
    return Interval::unit();
}

template <Curve C>
Vec3 tangent(const C &c, float t) {
    return linal::normalize_or_zero(c.velocity(t));
}

// The part of the acceleration perpendicular to the tangent, made unit length.
template <Curve C>
Vec3 normal(const C &c, float t) {
    const Vec3 a = c.acceleration(t);
    const Vec3 tan = linal::normalize_or_zero(c.velocity(t));
    return linal::normalize_or_zero(a - tan * linal::dot(a, tan));
}

template <Curve C>
Vec3 binormal(const C &c, float t) {
    return linal::cross(tangent(c, t), normal(c, t));
}

// |v x a| / |v|^3, and 0 where the curve is (nearly) at rest.
template <Curve C>
float curvature(const C &c, float t) {
    const Vec3 v = c.velocity(t);
    const Vec3 a = c.acceleration(t);
    const float s = linal::length(v);
    if (s < EPSILON) return 0.0f;
    return linal::length(linal::cross(v, a)) / (s * (s * s));
}

template <Curve C>
Vec3 point_clamped(const C &c, float t) {
    return c.point(clamp(t, 0.0f, 1.0f));
}

// Evaluated, not read from the stored points: the two differ when a stored point is not finite.
template <Curve C>
std::pair<Vec3, Vec3> endpoints(const C &c) {
    return {c.point(0.0f), c.point(1.0f)};
}

// ---- provided by Trim -------------------------------------------------------------------------

template <Trim C>
std::pair<C, C> split_at(const C &c, float t) {
    return {c.subcurve(0.0f, t), c.subcurve(t, 1.0f)};
}

template <Trim C>
C truncate_start(const C &c, float t0) {
    return c.subcurve(t0, 1.0f);
}

template <Trim C>
C truncate_end(const C &c, float t1) {
    return c.subcurve(0.0f, t1);
}

// ---- provided by ArcLength --------------------------------------------------------------------

// A Newton step shorter than this has settled.
inline constexpr float NEWTON_SETTLED = 1e-5f;

// The parameter at which the arc length from the start equals s: eight Newton steps on
// arc_length_to from the proportional guess. A curve of NaN length gives NaN.
//
// Where the speed varies a lot (a spline through unevenly spaced points) the plain steps can cycle
// between two far-apart parameters and end anywhere on the curve. When the eighth step has not
// settled, the search continues from the bracket the evaluations so far have established, and
// a Newton step that would leave the bracket is replaced by bisection.
template <ArcLength C>
float newton_t_at_distance(const C &c, float s) {
    const float len = c.length();
    if (len <= EPSILON) return 0.0f;
    const float target = clamp(s, 0.0f, len);
    float t = 0.0f + target / len;  // adding +0 turns a -0 guess into +0
    // The bracket: the largest parameter measured short of the target, the least one not short.
    float lo = 0.0f, hi = 1.0f;
    const auto measure = [&](float at) {
        const float arc = c.arc_length_to(at);
        if (arc < target) lo = std::fmax(lo, at);
        else hi = std::fmin(hi, at);
        return arc;
    };
    float step = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const float v = linal::length(c.velocity(t));
        if (v <= EPSILON) return t;
        const float next = clamp(t - (measure(t) - target) / v, 0.0f, 1.0f);
        step = next - t;
        t = next;
    }
    if (!(std::fabs(step) > NEWTON_SETTLED)) return t;  // settled, or NaN throughout
    for (int i = 0; i < 32; ++i) {
        const float newton = t - (measure(t) - target) / linal::length(c.velocity(t));
        // A step that leaves the bracket, or is not half the one before, bisects instead.
        const bool useful = newton > lo && newton < hi && std::fabs(newton - t) < 0.5f * std::fabs(step);
        const float next = useful ? newton : lo + (hi - lo) * 0.5f;
        step = next - t;
        if (std::fabs(step) <= NEWTON_SETTLED * 0.1f) return next;
        t = next;
    }
    return t;
}

// A curve with an exact inverse of its own (the polyline) answers with it.
template <ArcLength C>
float t_at_distance(const C &c, float s) {
    if constexpr (requires {
                      { c.t_at_distance(s) } -> std::same_as<float>;
                  })
        return c.t_at_distance(s);
    else return newton_t_at_distance(c, s);
}

template <ArcLength C>
Vec3 point_at_distance(const C &c, float s) {
    return c.point(wendle::t_at_distance(c, s));
}

// ---- provided by NearestPoint -----------------------------------------------------------------

template <NearestPoint C>
float distance_sq(const C &c, Vec3 query) {
    return c.nearest(query).dist_sq;
}

template <NearestPoint C>
float distance(const C &c, Vec3 query) {
    return std::sqrt(c.nearest(query).dist_sq);
}

// ---- provided by SampledNearest ---------------------------------------------------------------

// The best of the samples t = i/intervals, i = 0 ... intervals (the first of equal ones), then 40
// ternary steps inside one sample spacing either side of it. The curves that search this way
// share this body and differ only in how many intervals they sample.
template <Curve C>
Nearest sample_and_refine(const C &c, Vec3 query, std::size_t intervals) {
    const float m = static_cast<float>(intervals);
    float best_t = 0.0f;
    float best_d = INF_F32;
    for (std::size_t i = 0; i <= intervals; ++i) {
        const float ti = static_cast<float>(i) / m;
        const float d = linal::distance_squared(query, c.point(ti));
        if (d < best_d) {
            best_t = ti;
            best_d = d;
        }
    }
    const float spacing = 1.0f / m;
    float lo = std::fmax(best_t - spacing, 0.0f);
    float hi = std::fmin(best_t + spacing, 1.0f);
    for (int step = 0; step < 40; ++step) {
        const float third = (hi - lo) / 3.0f;
        const float t1 = lo + third;
        const float t2 = hi - third;
        // Equal or NaN distances move lo.
        if (linal::distance_squared(query, c.point(t1)) < linal::distance_squared(query, c.point(t2))) hi = t2;
        else lo = t1;
    }
    const float t = (lo + hi) * 0.5f;
    const Vec3 p = c.point(t);
    return {t, p, linal::distance_squared(query, p)};
}

// 25 samples (24 intervals), then the refinement.
template <SampledNearest C>
Nearest sampled_nearest(const C &c, Vec3 query) {
    return sample_and_refine(c, query, 24);
}

}  // namespace wendle

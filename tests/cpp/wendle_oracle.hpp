// Double-precision oracles for the curve library, independent of its algorithms: Bezier curves as
// sums of Bernstein polynomials, the Catmull-Rom spline in Hermite form, arc length by adaptive
// Simpson quadrature between the knots, and nearest points by dense sampling; with the curve types
// and the non-finite numbers every curve test speaks of.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <linal/vec.hpp>
#include <wendle/bezier.hpp>
#include <wendle/polyline.hpp>
#include <wendle/spline.hpp>

#include <gtest/gtest.h>

namespace curve_oracle {

using D3 = linal::DVec3;
using linal::Vec3;
using wendle::bezier::Bezier;
using wendle::polyline::Polyline;
using wendle::spline::Spline;

// The four curve types the oracles cover, for the typed suites.
using CurveTypes = ::testing::Types<Bezier<3>, Bezier<4>, Spline, Polyline>;

inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float INF = std::numeric_limits<float>::infinity();

inline D3 widen(Vec3 v) { return {double(v.x), double(v.y), double(v.z)}; }
inline double norm(D3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A curve's point and its first two derivatives with respect to t.
struct Jet {
    D3 p, v, a;
};

inline double binomial(std::size_t n, std::size_t k) {
    double r = 1;
    for (std::size_t i = 1; i <= k; ++i) r = r * double(n - k + i) / double(i);
    return r;
}

// Bernstein basis b(k, d)(t) = C(d, k) t^k (1 - t)^(d - k).
inline double bernstein(std::size_t k, std::size_t d, double t) {
    return binomial(d, k) * std::pow(t, double(k)) * std::pow(1 - t, double(d - k));
}

// sum b(k, d)(t) c(k): the point of the control points c, or a derivative from differenced ones.
inline D3 bernstein_sum(const std::vector<D3> &c, double t) {
    D3 s{};
    const std::size_t d = c.size() - 1;
    for (std::size_t k = 0; k <= d; ++k) s = s + c[k] * bernstein(k, d, t);
    return s;
}

template <std::size_t N>
Jet jet(const Bezier<N> &b, double t) {
    const double d = N - 1;
    std::vector<D3> p, h, s;
    for (Vec3 q : b.points) p.push_back(widen(q));
    for (std::size_t k = 0; k + 1 < N; ++k) h.push_back((p[k + 1] - p[k]) * d);
    for (std::size_t k = 0; k + 1 < h.size(); ++k) s.push_back((h[k + 1] - h[k]) * (d - 1));
    return {bernstein_sum(p, t), bernstein_sum(h, t), bernstein_sum(s, t)};
}

// The segment of t among n - 1 equal segments, and the local parameter; t outside [0, 1] holds
// the end points.
inline std::pair<std::size_t, double> segment(std::size_t n, double t) {
    const double m = double(n - 1);
    const double s = std::fmin(std::fmax(t * m, 0.0), m);
    const std::size_t i = std::min(std::size_t(s), n - 2);
    return {i, s - double(i)};
}

// Cubic Hermite between P1 and P2 with the Catmull-Rom tangents (P2 - P0)/2 and (P3 - P1)/2, the
// end points repeated for their missing neighbours.
inline Jet jet(const Spline &sp, double t) {
    const std::size_t n = sp.points.size();
    if (n == 0) return {};
    if (n == 1) return {widen(sp.points[0]), {}, {}};
    const auto [i, u] = segment(n, t);
    const D3 p0 = widen(sp.points[i == 0 ? 0 : i - 1]), p1 = widen(sp.points[i]), p2 = widen(sp.points[i + 1]),
             p3 = widen(sp.points[std::min(i + 2, n - 1)]);
    const D3 m1 = (p2 - p0) * 0.5, m2 = (p3 - p1) * 0.5;
    const double u2 = u * u, u3 = u2 * u, m = double(n - 1);
    const D3 p = p1 * (2 * u3 - 3 * u2 + 1) + m1 * (u3 - 2 * u2 + u) + p2 * (-2 * u3 + 3 * u2) + m2 * (u3 - u2);
    const D3 v = p1 * (6 * u2 - 6 * u) + m1 * (3 * u2 - 4 * u + 1) + p2 * (-6 * u2 + 6 * u) + m2 * (3 * u2 - 2 * u);
    const D3 a = p1 * (12 * u - 6) + m1 * (6 * u - 4) + p2 * (-12 * u + 6) + m2 * (6 * u - 2);
    return {p, v * m, a * (m * m)};
}

inline Jet jet(const Polyline &pl, double t) {
    const std::size_t n = pl.points.size();
    if (n == 0) return {};
    if (n == 1) return {widen(pl.points[0]), {}, {}};
    const auto [i, u] = segment(n, t);
    const D3 a = widen(pl.points[i]), b = widen(pl.points[i + 1]);
    return {a + (b - a) * u, (b - a) * double(n - 1), {}};
}

// Parameters where the curve is joined from pieces (its derivatives may jump there).
template <std::size_t N>
std::vector<double> knots(const Bezier<N> &) {
    return {0.0, 1.0};
}
template <class C>
std::vector<double> knots(const C &c) {
    std::vector<double> k{0.0};
    const std::size_t n = c.points.size();
    for (std::size_t i = 1; i + 1 < n; ++i) k.push_back(double(i) / double(n - 1));
    k.push_back(1.0);
    return k;
}

template <class F>
double simpson(F &f, double a, double b, double fa, double fm, double fb, double whole, double eps, int depth) {
    const double m = (a + b) / 2, lm = (a + m) / 2, rm = (m + b) / 2;
    const double flm = f(lm), frm = f(rm);
    const double left = (m - a) / 6 * (fa + 4 * flm + fm);
    const double right = (b - m) / 6 * (fm + 4 * frm + fb);
    if (depth <= 0 || std::fabs(left + right - whole) <= 15 * eps) return left + right + (left + right - whole) / 15;
    return simpson(f, a, m, fa, flm, fm, left, eps / 2, depth - 1) +
           simpson(f, m, b, fm, frm, fb, right, eps / 2, depth - 1);
}

// The integral of the speed from 0 to t, piece by piece between the knots.
template <class C>
double arc_length(const C &c, double t) {
    auto speed = [&](double x) { return norm(jet(c, x).v); };
    double total = 0;
    const std::vector<double> k = knots(c);
    for (std::size_t i = 0; i + 1 < k.size() && k[i] < t; ++i) {
        const double a = k[i], b = std::min(k[i + 1], t);
        const double fa = speed(a), fm = speed((a + b) / 2), fb = speed(b);
        total += simpson(speed, a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), 1e-13, 40);
    }
    return total;
}

// The parameter at arc length s (s in [0, length]), by bisection on arc_length.
template <class C>
double t_at_distance(const C &c, double s) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (arc_length(c, mid) < s ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// The least distance from q to `samples` evenly spaced points of every piece between the knots
// (an upper bound of the true least distance), and the least of the other local minima along the
// curve (+infinity when there is none).
template <class C>
std::pair<double, double> sampled_minima(const C &c, D3 q, int samples) {
    std::vector<double> d;
    const std::vector<double> k = knots(c);
    for (std::size_t i = 0; i + 1 < k.size(); ++i)
        for (int j = 0; j <= samples; ++j) d.push_back(norm(jet(c, k[i] + (k[i + 1] - k[i]) * j / samples).p - q));
    double best = std::numeric_limits<double>::infinity(), runner_up = best;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // A run of equal samples (a knot is sampled twice) counts once, at its first sample.
        const bool falls_to = i == 0 || d[i] < d[i - 1];
        const bool rises_after = i + 1 == d.size() || d[i] <= d[i + 1];
        if (!falls_to || !rises_after) continue;
        if (d[i] < best) runner_up = best, best = d[i];
        else runner_up = std::fmin(runner_up, d[i]);
    }
    return {best, runner_up};
}

struct Rng {
    std::mt19937_64 eng;
    explicit Rng(std::uint64_t seed) : eng(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(eng); }
    Vec3 point(float extent) { return {uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)}; }
    std::vector<Vec3> points(std::size_t n, float extent) {
        std::vector<Vec3> p;
        for (std::size_t i = 0; i < n; ++i) p.push_back(point(extent));
        return p;
    }
    template <std::size_t N>
    Bezier<N> bezier(float extent) {
        Bezier<N> b;
        for (Vec3 &p : b.points) p = point(extent);
        return b;
    }
    // A curve of type C within [-4, 4]^3: a Bezier curve, or a list of fewest to fewest + 5 points.
    template <class C>
    C curve(std::size_t fewest = 2) {
        if constexpr (requires { C::degree; }) return bezier<std::tuple_size_v<decltype(C::points)>>(4.0f);
        else return C{points(fewest + eng() % 6, 4.0f)};
    }
};

}  // namespace curve_oracle

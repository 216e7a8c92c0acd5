// The curve library's measuring operations side by side with brute-force forms of the same answers,
// for every curve type:
//
//   point          beside the basis-function sum (Bernstein polynomials with powers for the Bezier
//                  curves, the Hermite basis for the spline, a walk to the segment for the polyline)
//   length         beside the sum of 1024 chords
//   t_at_distance  beside a walk along those 1024 chords, interpolated in the last one
//   nearest        beside the best of 1024 + 1 samples
//
// Every row is the mean time of one call over a pool of 256 random curves, parameters and queries,
// all warm. The point-list curves run with 8 and with 64 points.
//
// The other operations behind the Python classes' methods (derivatives, frame vectors, trimming,
// motions, bounds, comparison) have rows of their own, without a brute-force peer: they are the
// library's share of each method's time in bench.py. The polyline of 10,000 points measures length.
//
//     ./build/bench/bench_curves --benchmark_filter=cubic
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wendle/bezier.hpp>
#include <wendle/control_points.hpp>
#include <wendle/curve.hpp>
#include <wendle/polyline.hpp>
#include <wendle/spline.hpp>

namespace {

using linal::Vec3;
using wendle::bezier::Bezier;
using wendle::polyline::Polyline;
using wendle::spline::Spline;

constexpr std::size_t POOL = 256;
constexpr std::size_t CHORDS = 1024;

// ---- brute-force forms ------------------------------------------------------------------------

template <std::size_t N>
Vec3 basis_point(const Bezier<N> &b, float t) {
    constexpr std::size_t d = N - 1;
    Vec3 sum{};
    float binomial = 1.0f;
    for (std::size_t k = 0; k <= d; ++k) {
        sum += b.points[k] * (binomial * std::pow(t, float(k)) * std::pow(1.0f - t, float(d - k)));
        binomial = binomial * float(d - k) / float(k + 1);
    }
    return sum;
}

Vec3 basis_point(const Spline &s, float t) {
    const std::size_t n = s.points.size();
    const float x = std::fmin(std::fmax(t, 0.0f), 1.0f) * float(n - 1);
    const std::size_t i = std::min(std::size_t(x), n - 2);
    const float u = x - float(i), u2 = u * u, u3 = u2 * u;
    const Vec3 p0 = s.points[i == 0 ? 0 : i - 1], p1 = s.points[i], p2 = s.points[i + 1],
               p3 = s.points[std::min(i + 2, n - 1)];
    const Vec3 m1 = (p2 - p0) * 0.5f, m2 = (p3 - p1) * 0.5f;
    return p1 * (2.0f * u3 - 3.0f * u2 + 1.0f) + m1 * (u3 - 2.0f * u2 + u) + p2 * (-2.0f * u3 + 3.0f * u2) +
           m2 * (u3 - u2);
}

Vec3 basis_point(const Polyline &p, float t) {
    const std::size_t n = p.points.size();
    const float step = 1.0f / float(n - 1);
    std::size_t i = 0;
    while (i + 2 < n && t > float(i + 1) * step) ++i;
    const float u = std::fmin(std::fmax((t - float(i) * step) / step, 0.0f), 1.0f);
    return linal::lerp(p.points[i], p.points[i + 1], u);
}

template <class C>
float chord_length(const C &c) {
    float total = 0.0f;
    Vec3 prev = c.point(0.0f);
    for (std::size_t i = 1; i <= CHORDS; ++i) {
        const Vec3 next = c.point(float(i) / float(CHORDS));
        total += linal::distance(prev, next);
        prev = next;
    }
    return total;
}

template <class C>
float chord_t_at_distance(const C &c, float s) {
    float walked = 0.0f;
    Vec3 prev = c.point(0.0f);
    for (std::size_t i = 1; i <= CHORDS; ++i) {
        const Vec3 next = c.point(float(i) / float(CHORDS));
        const float len = linal::distance(prev, next);
        if (walked + len >= s) return (float(i - 1) + (len > 0.0f ? (s - walked) / len : 0.0f)) / float(CHORDS);
        walked += len;
        prev = next;
    }
    return 1.0f;
}

template <class C>
wendle::Nearest sampled_nearest_brute(const C &c, Vec3 q) {
    wendle::Nearest best{0.0f, c.point(0.0f), INFINITY};
    for (std::size_t i = 0; i <= CHORDS; ++i) {
        const float t = float(i) / float(CHORDS);
        const Vec3 p = c.point(t);
        const float d = linal::distance_squared(q, p);
        if (d < best.dist_sq) best = {t, p, d};
    }
    return best;
}

// ---- pools and rows ---------------------------------------------------------------------------

template <class C>
struct Case {
    C curve;
    float t;  // a parameter in [0, 1]
    float s;  // a distance along the curve
    Vec3 query;
};

struct Rng {
    std::mt19937 eng{42};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(eng); }
    Vec3 point(float e) { return {uniform(-e, e), uniform(-e, e), uniform(-e, e)}; }
};

template <class C, class Make>
std::shared_ptr<const std::vector<Case<C>>> pool(Make make) {
    Rng r;
    auto cases = std::make_shared<std::vector<Case<C>>>();
    for (std::size_t i = 0; i < POOL; ++i) {
        C c = make(r);
        const float len = c.length();
        cases->push_back({std::move(c), r.uniform(0.0f, 1.0f), r.uniform(0.0f, len), r.point(6.0f)});
    }
    return cases;
}

template <class C, class F>
void row(const std::string &name, std::shared_ptr<const std::vector<Case<C>>> cases, F op) {
    benchmark::RegisterBenchmark(name.c_str(), [cases, op](benchmark::State &state) {
        std::size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(op((*cases)[i]));
            if (++i == cases->size()) i = 0;
        }
    })->MinTime(0.1);
}

template <class C, class Make>
void kind(const std::string &name, Make make) {
    const auto cases = pool<C>(make);
    row(name + "/point", cases, [](const Case<C> &k) { return k.curve.point(k.t); });
    row(name + "/point/brute", cases, [](const Case<C> &k) { return basis_point(k.curve, k.t); });
    row(name + "/length", cases, [](const Case<C> &k) { return k.curve.length(); });
    row(name + "/length/brute", cases, [](const Case<C> &k) { return chord_length(k.curve); });
    row(name + "/t_at_distance", cases, [](const Case<C> &k) { return wendle::t_at_distance(k.curve, k.s); });
    row(name + "/t_at_distance/brute", cases, [](const Case<C> &k) { return chord_t_at_distance(k.curve, k.s); });
    row(name + "/nearest", cases, [](const Case<C> &k) { return k.curve.nearest(k.query); });
    row(name + "/nearest/brute", cases, [](const Case<C> &k) { return sampled_nearest_brute(k.curve, k.query); });
}

// The library calls of the remaining methods, on the same pools.
template <class C, class Make>
void calls(const std::string &name, Make make) {
    const auto cases = pool<C>(make);
    const linal::Quat q{0.1f, 0.2f, 0.3f, 0.9f};
    row(name + "/velocity", cases, [](const Case<C> &k) { return k.curve.velocity(k.t); });
    row(name + "/tangent", cases, [](const Case<C> &k) { return wendle::tangent(k.curve, k.t); });
    row(name + "/normal", cases, [](const Case<C> &k) { return wendle::normal(k.curve, k.t); });
    row(name + "/curvature", cases, [](const Case<C> &k) { return wendle::curvature(k.curve, k.t); });
    row(name + "/arc_length_to", cases, [](const Case<C> &k) { return k.curve.arc_length_to(k.t); });
    row(name + "/point_at_distance", cases, [](const Case<C> &k) { return wendle::point_at_distance(k.curve, k.s); });
    row(name + "/distance", cases, [](const Case<C> &k) { return wendle::distance(k.curve, k.query); });
    row(name + "/endpoints", cases, [](const Case<C> &k) { return wendle::endpoints(k.curve); });
    row(name + "/subcurve", cases, [](const Case<C> &k) { return k.curve.subcurve(k.t * 0.5f, k.t); });
    row(name + "/split_at", cases, [](const Case<C> &k) { return wendle::split_at(k.curve, k.t); });
    row(name + "/reversed", cases, [](const Case<C> &k) { return k.curve.reversed(); });
    row(name + "/bounds", cases, [](const Case<C> &k) { return wendle::bounds(k.curve); });
    row(name + "/translated", cases, [](const Case<C> &k) { return wendle::translated(k.curve, k.query); });
    row(name + "/rotated_quat", cases, [q](const Case<C> &k) { return wendle::rotated_quat(k.curve, q); });
    row(name + "/abs_diff_eq", cases,
        [](const Case<C> &k) { return wendle::abs_diff_eq(k.curve.points, k.curve.points, 0.0f); });
}

void register_all() {
    kind<Bezier<3>>("quadratic", [](Rng &r) { return Bezier<3>{{r.point(4.0f), r.point(4.0f), r.point(4.0f)}}; });
    kind<Bezier<4>>("cubic",
                    [](Rng &r) { return Bezier<4>{{r.point(4.0f), r.point(4.0f), r.point(4.0f), r.point(4.0f)}}; });
    for (std::size_t n : {8, 64}) {
        const auto points = [n](Rng &r) {
            std::vector<Vec3> p;
            for (std::size_t i = 0; i < n; ++i) p.push_back(r.point(4.0f));
            return p;
        };
        kind<Spline>("spline" + std::to_string(n), [points](Rng &r) { return Spline{points(r)}; });
        kind<Polyline>("polyline" + std::to_string(n), [points](Rng &r) { return Polyline{points(r)}; });
    }
    calls<Bezier<4>>("cubic",
                     [](Rng &r) { return Bezier<4>{{r.point(4.0f), r.point(4.0f), r.point(4.0f), r.point(4.0f)}}; });
    // The length of a long polyline, on a smaller pool of its own.
    auto longs = std::make_shared<std::vector<Polyline>>();
    Rng r;
    for (int i = 0; i < 4; ++i) {
        std::vector<Vec3> points;
        for (int k = 0; k < 10000; ++k) points.push_back(r.point(1.0f));
        longs->push_back(Polyline{std::move(points)});
    }
    benchmark::RegisterBenchmark("polyline10000/length", [longs](benchmark::State &state) {
        std::size_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize((*longs)[i].length());
            i = (i + 1) % longs->size();
        }
    })->MinTime(0.1);
}

}  // namespace

int main(int argc, char **argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Arc length, its inverse and the nearest point of the four curve types: against adaptive
// quadrature and bisection in double precision, against dense sampling (one-sided: the answer is
// never farther than the best sample by more than the tolerance), and on hand-worked cases.
#include <wendle/bezier.hpp>
#include <wendle/control_points.hpp>
#include <wendle/curve.hpp>
#include <wendle/polyline.hpp>
#include <wendle/serde.hpp>
#include <wendle/spline.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>
#include <type_traits>
#include <limits>
#include <vector>

#include "wendle_oracle.hpp"

namespace {

using namespace curve_oracle;
using wendle::Nearest;

// How closely the speed integration meets the quadrature, relative to the length. The Gauss
// rule loses accuracy on panels where the speed has a kink (a Bezier curve passing near a cusp)
// or a jump in its slope (a spline's joints, which its panels do not line up with); the polyline
// adds exact segment lengths.
template <class C>
constexpr double length_tol = 1e-4;
template <>
constexpr double length_tol<Spline> = 4e-4;
template <>
constexpr double length_tol<Polyline> = 1e-6;

template <class C>
class Measure : public ::testing::Test {};
TYPED_TEST_SUITE(Measure, CurveTypes);

TYPED_TEST(Measure, ArcLengthMatchesQuadrature) {
    Rng rng(41);
    for (int c = 0; c < 200; ++c) {
        const TypeParam curve = rng.curve<TypeParam>();
        const double total = curve_oracle::arc_length(curve, 1.0);
        const double tol = length_tol<TypeParam> * total;
        EXPECT_NEAR(curve.length(), total, tol);
        for (float t : {0.1f, 0.3f, 0.5f, 0.77f, 1.0f})
            EXPECT_NEAR(curve.arc_length_to(t), curve_oracle::arc_length(curve, t), tol) << t;
        // Parameters outside the domain measure to its ends.
        EXPECT_EQ(curve.arc_length_to(-2.0f), 0.0f);
        EXPECT_EQ(curve.arc_length_to(3.0f), curve.arc_length_to(1.0f));
    }
}

// The parameter at distance s has arc length s, by the oracle's measure and by the curve's own.
TYPED_TEST(Measure, TAtDistanceInvertsArcLength) {
    Rng rng(43);
    for (int c = 0; c < 100; ++c) {
        const TypeParam curve = rng.curve<TypeParam>();
        const float total = curve.length();
        for (float f : {0.0f, 0.05f, 0.2f, 0.5f, 0.81f, 0.999f, 1.0f}) {
            const float s = total * f;
            const float t = wendle::t_at_distance(curve, s);
            ASSERT_TRUE(t >= 0.0f && t <= 1.0f) << t;
            EXPECT_NEAR(curve_oracle::arc_length(curve, t), s, length_tol<TypeParam> * total) << f;
            EXPECT_NEAR(curve.arc_length_to(t), s, 1e-5 * total) << f;
            const Vec3 p = wendle::point_at_distance(curve, s);
            EXPECT_TRUE(p == curve.point(t));
        }
        EXPECT_EQ(wendle::t_at_distance(curve, -1.0f), 0.0f);
        // The exact walk divides the last segment's rounded remainder by its length: 1 or just below.
        EXPECT_GE(wendle::t_at_distance(curve, 2.0f * total + 1.0f), 0.9999999f);
    }
}

// One-sided: the answer may beat the samples, never lose to them by more than the tolerance. A
// search by coarse samples can settle in the wrong one of two nearly equally near stretches of the
// curve; queries whose two best local minima lie within 0.1 of each other are left out. The answer
// is a point of the curve at its own parameter, at the squared distance it reports.
TYPED_TEST(Measure, NearestIsNoFartherThanDenseSampling) {
    Rng rng(47);
    int checked = 0;
    for (int c = 0; c < 300; ++c) {
        const TypeParam curve = rng.curve<TypeParam>();
        for (int k = 0; k < 8; ++k) {
            const Vec3 q = rng.point(6.0f);
            const Nearest n = curve.nearest(q);
            if constexpr (std::is_same_v<TypeParam, Polyline>)
                EXPECT_TRUE(linal::distance(n.point, curve.point(n.t)) <= 1e-5f);
            else EXPECT_TRUE(n.point == curve.point(n.t));
            EXPECT_EQ(n.dist_sq, linal::distance_squared(q, n.point));
            EXPECT_TRUE(n.t >= 0.0f && n.t <= 1.0f);
            EXPECT_EQ(wendle::distance_sq(curve, q), n.dist_sq);
            EXPECT_EQ(wendle::distance(curve, q), std::sqrt(n.dist_sq));
            const auto [best, runner_up] = curve_oracle::sampled_minima(curve, widen(q), 2000);
            if (runner_up - best < 0.1) continue;
            ++checked;
            EXPECT_LE(curve_oracle::norm(widen(n.point) - widen(q)), best + 1e-5) << "curve " << c << " query " << k;
        }
    }
    EXPECT_GT(checked, 2000);
}

// ---- hand-worked cases --------------------------------------------------------------------------

const Bezier<4> line4{{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}};

TEST(ArcLength, StraightCubic) {
    EXPECT_NEAR(line4.length(), 3.0f, 1e-6f);
    EXPECT_NEAR(line4.arc_length_to(0.5f), 1.5f, 1e-6f);
    EXPECT_NEAR(wendle::t_at_distance(line4, 1.5f), 0.5f, 1e-6f);
    EXPECT_EQ(wendle::t_at_distance(line4, -1.0f), 0.0f);
    EXPECT_NEAR(wendle::t_at_distance(line4, 10.0f), 1.0f, 1e-6f);
    EXPECT_EQ(line4.arc_length_to(2.0f), line4.length());
    EXPECT_EQ(line4.arc_length_to(-0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(line4.arc_length_to(NaN)));
}

TEST(ArcLength, CoincidentPointsHaveNoLength) {
    const Vec3 p{2, -1, 5};
    const Bezier<3> q{{p, p, p}};
    const Spline s{{p, p, p, p}};
    EXPECT_EQ(q.length(), 0.0f);
    EXPECT_EQ(s.length(), 0.0f);
    for (float d : {-1.0f, 0.0f, 0.5f, 100.0f, NaN}) {
        EXPECT_EQ(wendle::t_at_distance(q, d), 0.0f);
        EXPECT_EQ(wendle::t_at_distance(s, d), 0.0f);
    }
}

TEST(ArcLength, SplinePanels) {
    EXPECT_EQ(Spline{}.panels(), 16u);
    EXPECT_EQ(Spline{std::vector<Vec3>(3)}.panels(), 16u);
    EXPECT_EQ(Spline{std::vector<Vec3>(4)}.panels(), 24u);
    EXPECT_EQ(Spline{std::vector<Vec3>(11)}.panels(), 80u);
}

// Through a repeated point the spline slows to rest and turns back on itself: plain Newton steps
// from the proportional guess cycle between the two sides of the stop and end far from the target.
// The answer still measures s.
TEST(ArcLength, InverseThroughARepeatedPoint) {
    const Spline s{{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    const float total = s.length();
    for (int k = 0; k <= 10; ++k) {
        const float d = total * float(k) / 10.0f;
        const float t = wendle::t_at_distance(s, d);
        EXPECT_NEAR(s.arc_length_to(t), d, 1e-5f * total) << k;
        EXPECT_NEAR(curve_oracle::arc_length(s, t), d, length_tol<Spline> * total) << k;
    }
}

const Polyline bent{{{0, 0, 0}, {1, 0, 0}, {1, 10, 0}}};

TEST(PolylineMeasure, ExactArcLength) {
    EXPECT_EQ(bent.length(), 11.0f);
    EXPECT_EQ(bent.arc_length_to(0.75f), 6.0f);
    EXPECT_EQ(bent.arc_length_to(0.5f), 1.0f);
    EXPECT_EQ(wendle::t_at_distance(bent, 1.0f), 0.5f);  // the first segment still qualifies at its end
    EXPECT_EQ(wendle::t_at_distance(bent, 6.0f), 0.75f);
    EXPECT_EQ(wendle::t_at_distance(bent, 20.0f), 1.0f);
    EXPECT_TRUE(wendle::point_at_distance(bent, 6.0f) == (Vec3{1, 5, 0}));
}

struct WalkCase {
    const char *name;
    std::vector<Vec3> points;
    float s;
    float t;
};

const WalkCase walk_cases[] = {
    {"zero_length_last_segment", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 1.0f, 0.5f},
    {"zero_length_last_segment_beyond", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 5.0f, 0.5f},
    {"zero_length_first_segment", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 0.0f, 0.0f},
    {"zero_length_middle_segment", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1.5f, 5.0f / 6.0f},
    {"two_points", {{0, 0, 0}, {0, 4, 0}}, 1.0f, 0.25f},
    {"nan_distance_takes_the_end", {{0, 0, 0}, {1, 0, 0}, {1, 10, 0}}, NaN, 1.0f},
    {"one_point", {{3, 3, 3}}, 2.0f, 0.0f},
    {"no_points", {}, 2.0f, 0.0f},
};

class PolylineWalk : public ::testing::TestWithParam<WalkCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, PolylineWalk, ::testing::ValuesIn(walk_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(PolylineWalk, TAtDistance) {
    const WalkCase &c = GetParam();
    EXPECT_EQ(wendle::t_at_distance(Polyline{c.points}, c.s), c.t);
}

// ---- the running sums against the walk from the start ---------------------------------------------

// The polyline's arc length and its inverse as written: every call walks the segments from the
// start, in single precision.
struct Walk {
    const std::vector<Vec3> &p;

    static float clamp(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }
    float segment(std::size_t k) const {
        const float dx = p[k + 1].x - p[k].x, dy = p[k + 1].y - p[k].y, dz = p[k + 1].z - p[k].z;
        return std::sqrt((dx * dx + dy * dy) + dz * dz);
    }
    float length() const {
        float total = -0.0f;
        for (std::size_t k = 0; k + 1 < p.size(); ++k) total = total + segment(k);
        return total;
    }
    float arc_length_to(float t) const {
        const std::size_t n = p.size();
        if (n < 2) return 0.0f;
        const float m = float(n - 1);
        const float s = clamp(clamp(t, 0.0f, 1.0f) * m, 0.0f, m);
        const std::size_t k = s > 0.0f ? std::size_t(s) : 0;
        const std::size_t i = std::min(k, n - 2);
        float before = 0.0f;
        for (std::size_t j = 0; j < i; ++j) before = before + segment(j);
        return before + (s - float(i)) * segment(i);
    }
    float t_at_distance(float s) const {
        const std::size_t n = p.size();
        if (n < 2) return 0.0f;
        const float target = clamp(s, 0.0f, length());
        float acc = 0.0f;
        std::size_t k = 0;
        for (; k + 2 < n; ++k) {
            if (target <= acc + segment(k)) break;
            acc = acc + segment(k);
        }
        float local = (target - acc) / segment(k);
        if (local < 0.0f) local = 0.0f;
        local = segment(k) > 1.1920929e-7f ? std::fmin(local, 1.0f) : 0.0f;
        return (local + float(k)) / float(n - 1);
    }
};

// Bit for bit, -0 apart from +0; any NaN matches any NaN, since which operand's NaN an operation
// passes on is the compiler's choice (it may swap the factors of a product).
std::uint32_t bits(float f) { return std::isnan(f) ? 0x7FC00000u : std::bit_cast<std::uint32_t>(f); }

// Paths with repeated points, segments at and below the degenerate length, non-finite points and
// coordinates whose squares overflow; distances below 0, at every vertex's walked distance and its
// neighbours, beyond the length, and non-finite.
struct OddPaths {
    std::mt19937 rng{2025};

    float coordinate(float scale) {
        std::uniform_real_distribution<float> u(-scale, scale);
        return u(rng);
    }
    std::vector<Vec3> path() {
        std::uniform_int_distribution<int> pick(0, 99);
        const int n = pick(rng) % 40;
        std::vector<Vec3> p;
        for (int i = 0; i < n; ++i) {
            const int kind = pick(rng);
            Vec3 v{coordinate(5), coordinate(5), coordinate(5)};
            if (kind < 12 && !p.empty()) v = p.back();                                           // zero length
            else if (kind < 18 && !p.empty()) v = p.back() + Vec3{1e-4f * coordinate(1), 0, 0};  // at or near EPSILON
            else if (kind < 20) v.y = std::numeric_limits<float>::quiet_NaN();
            else if (kind < 22) v.x = (kind % 2 ? 1 : -1) * std::numeric_limits<float>::infinity();
            else if (kind < 24) v.z = 3e38f;  // squares overflow
            p.push_back(v);
        }
        return p;
    }
    std::vector<float> distances(const std::vector<Vec3> &p) {
        const Walk w{p};
        std::vector<float> out{-1.0f,
                               -0.0f,
                               0.0f,
                               1e-30f,
                               w.length(),
                               1e30f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
        float acc = 0.0f;
        for (std::size_t k = 0; k + 1 < p.size(); ++k) {
            acc = acc + w.segment(k);
            for (float d : {acc, std::nextafter(acc, -1e30f), std::nextafter(acc, 1e30f)}) out.push_back(d);
            out.push_back(acc * coordinate(1.0f) + acc);
        }
        return out;
    }
};

template <class F>
void expect_walked(const Polyline &line, F &&label) {
    const Walk w{line.points};
    const std::size_t n = line.points.size();
    ASSERT_EQ(bits(line.length()), bits(w.length())) << label();
    OddPaths d;
    for (float s : d.distances(line.points)) {
        ASSERT_EQ(bits(wendle::t_at_distance(line, s)), bits(w.t_at_distance(s))) << label() << " s=" << s;
        const Vec3 got = wendle::point_at_distance(line, s), want = line.point(w.t_at_distance(s));
        for (int c = 0; c < 3; ++c) ASSERT_EQ(bits(got[c]), bits(want[c])) << label() << " s=" << s;
    }
    std::vector<float> ts{-1.0f, 0.0f, 0.3f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    for (std::size_t k = 0; n > 1 && k < n; ++k) ts.push_back(float(k) / float(n - 1));
    for (float t : ts) ASSERT_EQ(bits(line.arc_length_to(t)), bits(w.arc_length_to(t))) << label() << " t=" << t;
}

// The running sums give every answer of the walk bit for bit, on the polyline as built and on every
// polyline made from it (a motion, a trimmed or reversed piece, a state read back), whose sums are
// its own.
TEST(PolylineMeasure, RunningSumsAnswerAsTheWalkBitForBit) {
    OddPaths g;
    for (int c = 0; c < 400 && !HasFailure(); ++c) {
        const Polyline line{g.path()};
        const auto label = [&] { return "path " + std::to_string(c); };
        expect_walked(line, label);
        expect_walked(wendle::translated(line, Vec3{0.5f, -2.0f, 1e3f}), label);
        expect_walked(wendle::scaled(line, -3.0f), label);
        expect_walked(line.subcurve(0.2f, 0.9f), label);
        expect_walked(line.reversed(), label);
        const auto back = wendle::from_state<Polyline>(wendle::to_state(line));
        ASSERT_TRUE(back.has_value());
        expect_walked(*back, label);
        Polyline assigned;
        assigned = line;
        expect_walked(assigned, label);
    }
}

TEST(PolylineMeasure, NanDistanceGivesTheLastPoint) {
    EXPECT_TRUE(wendle::point_at_distance(bent, NaN) == (Vec3{1, 10, 0}));
}

TEST(PolylineMeasure, FewPointsHaveNegativeZeroLength) {
    for (const auto &pts : {std::vector<Vec3>{}, std::vector<Vec3>{{1, 2, 3}}}) {
        const Polyline p{pts};
        EXPECT_EQ(p.length(), 0.0f);
        EXPECT_TRUE(std::signbit(p.length()));
        EXPECT_EQ(p.arc_length_to(0.5f), 0.0f);
        EXPECT_EQ(wendle::t_at_distance(p, 1.0f), 0.0f);
    }
    EXPECT_FALSE(std::signbit(Spline{}.length()));
    EXPECT_FALSE(std::signbit(Polyline{{{0, 0, 0}, {0, 0, 0}}}.length()));
}

// A NaN or cancelling infinite coordinate gives a NaN length; the inverse is then NaN too, by
// the ordinary arithmetic, with nothing asserting on the NaN bound.
TEST(ArcLength, NanLengthGivesNanParameter) {
    const Bezier<4> nan_cubic{{{{0, 0, 0}, {NaN, 0, 0}, {2, 0, 0}, {3, 0, 0}}}};
    const Spline nan_spline{{{0, 0, 0}, {1, NaN, 0}, {2, 0, 0}}};
    EXPECT_TRUE(std::isnan(nan_cubic.length()));
    EXPECT_TRUE(std::isnan(nan_spline.length()));
    for (float s : {-1.0f, 0.0f, 1.0f, NaN}) {
        EXPECT_TRUE(std::isnan(wendle::t_at_distance(nan_cubic, s))) << s;
        EXPECT_TRUE(std::isnan(wendle::t_at_distance(nan_spline, s))) << s;
    }
    const Polyline inf_polyline{{{0, 0, 0}, {INF, 0, 0}, {0, 0, 0}}};
    EXPECT_EQ(inf_polyline.length(), INF);
    const float t = wendle::t_at_distance(inf_polyline, 5.0f);
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f);
}

// ---- nearest points -----------------------------------------------------------------------------

// The sampled search lands within its refinement of the middle, not exactly on it.
TEST(Nearest, StraightCubic) {
    const Vec3 q{1.5f, 2, 0};
    const Nearest n = line4.nearest(q);
    EXPECT_NEAR(n.t, 0.5f, 1e-3f);
    EXPECT_NEAR(n.dist_sq, 4.0f, 4e-6f);
    EXPECT_NEAR(n.point.x, 1.5f, 3e-3f);
    EXPECT_EQ(n.point.y, 0.0f);
    EXPECT_NEAR(wendle::distance(line4, q), 2.0f, 1e-6f);
    // The search's own single-precision answer, step for step.
    EXPECT_EQ(n.t, 0.50016284f);
    EXPECT_EQ(n.dist_sq, 4.0000005f);
}

// Both segments reach the query's distance at (0.5, 0, 0): the first one wins.
TEST(Nearest, PolylineTieGoesToTheEarlierSegment) {
    const Polyline p{{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}};
    const Nearest n = p.nearest({0.5f, 1, 0});
    EXPECT_EQ(n.t, 0.25f);
    EXPECT_TRUE(n.point == (Vec3{0.5f, 0, 0}));
    EXPECT_EQ(n.dist_sq, 1.0f);
}

TEST(Nearest, PolylineIsExact) {
    Rng rng(53);
    for (int c = 0; c < 200; ++c) {
        const Polyline p{rng.points(2 + c % 7, 3.0f)};
        const Vec3 q = rng.point(5.0f);
        double best = INFINITY;
        for (std::size_t k = 0; k + 1 < p.points.size(); ++k) {
            const D3 a = widen(p.points[k]), d = widen(p.points[k + 1]) - a, w = widen(q) - a;
            const double u = std::clamp(linal::dot(d, w) / linal::dot(d, d), 0.0, 1.0);
            best = std::min(best, curve_oracle::norm(w - d * u));
        }
        EXPECT_NEAR(std::sqrt(double(p.nearest(q).dist_sq)), best, 1e-5 * (best + 1));
    }
}

// A zero-length segment is its start point: distance measured, no division by zero.
TEST(Nearest, ZeroLengthSegments) {
    const Polyline p{{{1, 1, 1}, {1, 1, 1}}};
    const Nearest n = p.nearest({1, 1, 3});
    EXPECT_EQ(n.t, 0.0f);
    EXPECT_EQ(n.dist_sq, 4.0f);
    const Vec3 o{0, 0, 0};
    const Vec3 q{0, 0, 2};
    EXPECT_EQ((Bezier<4>{{o, o, o, o}}.nearest(q).dist_sq), 4.0f);
    EXPECT_EQ((Spline{{o, o}}.nearest(q).dist_sq), 4.0f);
}

TEST(Nearest, FewPoints) {
    const Vec3 q{1, 2, 2};
    for (const Nearest n : {Spline{}.nearest(q), Polyline{}.nearest(q)}) {
        EXPECT_EQ(n.t, 0.0f);
        EXPECT_TRUE(n.point == Vec3{});
        EXPECT_EQ(n.dist_sq, INF);
    }
    EXPECT_EQ(wendle::distance(Spline{}, q), INF);
    EXPECT_EQ(wendle::distance_sq(Polyline{}, q), INF);
    const Vec3 p{1, 0, 0};
    for (const Nearest n : {Spline{{p}}.nearest(q), Polyline{{p}}.nearest(q)}) {
        EXPECT_EQ(n.t, 0.0f);
        EXPECT_TRUE(n.point == p);
        EXPECT_EQ(n.dist_sq, 8.0f);
    }
}

// No distance compares smaller than +infinity for a NaN query: the seed answer stays.
TEST(Nearest, NanQuery) {
    const Vec3 q{NaN, 0, 0};
    const Polyline p{{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}};
    const Nearest n = p.nearest(q);
    EXPECT_EQ(n.t, 0.0f);
    EXPECT_TRUE(n.point == (Vec3{1, 0, 0}));
    EXPECT_EQ(n.dist_sq, INF);
    EXPECT_TRUE(std::isnan(line4.nearest(q).dist_sq));
    EXPECT_TRUE(std::isnan(Spline{p.points}.nearest(q).dist_sq));
}

}  // namespace

// Evaluation and trimming of the four curve types: points, derivatives and frame vectors against
// the double-precision oracles (Bernstein sums, the Hermite form of the spline), hand-worked
// cases, and the degenerate and non-finite inputs.
#include <wendle/bezier.hpp>
#include <wendle/curve.hpp>
#include <wendle/polyline.hpp>
#include <wendle/spline.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "wendle_oracle.hpp"

namespace {

using namespace curve_oracle;

// Exactly equal (0 and -0 alike), or both NaN, component by component.
::testing::AssertionResult same(Vec3 got, Vec3 want) {
    // Compares with ==, so 0 and -0 count as equal. Two NaNs also count as equal, since NaN never
    // compares equal to itself.
    for (int i = 0; i < 3; ++i)
        if (!(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))))
            return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") != (" << want.x
                                                 << ", " << want.y << ", " << want.z << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(Vec3 got, D3 want, double tol) {
    // Widens the float result to double and measures its Euclidean distance from the oracle's
    // value.
    const double err = curve_oracle::norm(widen(got) - want);
    if (err <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") vs (" << want.x << ", "
                                         << want.y << ", " << want.z << "): error " << err << " > " << tol;
}

// Returns the largest absolute coordinate over all points, or 0 for an empty list; the tests scale
// their tolerances by it.
float max_abs(const auto &points) {
    float m = 0;
    for (Vec3 p : points) m = std::max({m, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    return m;
}

// ---- the four types against the oracles ---------------------------------------------------------

// Random curves of each type, and how many pieces its parameter range is cut into (the factor
// by which d/du becomes d/dt, for the scale of the tolerances).
template <class C>
struct Make;
template <std::size_t N>
struct Make<Bezier<N>> {
    // A Bezier with N control points has degree N - 1, so each derivative carries that factor.
    static Bezier<N> random(Rng &r) { return r.bezier<N>(4.0f); }
    static double pieces(const Bezier<N> &) { return N - 1; }
};
template <class C>
struct MakeList {
    // Point lists get between 2 and 7 points, since eng() % 6 ranges over 0 to 5, with one piece
    // per gap between neighbouring points.
    static C random(Rng &r) { return {r.points(2 + r.eng() % 6, 4.0f)}; }
    static double pieces(const C &c) { return c.points.size() - 1; }
};
template <>
struct Make<Spline> : MakeList<Spline> {};
template <>
struct Make<Polyline> : MakeList<Polyline> {};

template <class C>
class AnyCurve : public ::testing::Test {};
// CurveTypes comes from the oracle header and lists the curve types each AnyCurve test runs on.
TYPED_TEST_SUITE(AnyCurve, CurveTypes);

// Parameters inside and outside the domain: Bezier curves extrapolate, the point lists hold their
// ends, and both oracles say so in their own way.
const float params[] = {-0.5f, -0.01f, 0.0f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.618f, 0.75f, 0.99f, 1.0f, 1.2f, 1.5f};

// Runs 200 random curves per type at every parameter in params, with a fixed seed so any failure
// repeats.
TYPED_TEST(AnyCurve, PointAndDerivativesMatchTheOracle) {
    Rng rng(7);
    for (int c = 0; c < 200; ++c) {
        const TypeParam curve = Make<TypeParam>::random(rng);
        const double m = Make<TypeParam>::pieces(curve);
        for (float t : params) {
            // Rounding grows with the reach of the extrapolated polynomial and with each d/dt.
            const double scale = max_abs(curve.points) * std::pow(1 + 2 * std::fabs(double(t) - 0.5), 3) * 4e-6;
            const curve_oracle::Jet want = curve_oracle::jet(curve, t);
            EXPECT_TRUE(near(curve.point(t), want.p, scale)) << "point at " << t;
            // Velocity is allowed m * 4 times the point tolerance and acceleration m^2 * 16 times.
            // A four-point Bezier (m = 3) therefore gets 12 and 144 times.
            EXPECT_TRUE(near(curve.velocity(t), want.v, scale * m * 4)) << "velocity at " << t;
            EXPECT_TRUE(near(curve.acceleration(t), want.a, scale * m * m * 16)) << "acceleration at " << t;
        }
    }
}

// Checks tangent, normal, binormal and curvature against directions built from the oracle's
// double-precision velocity and acceleration.
TYPED_TEST(AnyCurve, FrameMatchesTheOracle) {
    Rng rng(11);
    int checked = 0;
    for (int c = 0; c < 200; ++c) {
        const TypeParam curve = Make<TypeParam>::random(rng);
        for (float t : params) {
            const curve_oracle::Jet j = curve_oracle::jet(curve, t);
            const double speed = curve_oracle::norm(j.v);
            // Directions are only well defined away from rest.
            if (speed < 0.5) continue;
            ++checked;
            // The tangent is the velocity, normalised.
            const D3 tan = j.v / speed;
            EXPECT_TRUE(near(wendle::tangent(curve, t), tan, 2e-5)) << t;
            if (curve.acceleration(t) == Vec3{}) {
                // No acceleration at all (a polyline): no normal, no bend.
                EXPECT_TRUE(same(wendle::normal(curve, t), {}));
                EXPECT_TRUE(same(wendle::binormal(curve, t), {}));
                EXPECT_EQ(wendle::curvature(curve, t), 0.0f);
                continue;
            }
            // The normal's direction is the part of the acceleration perpendicular to the tangent,
            // found by subtracting the acceleration's projection onto the tangent.
            const D3 perp = j.a - tan * linal::dot(j.a, tan);
            const double bend = curve_oracle::norm(perp);
            // On a (nearly) straight stretch the normal is the direction of rounding noise.
            if (bend < 0.5) continue;
            const D3 nrm = perp / bend;
            EXPECT_TRUE(near(wendle::normal(curve, t), nrm, 1e-4)) << t;
            EXPECT_TRUE(near(wendle::binormal(curve, t), linal::cross(tan, nrm), 1e-4)) << t;
            // Curvature is |v x a| / |v|^3, checked with a tolerance of 1e-4 relative to its size
            // plus 1e-4 absolute.
            const double kappa = curve_oracle::norm(linal::cross(j.v, j.a)) / (speed * speed * speed);
            EXPECT_NEAR(wendle::curvature(curve, t), kappa, 1e-4 * (kappa + 1)) << t;
        }
    }
    // Guards against the skips above: of the 2600 parameter samples per type, more than 1000 must
    // actually be checked.
    EXPECT_GT(checked, 1000);
}

// The provided operations must give exactly what point gives at the clamped parameter.
TYPED_TEST(AnyCurve, ProvidedOperationsEvaluateThroughPoint) {
    Rng rng(3);
    // One random curve is enough here, since every check is exact agreement with point.
    const TypeParam curve = Make<TypeParam>::random(rng);
    const auto [start, end] = wendle::endpoints(curve);
    EXPECT_TRUE(same(start, curve.point(0.0f)));
    EXPECT_TRUE(same(end, curve.point(1.0f)));
    // point_clamped clamps to [0, 1] but lets NaN through to point, and same accepts the NaN
    // result.
    EXPECT_TRUE(same(wendle::point_clamped(curve, 2.0f), curve.point(1.0f)));
    EXPECT_TRUE(same(wendle::point_clamped(curve, -3.0f), curve.point(0.0f)));
    EXPECT_TRUE(same(wendle::point_clamped(curve, 0.3f), curve.point(0.3f)));
    EXPECT_TRUE(same(wendle::point_clamped(curve, NaN), curve.point(NaN)));
    // Every type reports the domain [0, 1].
    const wendle::Interval d = wendle::domain(curve);
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_EQ(d.max, 1.0f);
}

// Every curve starts at its first stored point and ends (up to rounding) at its last.
TYPED_TEST(AnyCurve, EndsAreTheStoredEnds) {
    Rng rng(5);
    for (int c = 0; c < 50; ++c) {
        const TypeParam curve = Make<TypeParam>::random(rng);
        // The start must match exactly; the end need only match within rounding, scaled by the
        // largest coordinate.
        EXPECT_TRUE(same(curve.point(0.0f), curve.points.front()));
        EXPECT_TRUE(near(curve.point(1.0f), widen(curve.points.back()), max_abs(curve.points) * 4e-6));
    }
}

// ---- trimming -----------------------------------------------------------------------------------

TYPED_TEST(AnyCurve, SubcurveIgnoresTheOrderOfItsBounds) {
    Rng rng(13);
    for (int c = 0; c < 50; ++c) {
        const TypeParam curve = Make<TypeParam>::random(rng);
        // Exact equality of every point shows that the bounds are ordered before any arithmetic
        // touches them.
        const auto forward = curve.subcurve(0.25f, 0.75f).points;
        const auto backward = curve.subcurve(0.75f, 0.25f).points;
        ASSERT_EQ(forward.size(), backward.size());
        for (std::size_t k = 0; k < forward.size(); ++k) EXPECT_TRUE(same(forward[k], backward[k]));
    }
}

// The piece between equal parameters is that one point, repeated.
TYPED_TEST(AnyCurve, SubcurveOfOneParameterIsOnePoint) {
    Rng rng(17);
    const TypeParam curve = Make<TypeParam>::random(rng);
    const auto sub = curve.subcurve(0.3f, 0.3f).points;
    // A piece of zero length still has at least two points, each exactly point(0.3).
    EXPECT_GE(sub.size(), 2u);
    for (Vec3 p : sub) EXPECT_TRUE(same(p, curve.point(0.3f)));
    // truncate_start beyond the domain acts at 1, leaving only the end point.
    for (Vec3 p : wendle::truncate_start(curve, 1.5f).points) EXPECT_TRUE(same(p, curve.point(1.0f)));
}

TYPED_TEST(AnyCurve, DerivedTrimsAreSubcurves) {
    Rng rng(19);
    const TypeParam curve = Make<TypeParam>::random(rng);
    // Trims must agree exactly, in point count and in every point.
    const auto check = [](const TypeParam &got, const TypeParam &want) {
        ASSERT_EQ(got.points.size(), want.points.size());
        for (std::size_t k = 0; k < got.points.size(); ++k) EXPECT_TRUE(same(got.points[k], want.points[k]));
    };
    const auto [left, right] = wendle::split_at(curve, 0.4f);
    check(left, curve.subcurve(0.0f, 0.4f));
    check(right, curve.subcurve(0.4f, 1.0f));
    check(wendle::truncate_start(curve, 0.6f), curve.subcurve(0.6f, 1.0f));
    check(wendle::truncate_end(curve, 0.6f), curve.subcurve(0.0f, 0.6f));
    // Parameters beyond the domain act as its ends: the whole curve comes back.
    const auto all = curve.subcurve(-1.0f, 2.0f);
    // Only types with a split member, the Bezier curves, must return the whole curve unchanged. A
    // point list need only start at point(0) and end at point(1), and for a spline point(1) may
    // differ from its stored last point by rounding.
    if constexpr (requires { curve.split(0.5f); }) check(all, curve);
    EXPECT_TRUE(same(all.points.front(), curve.point(0.0f)));
    EXPECT_TRUE(same(all.points.back(), curve.point(1.0f)));
}

TYPED_TEST(AnyCurve, ReversedRunsBackwards) {
    Rng rng(23);
    for (int c = 0; c < 50; ++c) {
        const TypeParam curve = Make<TypeParam>::random(rng);
        const TypeParam back = curve.reversed();
        // reversed maps t to 1 - t; this is checked at both ends and at three points inside.
        for (float t : {0.0f, 0.125f, 0.5f, 0.875f, 1.0f})
            EXPECT_TRUE(near(back.point(t), widen(curve.point(1.0f - t)), max_abs(curve.points) * 4e-6)) << t;
    }
}

// A Bezier piece is the same polynomial on the sub-range, reparametrised.
template <class C>
class BezierCurve : public ::testing::Test {};
using BezierTypes = ::testing::Types<Bezier<3>, Bezier<4>>;
TYPED_TEST_SUITE(BezierCurve, BezierTypes);

TYPED_TEST(BezierCurve, SplitHalvesTraceTheCurve) {
    Rng rng(29);
    for (int c = 0; c < 100; ++c) {
        const TypeParam curve = Make<TypeParam>::random(rng);
        const float tol = max_abs(curve.points) * 2e-5f;
        // The split points include some outside the domain. split does not clamp, so t = 1.5 gives
        // a left piece that runs out to point(1.5).
        for (float t : {0.3f, 0.5f, 1.5f, -0.25f}) {
            const auto [left, right] = curve.split(t);
            EXPECT_TRUE(same(left.points.back(), curve.point(t)));
            EXPECT_TRUE(same(right.points.front(), curve.point(t)));
            for (double s : {0.0, 0.2, 0.7, 1.0}) {
                // The left piece maps s to s * t and the right piece to t + s * (1 - t). For t =
                // 1.5 the right piece runs from 1.5 back to 1.0.
                EXPECT_TRUE(near(left.point(float(s)), curve_oracle::jet(curve, s * t).p, tol));
                EXPECT_TRUE(near(right.point(float(s)), curve_oracle::jet(curve, t + s * (1 - t)).p, tol));
            }
        }
        // Unlike split, subcurve orders its bounds and clamps them into [0, 1]: (0.5, 7) becomes
        // [0.5, 1] and (-1, 0.5) becomes [0, 0.5].
        for (auto [t0, t1] : {std::pair{0.2f, 0.9f}, {0.9f, 0.2f}, {-1.0f, 0.5f}, {0.5f, 7.0f}}) {
            const TypeParam sub = curve.subcurve(t0, t1);
            const double lo = std::clamp(double(std::min(t0, t1)), 0.0, 1.0);
            const double hi = std::clamp(double(std::max(t0, t1)), 0.0, 1.0);
            for (double s : {0.0, 0.3, 1.0})
                EXPECT_TRUE(near(sub.point(float(s)), curve_oracle::jet(curve, lo + s * (hi - lo)).p, tol));
        }
    }
}

// ---- hand-worked cases --------------------------------------------------------------------------

const Bezier<3> line3{{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};
// Evenly spaced collinear control points make these straight lines at uniform speed: line3 is x =
// 2t and line4 is x = 3t, and the hand-worked values below follow from that.
const Bezier<4> line4{{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}};

TEST(Bezier, ExtrapolatesOutsideTheDomain) {
    // point(2) extrapolates to 2 * 2 = 4, while point_clamped stops at the end, 2.
    EXPECT_TRUE(same(line3.point(2.0f), {4, 0, 0}));
    EXPECT_TRUE(same(wendle::point_clamped(line3, 2.0f), {2, 0, 0}));
    EXPECT_TRUE(same(line4.point(0.1f), {0.3f, 0, 0}));  // 0.30000001192092896, not 0.3
    // The left half of a split ends at point(0.5) = 3 * 0.5 = 1.5.
    EXPECT_TRUE(same(line4.split(0.5f).first.points[3], {1.5f, 0, 0}));
}

TEST(Bezier, QuadraticAccelerationIsConstant) {
    const Bezier<3> q{{{{1, 2, 3}, {-4, 0.5f, 2}, {3, -1, 7}}}};
    // Worked out: p0 - 2*p1 + p2 = (1 + 8 + 3, 2 - 1 - 1, 3 - 4 + 7) = (12, 0, 6), which doubles
    // to (24, 0, 12).
    const Vec3 a = q.acceleration(0.0f);
    EXPECT_TRUE(same(a, {24, 0, 12}));  // 2*(p0 - 2*p1 + p2)
    // A quadratic's acceleration does not depend on t, so even a NaN parameter gives the same
    // vector.
    for (float t : {-3.0f, 0.3f, 1.0f, 9.0f, NaN}) EXPECT_TRUE(same(q.acceleration(t), a)) << t;
}

// Straight curves have no normal and no bend; a curve starting at rest has no tangent there, but
// its normal is the normalised acceleration.
TEST(Bezier, FrameOfStraightAndResting) {
    // Collinear curves have zero curvature and no normal at every parameter, including one outside
    // the domain.
    for (float t : {0.0f, 0.4f, 1.0f, 2.0f}) {
        EXPECT_TRUE(same(wendle::normal(line3, t), {}));
        EXPECT_TRUE(same(wendle::binormal(line3, t), {}));
        EXPECT_EQ(wendle::curvature(line3, t), 0.0f);
        EXPECT_TRUE(same(wendle::normal(line4, t), {}));
        EXPECT_EQ(wendle::curvature(line4, t), 0.0f);
    }
    const Bezier<3> resting{{{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}}};
    // At t = 0, resting has velocity 2*(p1 - p0) = 0, so it has no tangent and zero curvature. Its
    // acceleration 2*(p0 - 2*p1 + p2) = (2, 0, 0) normalises to (1, 0, 0).
    EXPECT_TRUE(same(wendle::tangent(resting, 0.0f), {}));
    EXPECT_TRUE(same(wendle::normal(resting, 0.0f), {1, 0, 0}));
    EXPECT_EQ(wendle::curvature(resting, 0.0f), 0.0f);
}

template <class C>
void expect_point_like(const C &c) {
    // A curve that never moves has zero for every frame quantity.
    for (float t : {0.0f, 0.5f, 1.0f}) {
        EXPECT_TRUE(same(wendle::tangent(c, t), {}));
        EXPECT_TRUE(same(wendle::normal(c, t), {}));
        EXPECT_TRUE(same(wendle::binormal(c, t), {}));
        EXPECT_EQ(wendle::curvature(c, t), 0.0f);
    }
}

TEST(Degenerate, CoincidentPointsHaveNoFrame) {
    // The same point repeated gives each type a curve of zero length.
    const Vec3 p{1.5f, -2, 3};
    expect_point_like(Bezier<3>{{p, p, p}});
    expect_point_like(Bezier<4>{{p, p, p, p}});
    expect_point_like(Spline{{p, p, p}});
    expect_point_like(Polyline{{p, p}});
}

TEST(Bezier, SplitAndSubcurveCases) {
    // split at 1.5 extrapolates: the left piece ends at point(1.5) = 4.5, and the right piece ends
    // at the stored end, 3.
    const auto [l, r] = line4.split(1.5f);
    EXPECT_TRUE(same(l.points[3], {4.5f, 0, 0}));
    EXPECT_TRUE(same(r.points[3], {3, 0, 0}));
    // split_at clamps 1.5 to 1, so the first piece is the whole curve and the second collapses to
    // point(1) = (3, 0, 0), four times over.
    const auto [whole, end] = wendle::split_at(line4, 1.5f);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(same(whole.points[k], line4.points[k]));
        EXPECT_TRUE(same(end.points[k], {3, 0, 0}));
    }
    const Bezier<4> rev = line4.reversed();
    // reversed reverses the order of the control points.
    EXPECT_TRUE(same(rev.points[0], {3, 0, 0}));
    EXPECT_TRUE(same(rev.points[3], {0, 0, 0}));
    // lo within EPSILON of 1: nothing is left but point(lo).
    for (Vec3 p : line4.subcurve(1.0f - 5e-8f, 1.0f).points) EXPECT_TRUE(same(p, line4.point(1.0f - 5e-8f)));
    // A NaN bound yields to the other one.
    for (Vec3 p : line4.subcurve(NaN, 0.5f).points) EXPECT_TRUE(same(p, {1.5f, 0, 0}));
}

// Non-finite control points are kept and flow through the arithmetic; the end points are
// evaluated, so an infinite neighbour makes the start NaN (0 * inf).
TEST(Bezier, NonFiniteControlPoints) {
    const Bezier<3> b{{{{0, 0, 0}, {INF, 0, 0}, {1, 0, 0}}}};
    EXPECT_EQ(b.points[1].x, INF);
    EXPECT_TRUE(std::isnan(wendle::endpoints(b).first.x));
    // A NaN parameter carries through to both the point and the velocity.
    EXPECT_TRUE(std::isnan(line4.point(NaN).x));
    EXPECT_TRUE(std::isnan(line4.velocity(NaN).x));
}

TEST(PointLists, EmptyAndSinglePoint) {
    const Vec3 p{1, 2, 3};
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 7.0f, NaN}) {
        // An empty list evaluates to the zero vector and a single point to itself, for any t
        // including NaN; neither has a nonzero derivative.
        EXPECT_TRUE(same(Spline{}.point(t), {}));
        EXPECT_TRUE(same(Polyline{}.point(t), {}));
        EXPECT_TRUE(same(Spline{{p}}.point(t), p));
        EXPECT_TRUE(same(Polyline{{p}}.point(t), p));
        for (const auto &pts : {std::vector<Vec3>{}, std::vector<Vec3>{p}}) {
            EXPECT_TRUE(same(Spline{pts}.velocity(t), {}));
            EXPECT_TRUE(same(Spline{pts}.acceleration(t), {}));
            EXPECT_TRUE(same(Polyline{pts}.velocity(t), {}));
        }
    }
    EXPECT_TRUE(Spline{}.subcurve(0.2f, 0.5f).points.empty());
    EXPECT_TRUE(Polyline{}.reversed().points.empty());
    // A single point trims to that one point, not to the usual two ends plus the kept points.
    const auto one = Polyline{{p}}.subcurve(0.2f, 0.5f).points;
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(same(one[0], p));
}

TEST(Spline, HoldsItsEnds) {
    const Spline s{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    // Three points make two segments of parameter 0.5 each, so t = 0.5 is exactly the middle
    // point.
    EXPECT_TRUE(same(s.point(0.5f), {1, 0, 0}));
    EXPECT_TRUE(same(s.point(-1.0f), {0, 0, 0}));
    EXPECT_TRUE(same(s.point(2.0f), {2, 0, 0}));
    // Outside the domain, infinite parameters included, the spline holds its end points; only NaN
    // carries through.
    EXPECT_TRUE(same(s.point(-INF), {0, 0, 0}));
    EXPECT_TRUE(same(s.point(INF), {2, 0, 0}));
    EXPECT_TRUE(std::isnan(s.point(NaN).x));
}

// Every stored point is passed through at its own parameter.
TEST(Spline, PassesThroughItsPoints) {
    Rng rng(31);
    const Spline s{rng.points(9, 5.0f)};
    // The nine points sit at t = k/8 for k = 0 to 8, and the curve passes through each one within
    // rounding.
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_TRUE(near(s.point(float(k) / 8.0f), widen(s.points[k]), 5e-6 * max_abs(s.points))) << k;
}

TEST(Polyline, EqualSharesOfTheParameter) {
    const Polyline p{{{0, 0, 0}, {1, 0, 0}, {1, 10, 0}}};
    // Each of the two segments gets half the parameter whatever its length, so t = 0.5 is the
    // corner point.
    EXPECT_TRUE(same(p.point(0.5f), {1, 0, 0}));
    // Velocity is the segment vector times the segment count: (1, 0, 0) * 2 and (0, 10, 0) * 2. At
    // t = 1 and beyond, the last segment is used.
    EXPECT_TRUE(same(p.velocity(0.25f), {2, 0, 0}));
    EXPECT_TRUE(same(p.velocity(1.0f), {0, 20, 0}));
    EXPECT_TRUE(same(p.velocity(5.0f), {0, 20, 0}));
    EXPECT_TRUE(std::isnan(p.point(NaN).x));
    for (float t : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
        // Straight segments have zero acceleration, and so no normal, no binormal and no
        // curvature.
        EXPECT_TRUE(same(p.acceleration(t), {}));
        EXPECT_TRUE(same(wendle::normal(p, t), {}));
        EXPECT_TRUE(same(wendle::binormal(p, t), {}));
        EXPECT_EQ(wendle::curvature(p, t), 0.0f);
    }
}

// One trim case: the bounds passed to subcurve, and the indices of the stored points expected
// strictly between them.
struct TrimCase {
    const char *name;
    float t0, t1;
    std::vector<int> kept;  // stored points kept between point(lo) and point(hi)
};

// Four points at t = 0, 1/3, 2/3, 1.
const TrimCase trim_cases[] = {
    {"interior", 0.2f, 0.9f, {1, 2}},
    {"reversed", 0.9f, 0.2f, {1, 2}},
    {"from_a_stored_point", 1.0f / 3.0f, 1.0f, {2}},
    {"whole", 0.0f, 1.0f, {1, 2}},
    {"inside_one_segment", 0.4f, 0.6f, {}},
    {"one_parameter", 0.5f, 0.5f, {}},
    {"beyond_both_ends", -3.0f, 4.0f, {1, 2}},
};

class PointListTrim : public ::testing::TestWithParam<TrimCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, PointListTrim, ::testing::ValuesIn(trim_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(PointListTrim, KeepsTheStoredPointsStrictlyInside) {
    const TrimCase &c = GetParam();
    const std::vector<Vec3> pts{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {4, 2, 1}};
    // lo and hi mirror subcurve's ordering and clamping. For example, (0.9, 0.2) gives lo 0.2 and
    // hi 0.9, keeping points 1 and 2, which sit at 1/3 and 2/3. A bound exactly on 1/3 keeps only
    // point 2, and points 0 and 3 are never kept, since they lie at or beyond the bounds.
    const float lo = std::clamp(std::min(c.t0, c.t1), 0.0f, 1.0f), hi = std::clamp(std::max(c.t0, c.t1), 0.0f, 1.0f);
    const auto check = [&](const auto &curve) {
        const auto sub = curve.subcurve(c.t0, c.t1).points;
        // The piece is point(lo), then the kept stored points, then point(hi): two more points
        // than kept, even when the bounds coincide.
        ASSERT_EQ(sub.size(), c.kept.size() + 2);
        EXPECT_TRUE(same(sub.front(), curve.point(lo)));
        for (std::size_t k = 0; k < c.kept.size(); ++k) EXPECT_TRUE(same(sub[k + 1], pts[c.kept[k]]));
        EXPECT_TRUE(same(sub.back(), curve.point(hi)));
    };
    // Both point-list types must trim the same way.
    check(Polyline{pts});
    check(Spline{pts});
}

TEST(Polyline, TwoPointSubcurve) {
    const Polyline p{{{0, 0, 0}, {4, 0, 0}}};
    // Two points form one segment, so 0.25 and 0.75 map to x = 1 and x = 3, with nothing kept
    // between them.
    const auto sub = p.subcurve(0.25f, 0.75f).points;
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_TRUE(same(sub[0], {1, 0, 0}));
    EXPECT_TRUE(same(sub[1], {3, 0, 0}));
}

// Far-out and non-finite parameters find a segment without leaving the point list.
TEST(PointLists, SegmentOfAnyParameter) {
    // to_index truncates and saturates: NaN and negatives give 0, 2.9 gives 2, and infinity gives
    // the largest size_t.
    EXPECT_EQ(wendle::util::to_index(NaN), 0u);
    EXPECT_EQ(wendle::util::to_index(-5.0f), 0u);
    EXPECT_EQ(wendle::util::to_index(2.9f), 2u);
    EXPECT_EQ(wendle::util::to_index(INF), std::numeric_limits<std::size_t>::max());
    for (float t : {NaN, INF, -INF, 1e30f, -1e30f, 1.0f, 0.99999994f}) {
        // Five points make four segments, so the index stays at most 3, and for any non-NaN t the
        // local parameter stays within [0, 1].
        const auto [i, u] = wendle::util::segment_at(5, t);
        EXPECT_LE(i, 3u) << t;
        if (!std::isnan(t)) {
            EXPECT_TRUE(u >= 0.0f && u <= 1.0f) << t;
        }
    }
    // t = 1 lands at the end of the last segment, i = 3 with u = 1, not at the start of a fifth
    // segment.
    EXPECT_EQ(wendle::util::segment_at(5, 1.0f).i, 3u);
    EXPECT_EQ(wendle::util::segment_at(5, 1.0f).u, 1.0f);
}

}  // namespace

// The squared-distance helpers: random pieces against an independent double-precision minimisation,
// and the degenerate and touching cases.
#include <gtest/gtest.h>

#include <cmath>

#include <brisel/collide/distance.hpp>

#include "brisel_collide_gen.hpp"

using namespace brisel;
using oracle::D3;

namespace {

// min over s in [lo, hi] of the distance from a + s*u to the segment q + t*v, t in [0, 1]: a
// convex function of s, minimised by golden-section search (no closed-form closest points).
double piece_segment_dist(D3 a, D3 u, double lo, double hi, D3 q, D3 v) {
    const auto f = [&](double s) { return oracle::point_segment_dist(a + u * s, q, q + v); };
    // Infinite ranges are cut where the piece is surely farther than its nearest finite point.
    const double span = 1e4;
    lo = std::max(lo, -span);
    hi = std::min(hi, span);
    return oracle::convex_min(f, lo, hi, 200);
}

TEST(SegmentDistance, RandomSegmentsAgreeWithMinimisation) {
    gen::Rng rng(11);
    for (int i = 0; i < 20000; ++i) {
        const Vec3 p1 = gen::narrow(rng.point(2)), d1 = gen::narrow(rng.point(2));
        const Vec3 p2 = gen::narrow(rng.point(2)), d2 = gen::narrow(rng.point(2));
        const double want =
            piece_segment_dist(oracle::widen(p1), oracle::widen(d1), 0, 1, oracle::widen(p2), oracle::widen(d2));
        const double got = std::sqrt(double(segment_segment_dist_sq(p1, d1, p2, d2)));
        // Near-parallel segments start from s = 0 and may end a little off the minimum.
        ASSERT_NEAR(got, want, 2e-3) << i;
        ASSERT_GE(got, want - 1e-4) << i;
    }
}

TEST(SegmentDistance, PiecesOfEveryRangeAgreeWithMinimisation) {
    gen::Rng rng(12);
    const float inf = INF_F32;
    const std::array<std::array<float, 2>, 3> ranges{{{-inf, inf}, {0.0f, inf}, {0.0f, 1.0f}}};
    for (int i = 0; i < 20000; ++i) {
        const auto [lo, hi] = ranges[i % 3];
        const Vec3 p = gen::narrow(rng.point(2)), u = gen::narrow(rng.point(2));
        const Vec3 q = gen::narrow(rng.point(2)), v = gen::narrow(rng.point(2));
        const double want =
            piece_segment_dist(oracle::widen(p), oracle::widen(u), lo, hi, oracle::widen(q), oracle::widen(v));
        const double got = std::sqrt(double(clamped_line_segment_dist_sq(p, u, q, v, lo, hi)));
        ASSERT_NEAR(got, want, 2e-3) << i;
        ASSERT_GE(got, want - 1e-4) << i;
    }
}

TEST(SegmentDistance, DegenerateSegmentsMeasureTheirStartPoints) {
    const Vec3 tiny{1e-4f, 0, 0};  // squared length 1e-8, below the threshold
    EXPECT_EQ(segment_segment_dist_sq({0, 0, 0}, tiny, {3, 4, 0}, {0, 0, 0}), 25.0f);
    // A point against a segment: the clamped projection.
    EXPECT_EQ(segment_segment_dist_sq({0, 2, 0}, {0, 0, 0}, {-1, 0, 0}, {4, 0, 0}), 4.0f);
    EXPECT_EQ(segment_segment_dist_sq({-1, 0, 0}, {4, 0, 0}, {5, 0, 0}, {0, 0, 0}), 4.0f);
}

TEST(SegmentDistance, ParallelSegmentsStartFromTheFirstEnd) {
    // Collinear and overlapping.
    EXPECT_EQ(segment_segment_dist_sq({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0.0f);
    // Side by side: the true gap.
    EXPECT_EQ(segment_segment_dist_sq({0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {2, 0, 0}), 9.0f);
    // Parallel, apart along the axis: the gap between the near ends.
    EXPECT_EQ(segment_segment_dist_sq({0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {1, 0, 0}), 5.0f);
}

TEST(SegmentDistance, CrossingSegmentsAreAtZero) {
    EXPECT_EQ(segment_segment_dist_sq({-1, 0, 0}, {2, 0, 0}, {0, -1, 0}, {0, 2, 0}), 0.0f);
    // t comes out exactly 1: s stays as computed (the crossing at the second segment's end).
    EXPECT_EQ(segment_segment_dist_sq({-1, 0, 0}, {2, 0, 0}, {0, -2, 0}, {0, 2, 0}), 0.0f);
}

TEST(ClampedLineSegment, RayBehindItsOriginMeasuresFromTheOrigin) {
    // The segment lies behind the ray: s stays 0.
    EXPECT_EQ(clamped_line_segment_dist_sq({0, 0, 0}, {1, 0, 0}, {-3, -1, 0}, {0, 2, 0}, 0.0f, INF_F32), 9.0f);
    // The line reaches it.
    EXPECT_EQ(clamped_line_segment_dist_sq({0, 0, 0}, {1, 0, 0}, {-3, -1, 0}, {0, 2, 0}, -INF_F32, INF_F32), 0.0f);
    // A degenerate direction is the single point p, whatever the range.
    EXPECT_EQ(clamped_line_segment_dist_sq({0, 2, 0}, {0, 0, 0}, {-1, 0, 0}, {2, 0, 0}, -INF_F32, INF_F32), 4.0f);
}

TEST(ClampedLineSegment, NanPassesThroughTheClamp) {
    const float nan = std::nanf("");
    EXPECT_TRUE(
        std::isnan(clamped_line_segment_dist_sq({nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, -INF_F32, INF_F32)));
}

Cuboid rotated_box() {
    const float s = std::sqrt(0.5f);
    return Cuboid::from_axes({1, 2, 3}, {Vec3{s, s, 0}, Vec3{-s, s, 0}, Vec3{0, 0, 1}}, {1, 2, 3});
}

TEST(PointBox, SurfaceAndInsideAreAtZero) {
    const Cuboid box = Cuboid::from_axes({1, 2, 3}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 2, 3});
    EXPECT_EQ(point_dist_sq(box, {2, 2, 3}), 0.0f);  // face
    EXPECT_EQ(point_dist_sq(box, {2, 4, 3}), 0.0f);  // edge
    EXPECT_EQ(point_dist_sq(box, {0, 0, 0}), 0.0f);  // corner
    EXPECT_EQ(point_dist_sq(box, {1, 2, 3}), 0.0f);  // centre
    EXPECT_EQ(point_dist_sq(box, {5, 2, 3}), 9.0f);  // beyond one face only
    EXPECT_EQ(point_dist_sq(box, {5, 7, 3}), 18.0f);
}

TEST(PointBox, AxisAlignedFlagIgnoresTheStoredAxes) {
    Cuboid box = rotated_box();
    box.axis_aligned = true;
    EXPECT_EQ(point_dist_sq(box, {5, 2, 3}), 9.0f);
}

TEST(PointBox, RandomPointsAgreeWithTheBoxDistance) {
    gen::Gen g(13);
    for (int i = 0; i < 20000; ++i) {
        const Cuboid box = g.cuboid();
        const Vec3 p = gen::narrow(g.rng.point(3));
        const double want = std::max(0.0, oracle::sdf(oracle::of(box), oracle::widen(p)));
        ASSERT_NEAR(std::sqrt(double(point_dist_sq(box, p))), want, 1e-5) << i;
    }
}

}  // namespace

// The point index against a scan of every point with the same comparison (its answers must be the
// scan's, bit for bit), and against distances in double precision away from ties.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "brisel/point_index.hpp"

using brisel::Isa;
using brisel::Point3;
using brisel::PointIndex;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A scan of every point with the comparison the index promises to make.
bool scan(const std::vector<Point3> &pts, const Point3 &c, float R2) {
    for (const Point3 &p : pts) {
        const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        if (R2 >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

// The nearest distance in double precision.
double nearest(const std::vector<Point3> &pts, const Point3 &c) {
    double best = inf;
    for (const Point3 &p : pts) {
        const double dx = double(p[0]) - c[0], dy = double(p[1]) - c[1], dz = double(p[2]) - c[2];
        best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return best;
}

struct Lanes {
    std::vector<float> x, y, z;
    explicit Lanes(const std::vector<Point3> &pts) {
        for (const Point3 &p : pts) x.push_back(p[0]), y.push_back(p[1]), z.push_back(p[2]);
    }
};

PointIndex index_of(const std::vector<Point3> &pts) {
    const Lanes l(pts);
    return PointIndex(l.x.data(), l.y.data(), l.z.data(), pts.size());
}

enum class Shape { Uniform, Surfaces, Clustered, Copies, Grid, Line };

// Clouds the index must split well and badly: volumes, the walls and floor of a room (one
// coordinate shared by every point of a wall), tight clusters far apart, copies of one point,
// a grid (ties on every axis), points on a line.
std::vector<Point3> cloud(Shape shape, std::size_t n, std::mt19937 &rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::normal_distribution<float> g(0.0f, 0.01f);
    std::vector<Point3> pts;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = u(rng), b = u(rng);
        switch (shape) {
        case Shape::Uniform: pts.push_back({2 * a - 1, 2 * b - 1, 2 * u(rng) - 1}); break;
        case Shape::Surfaces:
            switch (i % 4) {
            case 0: pts.push_back({5 * a, 5 * b, 0.0f}); break;
            case 1: pts.push_back({0.0f, 5 * a, 3 * b}); break;
            case 2: pts.push_back({5 * a, 5.0f, 3 * b}); break;
            default: pts.push_back({1.9f + 1.2f * a, 2.1f + 0.8f * b, 0.75f}); break;
            }
            break;
        case Shape::Clustered: {
            const float cx = float(i % 5) * 40.0f;
            pts.push_back({cx + g(rng), g(rng), -cx + g(rng)});
            break;
        }
        case Shape::Copies: pts.push_back({0.5f, -0.25f, 0.125f}); break;
        case Shape::Grid: pts.push_back({float(i % 7) * 0.25f, float(i / 7 % 7) * 0.25f, float(i / 49) * 0.25f}); break;
        case Shape::Line: pts.push_back({a, 2 * a, -a}); break;
        }
    }
    return pts;
}

struct Case {
    Shape shape;
    std::size_t n;
    float spread;  // how far queries fall around the points
};

class PointIndexCases : public ::testing::TestWithParam<Case> {};

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    static const char *names[] = {"Uniform", "Surfaces", "Clustered", "Copies", "Grid", "Line"};
    return names[static_cast<int>(info.param.shape)] + std::to_string(info.param.n);
}

// Every answer is the scan's, on every kernel, for centres near points and far from them, radii
// from zero to beyond the cloud, and exact touches; and agrees with double precision away from
// ties.
TEST_P(PointIndexCases, AnswersAsTheScanOnEveryKernel) {
    const Case cs = GetParam();
    std::mt19937 rng(7 + static_cast<unsigned>(cs.n) + 100 * static_cast<unsigned>(cs.shape));
    const auto pts = cloud(cs.shape, cs.n, rng);
    const PointIndex ix = index_of(pts);
    EXPECT_EQ(ix.size(), pts.size());
    std::uniform_real_distribution<float> u(-cs.spread, cs.spread), ur(0.0f, 0.2f);
    int hits = 0, total = 0;
    for (int q = 0; q < 4000; ++q) {
        Point3 c{u(rng) + 2.5f, u(rng) + 2.5f, u(rng)};
        float R = q % 13 == 0 ? ur(rng) * 20.0f : ur(rng);
        if (q % 5 == 0 && !pts.empty()) {
            // Beside a point, or exactly on the boundary of its ball.
            const Point3 &p = pts[q % pts.size()];
            c = {p[0] + ur(rng) * 0.3f, p[1], p[2] - ur(rng) * 0.1f};
            if (q % 10 == 0) R = std::sqrt((c[0] - p[0]) * (c[0] - p[0]) + (c[2] - p[2]) * (c[2] - p[2]));
        }
        if (q % 17 == 0) R = 0.0f;
        const float R2 = R * R;
        const bool want = scan(pts, c, R2);
        ASSERT_EQ(ix.any_within(c, R2), want) << "query " << q;
        ASSERT_EQ(ix.any_within(c, R2, Isa::baseline), want) << "query " << q;
        ASSERT_EQ(ix.any_within(c, R2, Isa::avx2), want) << "query " << q;
        const double d = nearest(pts, c);
        if (std::fabs(d - R) > 1e-4) {
            ASSERT_EQ(want, d <= R) << "query " << q;
        }
        hits += want;
        ++total;
    }
    if (!pts.empty()) {
        EXPECT_GT(hits, total / 20);
        EXPECT_LT(hits, total);
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, PointIndexCases,
                         // Sizes around the bucket (16) and around every number of levels the top group can take.
                         ::testing::Values(Case{Shape::Uniform, 0, 2}, Case{Shape::Uniform, 1, 2},
                                           Case{Shape::Uniform, 16, 2}, Case{Shape::Uniform, 17, 2},
                                           Case{Shape::Uniform, 33, 2}, Case{Shape::Uniform, 65, 2},
                                           Case{Shape::Uniform, 129, 2}, Case{Shape::Uniform, 257, 2},
                                           Case{Shape::Uniform, 1000, 2}, Case{Shape::Uniform, 5000, 2},
                                           Case{Shape::Surfaces, 3000, 3}, Case{Shape::Surfaces, 40000, 3},
                                           Case{Shape::Clustered, 2000, 100}, Case{Shape::Copies, 1000, 2},
                                           Case{Shape::Grid, 343, 2}, Case{Shape::Line, 700, 2}),
                         case_name);

// Values no comparison passes give the scan's answers: a NaN centre or radius never hits; an
// infinite radius reaches every point; an infinite centre reaches a point only under an infinite
// radius.
TEST(PointIndex, NonFiniteQueriesAnswerAsTheScan) {
    std::mt19937 rng(3);
    for (std::size_t n : {1u, 40u, 3000u}) {
        const auto pts = cloud(Shape::Uniform, n, rng);
        const PointIndex ix = index_of(pts);
        const Point3 centres[] = {{0, 0, 0}, {nan, 0, 0}, {0, 0, nan}, {inf, 0, 0}, {-inf, 0, 0}, {0, inf, -inf}};
        for (const Point3 &c : centres)
            for (float R2 : {0.0f, 0.25f, 4.0f, inf, nan}) {
                const bool want = scan(pts, c, R2);
                for (Isa isa : {Isa::baseline, Isa::avx2})
                    EXPECT_EQ(ix.any_within(c, R2, isa), want)
                        << "n " << n << " centre " << c[0] << "," << c[1] << "," << c[2] << " R2 " << R2;
            }
    }
    const PointIndex none;
    EXPECT_FALSE(none.any_within({0, 0, 0}, inf));
    EXPECT_EQ(none.size(), 0u);
}

// Copies of an index answer alone after their source is gone.
TEST(PointIndex, CopiesAnswerAlone) {
    std::mt19937 rng(5);
    const auto pts = cloud(Shape::Surfaces, 500, rng);
    PointIndex copy;
    {
        const PointIndex ix = index_of(pts);
        copy = ix;
    }
    for (const Point3 &p : pts) ASSERT_TRUE(copy.any_within(p, 0.0f));
    EXPECT_FALSE(copy.any_within({2.5f, 2.5f, 1.5f}, 0.25f));
}

}  // namespace

// The point tree against brute force over the same points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "brisel/capt.hpp"
#include "brisel_capt_check.hpp"

using brisel::Capt;
using brisel::NewCaptError;
using brisel::Point3;
using capt_check::same_tree;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// The tree's own hit predicate, over every point: the oracle.
bool brute(const std::vector<Point3> &pts, const Point3 &c, float R) {
    const float R2 = R * R;
    for (const Point3 &p : pts) {
        const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        if (R2 >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

Capt build(const std::vector<Point3> &pts, float r_min, float r_max, float r_point) {
    auto t = Capt::try_with_point_radius(pts, r_min, r_max, r_point);
    EXPECT_TRUE(t.has_value());
    return std::move(*t);
}

enum class Shape { Uniform, Clustered, Planar, Duplicates, Grid };

std::vector<Point3> cloud(Shape shape, std::size_t n, std::mt19937 &rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::normal_distribution<float> g(0.0f, 0.05f);
    std::vector<Point3> pts;
    for (std::size_t i = 0; i < n; ++i) {
        switch (shape) {
        case Shape::Uniform: pts.push_back({u(rng), u(rng), u(rng)}); break;
        case Shape::Clustered: {
            const float cx = (i % 4) * 0.5f - 0.75f;
            pts.push_back({cx + g(rng), g(rng), g(rng)});
            break;
        }
        case Shape::Planar: pts.push_back({u(rng), u(rng), 0.25f}); break;
        case Shape::Duplicates: pts.push_back({float(i % 3) * 0.125f, 0.5f, -0.5f}); break;
        case Shape::Grid: pts.push_back({float(i % 7) * 0.25f, float(i / 7 % 7) * 0.25f, float(i / 49) * 0.25f}); break;
        }
    }
    return pts;
}

struct Case {
    Shape shape;
    std::size_t n;
    float r_min, r_max, r_point;
};

class CaptBrute : public ::testing::TestWithParam<Case> {};

TEST_P(CaptBrute, InRangeAnswersEqualBruteForce) {
    const Case cs = GetParam();
    std::mt19937 rng(1234 + static_cast<unsigned>(cs.n));
    const auto pts = cloud(cs.shape, cs.n, rng);
    const Capt t = build(pts, cs.r_min, cs.r_max, cs.r_point);
    std::uniform_real_distribution<float> u(-1.3f, 1.3f);
    std::uniform_real_distribution<float> rr(cs.r_min, cs.r_max);
    int hits = 0, total = 0;
    for (int q = 0; q < 3000; ++q) {
        Point3 c{u(rng), u(rng), u(rng)};
        // Effective radius inside the range; a few queries sit on points or right on the range ends.
        float R = q % 10 == 0 ? cs.r_min : q % 10 == 1 ? cs.r_max : rr(rng);
        if (q % 7 == 0 && !pts.empty()) c = pts[q % pts.size()];
        const float r = R - cs.r_point;
        const float eff = r + cs.r_point;
        if (!(eff >= cs.r_min && eff <= cs.r_max)) continue;
        const bool want = brute(pts, c, eff);
        ASSERT_EQ(t.collides(c, r), want) << "query " << q;
        hits += want;
        ++total;
    }
    // The table is only worth something if both answers occur.
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, total);
}

TEST_P(CaptBrute, EightLaneAnswersEqualBruteForce) {
    const Case cs = GetParam();
    std::mt19937 rng(99 + static_cast<unsigned>(cs.n));
    const auto pts = cloud(cs.shape, cs.n, rng);
    const Capt t = build(pts, cs.r_min, cs.r_max, cs.r_point);
    std::uniform_real_distribution<float> u(-1.3f, 1.3f);
    std::uniform_real_distribution<float> rr(cs.r_min, cs.r_max);
    for (int q = 0; q < 600; ++q) {
        std::array<float, 8> xs, ys, zs, rs;
        bool want = false;
        for (std::size_t l = 0; l < 8; ++l) {
            xs[l] = u(rng), ys[l] = u(rng), zs[l] = u(rng);
            float R = rr(rng);
            rs[l] = R - cs.r_point;
            float eff = rs[l] + cs.r_point;
            if (!(eff >= cs.r_min && eff <= cs.r_max)) rs[l] = cs.r_min - cs.r_point, eff = rs[l] + cs.r_point;
            // Mostly misses, so that a single lane decides.
            if (q % 3 != 0) xs[l] += 10.0f;
            want = want || brute(pts, {xs[l], ys[l], zs[l]}, eff);
        }
        ASSERT_EQ(t.collides_simd(xs, ys, zs, rs), want) << "query " << q;
    }
}

// The count runs the build's recursion without storing: it must be the built tree's size exactly,
// and stop where the build stops.
TEST_P(CaptBrute, CountIsTheSizeOfTheBuiltTree) {
    const Case cs = GetParam();
    std::mt19937 rng(1234 + static_cast<unsigned>(cs.n));
    const auto pts = cloud(cs.shape, cs.n, rng);
    for (float r_max : {cs.r_min, cs.r_max, 2 * cs.r_max}) {
        const Capt t = build(pts, cs.r_min, r_max, cs.r_point);
        const std::size_t size = t.afforded(0).size();
        ASSERT_EQ(Capt::count(pts, cs.r_min, r_max), size) << "r_max " << r_max;
        EXPECT_EQ(size, t.starts().back());
        // A limit at the size refuses it, both counted and built; one more entry admits it,
        // unless the candidate lists alone pass the quarter of it that a build may hold.
        EXPECT_EQ(Capt::count(pts, cs.r_min, r_max, size).error(), NewCaptError::TooManyPoints);
        EXPECT_EQ(Capt::try_with_point_radius(pts, cs.r_min, r_max, cs.r_point, size).error(),
                  NewCaptError::TooManyPoints);
        const auto above = Capt::count(pts, cs.r_min, r_max, size + 1);
        EXPECT_EQ(above.has_value(),
                  Capt::try_with_point_radius(pts, cs.r_min, r_max, cs.r_point, size + 1).has_value());
        if (above) {
            EXPECT_EQ(*above, size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clouds, CaptBrute,
    ::testing::Values(Case{Shape::Uniform, 1000, 0.0f, 0.1f, 0.0f}, Case{Shape::Uniform, 777, 0.02f, 0.2f, 0.01f},
                      Case{Shape::Uniform, 64, 0.0f, 0.5f, 0.05f}, Case{Shape::Uniform, 5, 0.0f, 1.0f, 0.0f},
                      Case{Shape::Clustered, 900, 0.01f, 0.08f, 0.0f}, Case{Shape::Planar, 500, 0.0f, 0.15f, 0.02f},
                      Case{Shape::Duplicates, 40, 0.0f, 0.3f, 0.0f}, Case{Shape::Grid, 343, 0.25f, 0.25f, 0.0f},
                      Case{Shape::Grid, 343, 0.1f, 0.4f, 0.05f}, Case{Shape::Grid, 343, 0.0f, 0.0f, 0.0f}));

TEST(Capt, PointsExactlyAtTheBoundaryDistanceHit) {
    // Distances and radii that are exact in binary: contact is decided by equality alone.
    std::vector<Point3> pts{{0, 0, 0}, {3, 4, 0}, {-2, 0, 0}, {1, 1, 1}, {0, -0.5f, 0}};
    const Capt t = build(pts, 0.0f, 8.0f, 0.5f);
    EXPECT_TRUE(t.collides({3, 0, 0}, 3.5f));     // (3,4,0) at 4, (0,0,0) at 3 -> R = 4 touches
    EXPECT_TRUE(t.collides({-2, -3, -4}, 4.5f));  // (-2,0,0) at exactly 5, the rest farther
    EXPECT_FALSE(t.collides({-2, -3, -4}, std::nextafter(4.5f, 0.0f)));
    EXPECT_TRUE(t.collides({6, 8, 0}, 4.5f));  // (3,4,0) at exactly 5
    EXPECT_FALSE(t.collides({6, 8, 0}, 4.4999995f));
    std::array<float, 8> xs{6, 6, 6, 6, 6, 6, 6, 6}, ys{8, 8, 8, 8, 8, 8, 8, 8}, zs{};
    std::array<float, 8> rs{4.4f, 4.4f, 4.4f, 4.4f, 4.4f, 4.4f, 4.4f, 4.5f};
    EXPECT_TRUE(t.collides_simd(xs, ys, zs, rs));
    rs[7] = 4.4f;
    EXPECT_FALSE(t.collides_simd(xs, ys, zs, rs));
}

TEST(Capt, EmptyCloud) {
    const Capt t = build({}, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(t.tests().empty());
    EXPECT_EQ(t.leaf_count(), 1u);
    EXPECT_EQ(t.starts().size(), 2u);
    EXPECT_EQ(t.starts()[1], 0u);
    EXPECT_TRUE(t.afforded(0).empty());
    EXPECT_FALSE(t.collides({0, 0, 0}, 1e30f));
    std::array<float, 8> z{};
    EXPECT_FALSE(t.collides_simd(z, z, z, {1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(Capt, OnePoint) {
    const Point3 p{1, 2, 3};
    const Capt t = build({p}, 0.0f, 1.0f, 0.25f);
    EXPECT_TRUE(t.tests().empty());
    ASSERT_EQ(t.starts().size(), 2u);
    EXPECT_EQ(t.starts()[0], 0u);
    EXPECT_EQ(t.starts()[1], 8u);
    EXPECT_EQ(t.aabbs()[0].lo, p);
    EXPECT_EQ(t.aabbs()[0].hi, p);
    EXPECT_EQ(t.afforded(0)[0], 1.0f);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(t.afforded(2)[i], inf);
    EXPECT_TRUE(t.collides({1, 2, 4}, 0.75f));
    EXPECT_FALSE(t.collides({1, 2, 4}, 0.74f));
}

TEST(Capt, FivePointsLayout) {
    std::vector<Point3> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const Capt t = build(pts, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(t.leaf_count(), 8u);
    EXPECT_EQ(t.tests().size(), 7u);
    EXPECT_EQ(t.starts().size(), 9u);
    EXPECT_EQ(t.lanes_log2(), 3u);
    for (std::size_t a = 0; a < 3; ++a) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.afforded(a).data()) % 32, 0u);
        EXPECT_EQ(t.afforded(a).size() % 8, 0u);
    }
    for (std::size_t j = 0; j + 1 < t.starts().size(); ++j) {
        EXPECT_EQ(t.starts()[j] % 8, 0u);
        EXPECT_LE(t.starts()[j], t.starts()[j + 1]);
    }
}

TEST(Capt, ThreePointsHaveOneFillerLeaf) {
    const Capt t = build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(t.leaf_count(), 4u);
    EXPECT_EQ(t.tests().size(), 3u);
    int empty_leaves = 0;
    for (std::size_t z = 0; z < 4; ++z) empty_leaves += t.starts()[z] == t.starts()[z + 1];
    EXPECT_EQ(empty_leaves, 1);
}

TEST(Capt, QueriesBeyondRMaxMayMissAndInsideItDoNot) {
    const std::vector<Point3> pts{{0, 0, 0}, {10, 0, 5}};
    const Capt narrow = build(pts, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(narrow.tests()[0], 5.0f);
    EXPECT_FALSE(narrow.collides({5.1f, 0, 0}, 5.2f));
    const Capt wide = build(pts, 0.0f, 6.0f, 0.0f);
    EXPECT_TRUE(wide.collides({5.1f, 0, 0}, 5.2f));
}

TEST(Capt, CentreOnASplitGoesRight) {
    // Neither leaf affords the other point; (10, 0, 0) is 5 from the split, (0, 3, 0) farther.
    const Capt t = build({{0, 3, 0}, {10, 0, 0}}, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.tests()[0], 5.0f);
    EXPECT_TRUE(t.collides({5, 0, 0}, 5.0f));
    EXPECT_FALSE(t.collides({std::nextafter(5.0f, 0.0f), 0, 0}, 5.0f));
}

TEST(Capt, NonFiniteCoordinatesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Point3 bad : {Point3{nan, 0, 0}, Point3{0, inf, 0}, Point3{0, 0, -inf}}) {
        auto t = Capt::try_with_point_radius(std::vector<Point3>{{0, 0, 0}, bad}, 0, 1, 0);
        ASSERT_FALSE(t.has_value());
        EXPECT_EQ(t.error(), NewCaptError::NonFinite);
        EXPECT_EQ(brisel::to_string(t.error()), "NonFinite");
    }
    EXPECT_EQ(brisel::to_string(NewCaptError::TooManyPoints), "TooManyPoints");
    EXPECT_EQ(brisel::to_string(NewCaptError::InvalidLaneCount), "InvalidLaneCount");
}

TEST(Capt, ABuildStopsAtItsLimit) {
    std::vector<Point3> pts;
    for (int i = 0; i < 64; ++i) pts.push_back({float(i % 4), float(i / 4 % 4), float(i / 16)});
    // Every leaf affords every point under this range: 64 leaves of 64 entries.
    auto whole = Capt::try_with_point_radius(pts, 0, 100, 0);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->afforded(0).size(), 64u * 64u);
    auto stopped = Capt::try_with_point_radius(pts, 0, 100, 0, 64 * 64);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), NewCaptError::TooManyPoints);
    EXPECT_TRUE(Capt::try_with_point_radius(pts, 0, 100, 0, 64 * 64 + 1).has_value());
}

// Copies of one point all sit on every split: each leaf would afford all of them. A build within a
// limit linear in the count refuses them on the way to its first leaf, holding no more candidates
// than a quarter of the limit, rather than filling lists with every copy at every level.
TEST(Capt, CopiesOfOnePointAreRefusedWithinTheLimit) {
    const std::vector<Point3> pts(1 << 14, Point3{0.5f, -0.25f, 0.125f});
    const std::size_t limit = 24 * pts.size();
    EXPECT_EQ(Capt::count(pts, 0, 0, limit).error(), NewCaptError::TooManyPoints);
    EXPECT_EQ(Capt::try_with_point_radius(pts, 0, 0, 0, limit).error(), NewCaptError::TooManyPoints);
    // Within an unbounded limit the tree is the square of the count, and exact.
    const std::vector<Point3> few(100, Point3{0.5f, -0.25f, 0.125f});
    const Capt t = build(few, 0, 0, 0);
    EXPECT_EQ(t.afforded(0).size(), Capt::count(few, 0, 0).value());
    EXPECT_EQ(t.starts()[1], 104u);
    EXPECT_TRUE(t.collides({0.5f, -0.25f, 0.125f}, 0.0f));
}

// Filler points fill the leaves up to a power of two, and the lists on the way to the last real
// points take them whole; beside a count just above a power of two they are nearly as many as the
// points, on every level of the path. Held as runs, they cost a build within a limit linear in the
// count nothing, and the tree is the same.
TEST(Capt, FillersCostABuildNothing) {
    std::mt19937 rng(8);
    for (std::size_t n : {4097u, 10000u}) {
        std::uniform_real_distribution<float> u(0.0f, std::cbrt(float(n)));
        std::vector<Point3> pts(n);
        for (auto &p : pts) p = {u(rng), u(rng), u(rng)};
        const auto t = Capt::try_with_point_radius(pts, 0.1f, 0.3f, 0.0f, 16 * n);
        ASSERT_TRUE(t.has_value()) << n;
        EXPECT_LT(t->afforded(0).size(), 10 * n);
        EXPECT_EQ(t->afforded(0).size(), build(pts, 0.1f, 0.3f, 0.0f).afforded(0).size());
    }
}

// A count gives up as soon as its entries so far leave less than a group of eight for each real
// point still to come, which refuses a tree that cannot fit long before its last leaf; but it must
// never refuse one that fits. One entry above its size, the count is that size and the build the
// tree built without a limit; at its size both are refused. The cases afford unevenly (points on
// one plane, or on a grid, sit on the splits and afford their neighbours' cells), and their points
// are fewer than the leaves (the fillers afford nothing).
TEST(Capt, ATreeThatFitsIsNeverRefusedOnTheWay) {
    std::mt19937 rng(41);
    struct Case {
        const char *name;
        std::vector<Point3> pts;
        float r_min, r_max;
    };
    const Case cases[] = {
        {"planar, (0, 0)", cloud(Shape::Planar, 3000, rng), 0.0f, 0.0f},
        {"planar, (0, 0.05)", cloud(Shape::Planar, 1500, rng), 0.0f, 0.05f},
        {"grid, (0, 0)", cloud(Shape::Grid, 700, rng), 0.0f, 0.0f},
        {"grid, (0.1, 0.3)", cloud(Shape::Grid, 700, rng), 0.1f, 0.3f},
        {"clustered, (0, 0.02)", cloud(Shape::Clustered, 2500, rng), 0.0f, 0.02f},
        {"uniform, (0, 0.1)", cloud(Shape::Uniform, 1500, rng), 0.0f, 0.1f},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        const Capt whole = build(cs.pts, cs.r_min, cs.r_max, 0.5f);
        const std::size_t size = whole.afforded(0).size();
        EXPECT_GT(size, 8 * cs.pts.size());
        EXPECT_EQ(Capt::count(cs.pts, cs.r_min, cs.r_max, size + 1), size);
        const auto fits = Capt::try_with_point_radius(cs.pts, cs.r_min, cs.r_max, 0.5f, size + 1);
        ASSERT_TRUE(fits.has_value());
        EXPECT_TRUE(same_tree(*fits, whole));
        EXPECT_EQ(Capt::count(cs.pts, cs.r_min, cs.r_max, size).error(), NewCaptError::TooManyPoints);
    }
}

TEST(Capt, ZeroRangeAffordsOnlyOwnPoints) {
    std::mt19937 rng(5);
    const auto pts = cloud(Shape::Uniform, 256, rng);
    const Capt t = build(pts, 0.0f, 0.0f, 0.0f);
    std::size_t singles = 0;
    for (std::size_t z = 0; z < t.leaf_count(); ++z) singles += t.starts()[z + 1] - t.starts()[z] == 8;
    EXPECT_GT(singles, t.leaf_count() * 9 / 10);
    // Every point is found from its own position.
    for (const Point3 &p : pts) EXPECT_TRUE(t.collides(p, 0.0f));
}

// ---- Loading ------------------------------------------------------------------------------

struct Parts {
    std::vector<float> tests;
    std::vector<brisel::Aabb> aabbs;
    std::vector<std::uint32_t> starts;
    std::vector<float> ax, ay, az;
    float r_point = 0;
    std::uint32_t lanes_log2 = 3;
};

Parts parts_of(const Capt &t) {
    Parts p;
    p.tests.assign(t.tests().begin(), t.tests().end());
    p.aabbs.assign(t.aabbs().begin(), t.aabbs().end());
    p.starts.assign(t.starts().begin(), t.starts().end());
    p.ax.assign(t.afforded(0).begin(), t.afforded(0).end());
    p.ay.assign(t.afforded(1).begin(), t.afforded(1).end());
    p.az.assign(t.afforded(2).begin(), t.afforded(2).end());
    p.r_point = t.r_point();
    p.lanes_log2 = t.lanes_log2();
    return p;
}

std::expected<Capt, std::string> load(const Parts &p) {
    std::array<brisel::AlignedLane, 3> afforded;
    afforded[0].assign(p.ax), afforded[1].assign(p.ay), afforded[2].assign(p.az);
    return Capt::load(p.tests, p.aabbs, p.starts, std::move(afforded), p.r_point, p.lanes_log2);
}

TEST(CaptLoad, WellFormedTreeLoadsAndAnswersAlike) {
    std::mt19937 rng(8);
    const auto pts = cloud(Shape::Uniform, 300, rng);
    const Capt t = build(pts, 0.0f, 0.2f, 0.01f);
    auto back = load(parts_of(t));
    ASSERT_TRUE(back.has_value()) << back.error();
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    for (int q = 0; q < 500; ++q) {
        Point3 c{u(rng), u(rng), u(rng)};
        EXPECT_EQ(back->collides(c, 0.1f), t.collides(c, 0.1f));
    }
    for (std::size_t a = 0; a < 3; ++a) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(back->afforded(a).data()) % 32, 0u);
}

TEST(CaptLoad, MalformedLayoutsAreRefused) {
    std::mt19937 rng(9);
    const Capt t = build(cloud(Shape::Uniform, 20, rng), 0.0f, 0.3f, 0.0f);
    const Parts good = parts_of(t);
    ASSERT_TRUE(load(good).has_value());
    struct Mutation {
        const char *what;
        void (*apply)(Parts &);
    };
    const Mutation cases[] = {
        {"no leaves", [](Parts &p) { p.aabbs.clear(); }},
        {"leaf count not a power of two", [](Parts &p) { p.aabbs.pop_back(); }},
        {"tests too short", [](Parts &p) { p.tests.pop_back(); }},
        {"tests too long", [](Parts &p) { p.tests.push_back(0); }},
        {"starts too short", [](Parts &p) { p.starts.pop_back(); }},
        {"starts not from 0", [](Parts &p) { p.starts[0] = 8; }},
        {"starts descending",
         [](Parts &p) {
             std::swap(p.starts[3], p.starts[5]);
             p.starts[3] += 8;
         }},
        {"start not a multiple of 8", [](Parts &p) { p.starts[2] += 1; }},
        {"last start beyond lanes", [](Parts &p) { p.starts.back() += 8; }},
        {"last start short of lanes", [](Parts &p) { p.starts.back() -= 8; }},
        {"huge start", [](Parts &p) { p.starts[4] = 0xFFFFFFF8u; }},
        {"lane y shorter", [](Parts &p) { p.ay.pop_back(); }},
        {"lane z longer", [](Parts &p) { p.az.push_back(0); }},
        {"lanes_log2 below 3", [](Parts &p) { p.lanes_log2 = 2; }},
        {"lanes_log2 64 is 0 mod 64", [](Parts &p) { p.lanes_log2 = 64; }},
    };
    for (const Mutation &m : cases) {
        Parts p = good;
        m.apply(p);
        auto r = load(p);
        EXPECT_FALSE(r.has_value()) << m.what;
    }
}

TEST(CaptLoad, NonFiniteValuesLoadAndNeverCrashQueries) {
    Capt t = build({{0, 0, 0}, {1, 1, 1}, {2, 0, 0}}, 0.0f, 1.0f, 0.0f);
    Parts p = parts_of(t);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    p.tests[0] = nan;
    p.aabbs[1].lo[0] = nan;
    p.ax[0] = nan;
    auto r = load(p);
    ASSERT_TRUE(r.has_value());
    (void)r->collides({0.5f, 0.5f, 0.5f}, 1.0f);
    (void)r->collides({nan, nan, nan}, nan);
    std::array<float, 8> v{nan, 0, 1, 2, inf, -inf, 3, 4};
    (void)r->collides_simd(v, v, v, v);
    // A larger lane count than built is accepted; its lanes keep their own alignment.
    p = parts_of(t);
    p.lanes_log2 = 60;
    ASSERT_TRUE(load(p).has_value());
    EXPECT_EQ(load(p)->lanes_log2(), 60u);
}

// ---- Kernels ----------------------------------------------------------------------------------

using brisel::Isa;

constexpr Isa every_isa[] = {Isa::baseline, Isa::avx2};

// The leaf a centre reaches, as the stored layout defines it in plain floats: descend by
// tests[j] <= c[axis].
std::size_t leaf_of(const Capt &t, const Point3 &c) {
    const auto tests = t.tests();
    std::size_t node = 0;
    for (std::size_t k = 0; node < tests.size(); k = (k + 1) % 3)
        node = tests[node] <= c[k] ? 2 * node + 2 : 2 * node + 1;
    return node - tests.size();
}

bool scan_hits(const Capt &t, std::size_t z, const Point3 &c, float R2) {
    for (std::size_t i = t.starts()[z]; i < t.starts()[z + 1]; ++i) {
        const float dx = t.afforded(0)[i] - c[0], dy = t.afforded(1)[i] - c[1], dz = t.afforded(2)[i] - c[2];
        if (R2 >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

// The single query: give up when the centre is farther than R from the leaf's box, else scan the
// leaf's run.
bool reference(const Capt &t, const Point3 &c, float r) {
    const float R = r + t.r_point();
    const float R2 = R * R;
    const std::size_t z = leaf_of(t, c);
    const brisel::Aabb &b = t.aabbs()[z];
    float e[3];
    for (std::size_t k = 0; k < 3; ++k) {
        float v = c[k];
        if (v < b.lo[k]) v = b.lo[k];
        if (v > b.hi[k]) v = b.hi[k];
        e[k] = c[k] - v;
    }
    if ((e[0] * e[0] + e[1] * e[1]) + e[2] * e[2] > R2) return false;
    return scan_hits(t, z, c, R2);
}

// Eight lanes: a lane counts as the single query with its centre and radius counts.
bool reference_simd(const Capt &t, const std::array<float, 8> &xs, const std::array<float, 8> &ys,
                    const std::array<float, 8> &zs, const std::array<float, 8> &rs) {
    for (std::size_t l = 0; l < 8; ++l)
        if (reference(t, {xs[l], ys[l], zs[l]}, rs[l])) return true;
    return false;
}

// Floats at the edges of the order: signed zeros, subnormals, infinities, NaN.
const float edge_values[] = {0.0f,
                             -0.0f,
                             std::numeric_limits<float>::denorm_min(),
                             -std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::min(),
                             -std::numeric_limits<float>::min(),
                             inf,
                             -inf,
                             std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             0.5f,
                             -0.5f,
                             3.4028235e38f,
                             -3.4028235e38f};

std::size_t pick(std::mt19937 &rng, std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

// Trees whose split values sit on those edges: points on a grid of signed zeros and subnormals,
// and the same layouts loaded back with split values drawn from edge_values.
std::vector<Capt> edge_trees(std::mt19937 &rng) {
    const float grid[] = {-1.0f, -std::numeric_limits<float>::denorm_min(), -0.0f,
                          0.0f,  std::numeric_limits<float>::denorm_min(),  0.5f,
                          1.0f};
    const auto any = [&] { return grid[pick(rng, std::size(grid))]; };
    std::vector<Capt> trees;
    // Depths 0 to 9: every count of levels left over three-level steps, with and without steps.
    for (std::size_t n : {1, 2, 3, 7, 12, 20, 60, 200, 333}) {
        std::vector<Point3> pts;
        for (std::size_t i = 0; i < n; ++i) pts.push_back({any(), any(), any()});
        trees.push_back(build(pts, 0.0f, 1.5f, 0.125f));
        Parts p = parts_of(trees.back());
        for (float &test : p.tests) test = edge_values[pick(rng, std::size(edge_values))];
        auto loaded = load(p);
        EXPECT_TRUE(loaded.has_value());
        trees.push_back(std::move(*loaded));
    }
    return trees;
}

// A centre coordinate: an edge value, a split value of the tree or one of its float neighbours,
// or a plain value.
float probe(const Capt &t, std::mt19937 &rng) {
    const auto tests = t.tests();
    const std::size_t kind = pick(rng, 5);
    if (kind == 0) return edge_values[pick(rng, std::size(edge_values))];
    if (kind <= 3 && !tests.empty()) {
        const float v = tests[pick(rng, tests.size())];
        return kind == 1 ? v : std::nextafter(v, kind == 2 ? inf : -inf);
    }
    return std::uniform_real_distribution<float>(-1.5f, 1.5f)(rng);
}

float probe_radius(std::mt19937 &rng) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> u(0.0f, 1.5f);
    const int k = kind(rng);
    return k == 0 ? std::numeric_limits<float>::quiet_NaN() : k == 1 ? inf : k == 2 ? -0.25f : u(rng);
}

TEST(CaptKernels, EveryKernelDescendsAsTheFloatComparisonOnEdgeValues) {
    std::mt19937 rng(77);
    for (const Capt &t : edge_trees(rng)) {
        for (int q = 0; q < 2000; ++q) {
            const Point3 c{probe(t, rng), probe(t, rng), probe(t, rng)};
            const float r = probe_radius(rng);
            const bool want = reference(t, c, r);
            for (Isa isa : every_isa) ASSERT_EQ(t.collides(c, r, isa), want) << "query " << q;
        }
        for (int q = 0; q < 300; ++q) {
            std::array<float, 8> xs, ys, zs, rs;
            for (std::size_t l = 0; l < 8; ++l) {
                xs[l] = probe(t, rng), ys[l] = probe(t, rng), zs[l] = probe(t, rng);
                rs[l] = probe_radius(rng);
            }
            const bool want = reference_simd(t, xs, ys, zs, rs);
            for (Isa isa : every_isa) ASSERT_EQ(t.collides_simd(xs, ys, zs, rs, isa), want) << "batch " << q;
        }
    }
}

// A loaded tree's boxes need not hold their leaves' runs: the box tests still decide as written,
// before or after the scan, on short runs and long ones.
TEST(CaptKernels, BoxesThatMissTheirRunsStillDecide) {
    std::mt19937 rng(41);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float r_max : {0.15f, 0.5f}) {
        const auto pts = cloud(Shape::Uniform, 300, rng);
        Parts p = parts_of(build(pts, 0.0f, r_max, 0.0f));
        std::uniform_real_distribution<float> shift(-0.3f, 0.3f);
        for (brisel::Aabb &b : p.aabbs) {
            switch (pick(rng, 4)) {
            case 0: break;
            case 1:
                for (std::size_t k = 0; k < 3; ++k) {
                    const float mid = (b.lo[k] + b.hi[k]) * 0.5f;
                    b.lo[k] = (b.lo[k] + mid) * 0.5f, b.hi[k] = (b.hi[k] + mid) * 0.5f;
                }
                break;
            case 2:
                for (std::size_t k = 0; k < 3; ++k) {
                    const float d = shift(rng);
                    b.lo[k] += d, b.hi[k] += d;
                }
                break;
            case 3: b.lo[pick(rng, 3)] = nan; break;
            }
        }
        const auto loaded = load(p);
        ASSERT_TRUE(loaded.has_value());
        const Capt &t = *loaded;
        std::uniform_real_distribution<float> u(-1.2f, 1.2f), rr(0.0f, 0.6f);
        const auto centre = [&] { return pick(rng, 2) ? pts[pick(rng, pts.size())] : Point3{u(rng), u(rng), u(rng)}; };
        int decided_by_box = 0;
        for (int q = 0; q < 3000; ++q) {
            const Point3 c = centre();
            const float r = rr(rng);
            const bool want = reference(t, c, r);
            decided_by_box += !want && scan_hits(t, leaf_of(t, c), c, r * r);
            for (Isa isa : every_isa) ASSERT_EQ(t.collides(c, r, isa), want) << "query " << q;
        }
        EXPECT_GT(decided_by_box, 30);
        for (int q = 0; q < 1000; ++q) {
            std::array<float, 8> xs, ys, zs, rs;
            for (std::size_t l = 0; l < 8; ++l) {
                const Point3 c = centre();
                xs[l] = c[0], ys[l] = c[1], zs[l] = c[2], rs[l] = rr(rng);
            }
            const bool want = reference_simd(t, xs, ys, zs, rs);
            for (Isa isa : every_isa) ASSERT_EQ(t.collides_simd(xs, ys, zs, rs, isa), want) << "batch " << q;
        }
    }
}

TEST(CaptKernels, DispatchedKernelsAnswerAsTheBaseline) {
    if (!brisel::isa_supported(Isa::avx2)) GTEST_SKIP() << "this processor runs the baseline kernels only";
    EXPECT_EQ(brisel::best_isa(), Isa::avx2);
    std::mt19937 rng(31);
    for (const Case cs :
         {Case{Shape::Uniform, 5000, 0.01f, 0.1f, 0.005f}, Case{Shape::Clustered, 3000, 0.0f, 0.05f, 0.0f},
          Case{Shape::Grid, 343, 0.25f, 0.25f, 0.0f}}) {
        const Capt t = build(cloud(cs.shape, cs.n, rng), cs.r_min, cs.r_max, cs.r_point);
        std::uniform_real_distribution<float> u(-1.3f, 1.3f), rr(0.0f, 2 * cs.r_max);
        int hits = 0;
        for (int q = 0; q < 20000; ++q) {
            const Point3 c{u(rng), u(rng), u(rng)};
            const float r = rr(rng);
            const bool base = t.collides(c, r, Isa::baseline);
            ASSERT_EQ(t.collides(c, r, Isa::avx2), base) << "query " << q;
            ASSERT_EQ(t.collides(c, r), base) << "query " << q;
            hits += base;
        }
        EXPECT_GT(hits, 0);
        for (int q = 0; q < 3000; ++q) {
            std::array<float, 8> xs, ys, zs, rs;
            for (std::size_t l = 0; l < 8; ++l) xs[l] = u(rng), ys[l] = u(rng), zs[l] = u(rng), rs[l] = rr(rng) * 0.25f;
            const bool base = t.collides_simd(xs, ys, zs, rs, Isa::baseline);
            ASSERT_EQ(t.collides_simd(xs, ys, zs, rs, Isa::avx2), base) << "batch " << q;
            ASSERT_EQ(t.collides_simd(xs, ys, zs, rs), base) << "batch " << q;
        }
    }
}

TEST(Capt, CopiesAnswerAloneAfterTheirSourceIsGone) {
    std::mt19937 rng(12);
    const auto pts = cloud(Shape::Uniform, 500, rng);
    std::optional<Capt> source = build(pts, 0.0f, 0.2f, 0.0f);
    Capt copied(*source);
    Capt assigned;
    assigned = *source;
    Capt moved(std::move(*source));
    source.reset();
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    for (int q = 0; q < 500; ++q) {
        const Point3 c{u(rng), u(rng), u(rng)};
        const bool want = brute(pts, c, 0.15f);
        EXPECT_EQ(copied.collides(c, 0.15f), want);
        EXPECT_EQ(assigned.collides(c, 0.15f), want);
        EXPECT_EQ(moved.collides(c, 0.15f), want);
    }
}

TEST(Capt, TreesMovedFromAreTheEmptyTree) {
    std::mt19937 rng(13);
    const auto pts = cloud(Shape::Uniform, 300, rng);
    Capt source = build(pts, 0.0f, 0.2f, 0.0f);
    Capt moved(std::move(source));
    Capt again = build(pts, 0.0f, 0.2f, 0.0f);
    Capt assigned;
    assigned = std::move(again);
    const std::array<float, 8> z{}, r{1, 1, 1, 1, 1, 1, 1, 1};
    for (const Capt *t : {&source, &again}) {
        EXPECT_TRUE(t->tests().empty());
        EXPECT_EQ(t->leaf_count(), 1u);
        EXPECT_EQ(t->starts().size(), 2u);
        EXPECT_TRUE(t->afforded(0).empty());
        for (const Isa isa : every_isa) {
            EXPECT_FALSE(t->collides(pts[0], 1.0f, isa));
            EXPECT_FALSE(t->collides_simd(z, z, z, r, isa));
        }
    }
    for (const Point3 &p : pts) {
        EXPECT_TRUE(moved.collides(p, 0.1f));
        EXPECT_TRUE(assigned.collides(p, 0.1f));
    }
}

}  // namespace

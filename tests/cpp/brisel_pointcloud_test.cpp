// Point clouds: construction, exact tree questions for every radius, world bounds of placed clouds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <brisel/collide/pair.hpp>
#include <brisel/collide/scene.hpp>

#include "brisel/point_index.hpp"
#include "brisel/pointcloud.hpp"
#include "brisel_capt_check.hpp"

using namespace brisel;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

Pointcloud make(const std::vector<Vec3> &pts, float r_min, float r_max, float pr) {
    auto c = Pointcloud::make(pts, r_min, r_max, pr);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

bool brute(const std::vector<Vec3> &pts, Vec3 c, float R) {
    const float R2 = R * R;
    for (const Vec3 &p : pts) {
        const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        if (R2 >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

std::vector<Vec3> random_points(std::size_t n, std::mt19937 &rng) {
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<Vec3> pts(n);
    for (auto &p : pts) p = {u(rng), u(rng), u(rng)};
    return pts;
}

TEST(Pointcloud, MakeKeepsPointsInOrder) {
    const std::vector<Vec3> pts{{1, 2, 3}, {4, 5, 6}, {-1, 0, 1}};
    const Pointcloud c = make(pts, 0.1f, 0.5f, 0.25f);
    EXPECT_EQ(c.spheres.len(), 3u);
    EXPECT_EQ(c.spheres.cap(), 16u);
    EXPECT_EQ(c.spheres.sphere(1).center.y, 5.0f);
    EXPECT_EQ(c.spheres.sphere(2).radius, 0.25f);
    EXPECT_EQ(c.point_radius, 0.25f);
    EXPECT_EQ(c.r_range[0], 0.1f);
    EXPECT_EQ(c.r_range[1], 0.5f);
    EXPECT_EQ(c.tree.r_point(), 0.25f);
    EXPECT_FALSE(c.inverse_transform.has_value());
}

TEST(Pointcloud, MadeForTheSpreadOfItsPoints) {
    // Distances 5 and 1 from the origin; a NaN distance moves neither end of the range.
    auto c = Pointcloud::make_for_spread(std::vector<Vec3>{{3, 4, 0}, {0, 0, 1}}, 0.25f);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->r_range[0], 1.0f);
    EXPECT_EQ(c->r_range[1], 5.25f);
    auto none = Pointcloud::make_for_spread(std::vector<Vec3>{}, 0.5f);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->r_range[0], 0.0f);
    EXPECT_EQ(none->r_range[1], 0.5f);
}

TEST(Pointcloud, ScalingMakesTheCloudAnewAboutItsPlacedOrigin) {
    Pointcloud c = make({{1, 0, 0}, {0, 2, 0}}, 0.5f, 2.0f, 0.25f);
    // The cloud's origin sits at (10, 0, 0) in the world; scaling by 2 keeps it there.
    c.inverse_transform = Affine3::from_translation({-10, 0, 0});
    auto s = scaled(c, 2.0f);
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->inverse_transform.has_value());
    EXPECT_EQ(s->spheres.sphere(0).center, (Vec3{12, 0, 0}));
    EXPECT_EQ(s->spheres.sphere(1).center, (Vec3{10, 4, 0}));
    EXPECT_EQ(s->point_radius, 0.5f);
    EXPECT_EQ(s->r_range[0], 1.0f);
    EXPECT_EQ(s->r_range[1], 4.0f);
    EXPECT_TRUE(s->tree_collides({10, 4.9f, 0}, 0.5f));
    EXPECT_FALSE(s->tree_collides({10, 5.1f, 0}, 0.5f));
}

TEST(Pointcloud, NonFinitePointsBuildNothing) {
    auto c = Pointcloud::make(std::vector<Vec3>{{0, 0, 0}, {std::nanf(""), 0, 0}}, 0, 1, 0);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(construction_failure(c.error()),
              "index type I must be able to support all points in CAPT during construction");
}

TEST(Pointcloud, BoundsWithoutTransform) {
    const Pointcloud empty = make({}, 0, 1, 0.5f);
    const Sphere e = broadphase(empty);
    EXPECT_EQ(e.center.x, 0.0f);
    EXPECT_EQ(e.radius, 0.0f);
    const Cuboid eb = aabb(empty);
    EXPECT_EQ(eb.half_extents[0], 0.0f);
    EXPECT_TRUE(eb.axis_aligned);
    EXPECT_TRUE(empty.tree.tests().empty());

    const Pointcloud two = make({{0, 0, 0}, {2, 0, 0}}, 0, 1, 0.5f);
    const Sphere s = broadphase(two);
    EXPECT_EQ(s.center.x, 1.0f);
    EXPECT_EQ(s.center.y, 0.0f);
    EXPECT_EQ(s.radius, 1.5f);
    const Cuboid b = aabb(two);
    EXPECT_EQ(b.center.x, 1.0f);
    EXPECT_EQ(b.half_extents[0], 1.5f);
    EXPECT_EQ(b.half_extents[1], 0.5f);
    EXPECT_EQ(b.half_extents[2], 0.5f);
    EXPECT_EQ(b.axes[1].y, 1.0f);
    EXPECT_TRUE(b.axis_aligned);

    const Pointcloud one = make({{3, 4, 5}}, 0, 1, 0.25f);
    const Sphere o = broadphase(one);
    EXPECT_EQ(o.center.z, 5.0f);
    EXPECT_EQ(o.radius, 0.25f);
}

// With the fallback scan, tree questions equal brute force for radii inside and outside r_range.
TEST(Pointcloud, TreeQuestionsAreExactForEveryRadius) {
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        const auto pts = random_points(50 + 150 * round, rng);
        const float pr = round % 2 ? 0.02f : 0.0f;
        const Pointcloud c = make(pts, 0.05f, 0.15f, pr);
        std::uniform_real_distribution<float> u(-1.3f, 1.3f), ur(0.0f, 0.6f);
        int outside_hits = 0;
        for (int q = 0; q < 2000; ++q) {
            const Vec3 centre{u(rng), u(rng), u(rng)};
            const float r = q % 5 == 0 ? -ur(rng) : ur(rng);  // negative radii count by magnitude
            const float R = r + pr;
            const bool want = brute(pts, centre, R);
            ASSERT_EQ(c.tree_collides(centre, r), want) << "round " << round << " query " << q;
            outside_hits += want && !(R >= 0.05f && R <= 0.15f);
        }
        EXPECT_GT(outside_hits, 0);
        for (int q = 0; q < 300; ++q) {
            std::array<float, 8> xs, ys, zs, rs;
            bool want = false;
            for (std::size_t l = 0; l < 8; ++l) {
                xs[l] = u(rng) + (q % 2 ? 3.0f : 0.0f), ys[l] = u(rng), zs[l] = u(rng);
                rs[l] = ur(rng) * (l % 3 == 0 ? 5.0f : 0.3f);
                want = want || brute(pts, {xs[l], ys[l], zs[l]}, rs[l] + pr);
            }
            ASSERT_EQ(c.tree_collides_simd(xs, ys, zs, rs), want) << "round " << round << " batch " << q;
        }
    }
}

// Clouds of a few points on fractions of small integers (their sums, halves and distances round),
// asked at centres one effective radius from a point along an axis, moved by up to three units in
// the last place, for radii at the top of the tree's range: the ties at which a rounded reach past
// a split parts from the scan. Every road to the question answers as the scan of every point: the
// cloud's question, one lane of its eight-lane question, the tree's own two queries (the radii are
// the tree's) and the index.
TEST(Pointcloud, TreeLanesAndIndexAgreeWithTheScanAtTies) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> num(-6, 6), den(1, 7), size(2, 40), axis(0, 2), ulps(-3, 3), coin(0, 1);
    std::uniform_int_distribution<std::size_t> lane(0, 7);
    const float r_maxes[] = {0.5f, 1.0f / 3.0f, 0.25f, 0.1f, 2.0f / 3.0f, 0.7f};
    int asked = 0, hits = 0;
    int wrong_cloud = 0, wrong_lanes = 0, wrong_tree = 0, wrong_tree_lanes = 0, wrong_index = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<Vec3> pts(static_cast<std::size_t>(size(rng)));
        for (Vec3 &p : pts)
            p = {float(num(rng)) / float(den(rng)), float(num(rng)) / float(den(rng)),
                 float(num(rng)) / float(den(rng))};
        const float r_max = r_maxes[round % 6];
        const float pr = coin(rng) ? 0.0f : r_max / 4.0f;
        const Pointcloud c = make(pts, 0.0f, r_max, pr);
        ASSERT_FALSE(c.tree.afforded(0).empty());
        const PointIndex index(c.spheres.x(), c.spheres.y(), c.spheres.z(), c.size());
        for (int q = 0; q < 40; ++q) {
            const Vec3 &p = pts[rng() % pts.size()];
            const int k = axis(rng);
            const float r = r_max - pr, R = r + pr;
            Point3 centre{p.x, p.y, p.z};
            centre[k] = coin(rng) ? centre[k] - R : centre[k] + R;
            for (int u = ulps(rng); u != 0; u -= u > 0 ? 1 : -1) centre[k] = std::nextafter(centre[k], u * inf);
            if (coin(rng)) centre[(k + 1) % 3] += float(num(rng)) / 97.0f;
            if (!(R <= r_max)) continue;
            const Vec3 cv{centre[0], centre[1], centre[2]};
            const bool want = brute(pts, cv, R);
            std::array<float, 8> xs, ys, zs, rs;
            xs.fill(1e6f), ys.fill(1e6f), zs.fill(1e6f), rs.fill(r);
            const std::size_t l = lane(rng);
            xs[l] = centre[0], ys[l] = centre[1], zs[l] = centre[2];
            ++asked;
            hits += want;
            wrong_cloud += c.tree_collides(cv, r) != want;
            wrong_lanes += c.tree_collides_simd(xs, ys, zs, rs) != want;
            wrong_tree += c.tree.collides(centre, r) != want;
            wrong_tree_lanes += c.tree.collides_simd(xs, ys, zs, rs) != want;
            wrong_index += index.any_within(centre, R * R) != want;
        }
    }
    EXPECT_EQ(wrong_cloud, 0);
    EXPECT_EQ(wrong_lanes, 0);
    EXPECT_EQ(wrong_tree, 0);
    EXPECT_EQ(wrong_tree_lanes, 0);
    EXPECT_EQ(wrong_index, 0);
    // Ties both ways.
    EXPECT_GT(hits, asked / 10);
    EXPECT_LT(hits, asked - asked / 10);
}

// A point a split's rounded reach left out: the root splits x at 1/6, where both halves meet, and a
// centre there goes right; the float 1/6 - 0.5 lies above -1/3, yet the scan's difference
// -1/3 - 1/6 rounds to -0.5 and hits.
TEST(Pointcloud, ATieAtTheTopOfTheRangeHits) {
    const std::vector<Vec3> pts{{-1.0f / 3.0f, 0, 0}, {1.0f / 6.0f, 1, 0}, {1.0f / 6.0f, -1, 0}};
    const Pointcloud c = make(pts, 0.0f, 0.5f, 0.0f);
    ASSERT_TRUE(brute(pts, {1.0f / 6.0f, 0, 0}, 0.5f));
    EXPECT_TRUE(c.tree_collides({1.0f / 6.0f, 0, 0}, 0.5f));
    EXPECT_TRUE(c.tree.collides(Point3{1.0f / 6.0f, 0, 0}, 0.5f));
}

// Points spread over a square of side 1 in the plane z = 0.25: dense beside radii of a few
// hundredths, as a depth camera's surfaces are beside a robot's spheres.
std::vector<Vec3> plane_points(std::size_t n, std::mt19937 &rng) {
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<Vec3> pts(n);
    for (auto &p : pts) p = {u(rng), u(rng), 0.25f};
    return pts;
}

// The tree is counted before it is built and must fit 16 afforded entries a point (4096 at
// least); when it does not, or the range holds no radius, the tree is the tree over no points. The
// stored range is the range asked and never ends below its lower end, and every answer is exact.
TEST(Pointcloud, TreesBeyondTheBudgetAreNotBuiltAndAnswersStayExact) {
    std::mt19937 rng(23);
    struct Case {
        const char *name;
        std::vector<Vec3> pts;
        float r_min, r_max;
        bool tree;
        std::array<float, 2> stored;
    };
    const std::vector<Case> cases = {
        {"sparse, within the budget", random_points(500, rng), 0.05f, 0.1f, true, {0.05f, 0.1f}},
        {"a range wider than the cloud", random_points(6000, rng), 0.0f, 4.0f, false, {0.0f, 4.0f}},
        // Copies of one point sit on every split: even r_max = 0 affords them all.
        {"copies of one point", std::vector<Vec3>(3000, Vec3{0.5f, -0.25f, 0.125f}), 0.0f, 0.0f, false, {0.0f, 0.0f}},
        {"a dense surface", plane_points(20000, rng), 0.04f, 0.08f, false, {0.04f, 0.08f}},
        {"a range upside down", random_points(300, rng), 0.5f, 0.1f, false, {0.5f, 0.5f}},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        const Pointcloud c = make(cs.pts, cs.r_min, cs.r_max, 0.0f);
        const std::size_t budget = std::max<std::size_t>(16 * cs.pts.size(), 4096);
        EXPECT_EQ(c.r_range, cs.stored);
        if (cs.tree) {
            EXPECT_EQ(c.tree.afforded(0).size(), Capt::count(cs.pts, cs.r_min, cs.r_max).value());
            EXPECT_LT(c.tree.afforded(0).size(), budget);
        } else {
            EXPECT_TRUE(c.tree.afforded(0).empty());
            EXPECT_EQ(c.tree.leaf_count(), 1u);
            if (cs.r_min <= cs.r_max) {
                EXPECT_FALSE(Capt::count(cs.pts, cs.r_min, cs.r_max, budget).has_value());
            }
        }
        std::uniform_real_distribution<float> u(-1.2f, 1.2f), ur(0.0f, 0.3f);
        int hits = 0;
        for (int q = 0; q < 3000; ++q) {
            const Vec3 centre = q % 3 ? Vec3{u(rng), u(rng), u(rng)} : cs.pts[q % cs.pts.size()] + Vec3{0, 0, ur(rng)};
            const float r = q % 7 ? ur(rng) : ur(rng) * 10.0f;
            const bool want = brute(cs.pts, centre, r);
            hits += want;
            ASSERT_EQ(c.tree_collides(centre, r), want) << "query " << q;
        }
        EXPECT_GT(hits, 100);
    }
}

// Points on a floor, two walls and a table top, each at one exact coordinate, as a depth camera sees
// a room: built for (0, 0), the points on a plane sit on the splits across it and afford their
// neighbours' cells, so the tree grows faster than the points.
std::vector<Vec3> room_surfaces(std::size_t n, std::mt19937 &rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Vec3> pts(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = u(rng), b = u(rng);
        switch (i % 4) {
        case 0: pts[i] = {5.0f * a, 5.0f * b, 0.0f}; break;
        case 1: pts[i] = {0.0f, 5.0f * a, 3.0f * b}; break;
        case 2: pts[i] = {5.0f * a, 5.0f, 3.0f * b}; break;
        default: pts[i] = {1.9f + 1.2f * a, 2.1f + 0.8f * b, 0.75f}; break;
        }
    }
    return pts;
}

// Pointcloud(points) asks (0, 0): a room keeps the tree built without a limit while it fits 16
// entries a point, and beyond that exactly the tree an empty cloud keeps, however early the count
// gave up.
TEST(Pointcloud, TheDefaultRangeKeepsARoomsTreeExactlyWhenItFits) {
    std::mt19937 rng(43);
    for (const auto &[n, fits] : {std::pair{6000u, true}, std::pair{16000u, true}, std::pair{40000u, false}}) {
        SCOPED_TRACE(n);
        const auto pts = room_surfaces(n, rng);
        const std::size_t size = Capt::count(pts, 0.0f, 0.0f).value();
        ASSERT_EQ(size < 16 * n, fits) << size;
        const Pointcloud c = make(pts, 0.0f, 0.0f, 0.01f);
        const Capt want =
            fits ? *Capt::try_with_point_radius(pts, 0.0f, 0.0f, 0.01f) : make({}, 0.0f, 0.0f, 0.01f).tree;
        EXPECT_TRUE(capt_check::same_tree(c.tree, want));
        EXPECT_EQ(c.tree.r_point(), 0.01f);
        EXPECT_EQ(c.r_range, (std::array{0.0f, 0.0f}));
    }
}

// The tree is built from r_min squared: a negative r_min serves radii from its magnitude up, and
// radii between r_min and its magnitude must be answered exactly all the same.
TEST(Pointcloud, ANegativeRMinIsExactForEveryRadius) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1, 1), ur(0, 0.3f);
    const auto pts = random_points(400, rng);
    const Pointcloud c = make(pts, -0.3f, 0.5f, 0.0f);
    int hits = 0;
    for (int q = 0; q < 20000; ++q) {
        const Vec3 centre{u(rng), u(rng), u(rng)};
        const float r = ur(rng);
        const bool want = brute(pts, centre, r);
        hits += want;
        ASSERT_EQ(c.tree_collides(centre, r), want) << "query " << q;
    }
    EXPECT_GT(hits, 1000);
    for (int q = 0; q < 3000; ++q) {
        std::array<float, 8> xs, ys, zs, rs;
        bool want = false;
        for (std::size_t l = 0; l < 8; ++l) {
            xs[l] = u(rng), ys[l] = u(rng), zs[l] = u(rng), rs[l] = ur(rng) * 0.3f;
            want = want || brute(pts, {xs[l], ys[l], zs[l]}, rs[l]);
        }
        ASSERT_EQ(c.tree_collides_simd(xs, ys, zs, rs), want) << "batch " << q;
    }
}

TEST(Pointcloud, PointsOnTheBoundaryDistanceHitOutsideTheRangeToo) {
    const Pointcloud c = make({{0, 0, 0}, {3, 4, 0}}, 0.0f, 0.5f, 0.0f);
    EXPECT_TRUE(c.tree_collides({0, 0, 0}, 5.0f));  // (3, 4, 0) at exactly 5, far outside the range
    EXPECT_TRUE(c.tree_collides({6, 8, 0}, 5.0f));  // both at 5 and 10
    EXPECT_FALSE(c.tree_collides({6, 8, 0}, std::nextafter(5.0f, 0.0f)));
    EXPECT_FALSE(c.tree_collides({0, 0, std::nanf("")}, 100.0f));
    EXPECT_TRUE(c.tree_collides({100, 0, 0}, inf));
}

// ---- placed clouds ----------------------------------------------------------------------------

struct D3 {
    double x, y, z;
};

// World position of a cloud point: the inverse of p' = M p + t, in double.
D3 world_of(const Affine3 &a, Vec3 p) {
    const auto &m = a.matrix3;
    const double M[3][3] = {{m.x_axis.x, m.y_axis.x, m.z_axis.x},
                            {m.x_axis.y, m.y_axis.y, m.z_axis.y},
                            {m.x_axis.z, m.y_axis.z, m.z_axis.z}};
    const double b[3] = {double(p.x) - a.translation.x, double(p.y) - a.translation.y, double(p.z) - a.translation.z};
    // Cramer's rule.
    auto det3 = [](const double A[3][3]) {
        return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
               A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    };
    const double det = det3(M);
    double out[3];
    for (int k = 0; k < 3; ++k) {
        double A[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) A[i][j] = j == k ? b[i] : M[i][j];
        out[k] = det3(A) / det;
    }
    return {out[0], out[1], out[2]};
}

// Placements: rotations with translations, scalings (uniform and not), shears.
Affine3 random_placement(std::mt19937 &rng, int kind) {
    std::uniform_real_distribution<float> u(-1, 1), us(0.3f, 3.0f);
    const linal::Quat q = linal::normalize(linal::Quat{u(rng), u(rng), u(rng), u(rng)});
    Affine3 a = Affine3::from_rotation_translation(q, {u(rng) * 10, u(rng) * 10, u(rng) * 10});
    if (kind >= 1) {
        const float sx = us(rng), sy = kind >= 2 ? us(rng) : sx, sz = kind >= 2 ? us(rng) : sx;
        a.matrix3.x_axis = a.matrix3.x_axis * sx;
        a.matrix3.y_axis = a.matrix3.y_axis * sy;
        a.matrix3.z_axis = a.matrix3.z_axis * sz;
    }
    if (kind >= 3) a.matrix3.y_axis = a.matrix3.y_axis + a.matrix3.x_axis * u(rng);
    return a;
}

TEST(Pointcloud, BoundsOfAPlacedCloudEncloseItInTheWorld) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        auto pts = random_points(1 + round % 40, rng);
        for (auto &p : pts) p = p * 3.0f + Vec3{5, -2, 1};
        const float pr = (round % 3) * 0.1f;
        Pointcloud c = make(pts, 0.0f, 0.5f, pr);
        c.inverse_transform = random_placement(rng, round % 4);
        const Affine3 &a = *c.inverse_transform;
        const Sphere s = broadphase(c);
        const Cuboid b = aabb(c);
        // A ball of radius pr in the cloud frame reaches at most pr * (largest stretch of the
        // inverse) in the world; sampling its directions checks the bound from outside.
        std::uniform_real_distribution<float> u(-1, 1);
        for (const Vec3 &p : pts) {
            for (int k = 0; k < 20; ++k) {
                Vec3 dir{u(rng), u(rng), u(rng)};
                const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
                if (len < 1e-3f) continue;
                const Vec3 onball = k == 0 ? p : p + dir * (pr / len);
                const D3 w = world_of(a, onball);
                const double dx = w.x - s.center.x, dy = w.y - s.center.y, dz = w.z - s.center.z;
                ASSERT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), double(s.radius) * (1 + 1e-6) + 1e-6)
                    << "round " << round;
                const double wc[3] = {w.x, w.y, w.z};
                const float cc[3] = {b.center.x, b.center.y, b.center.z};
                for (int i = 0; i < 3; ++i)
                    ASSERT_LE(std::fabs(wc[i] - cc[i]), double(b.half_extents[i]) * (1 + 1e-6) + 1e-6)
                        << "round " << round << " axis " << i;
            }
        }
        // A rigid placement keeps the untransformed radius, up to rounding.
        if (round % 4 == 0) {
            Pointcloud own = c;
            own.inverse_transform.reset();
            EXPECT_NEAR(s.radius, broadphase(own).radius, 1e-4f * (1 + broadphase(own).radius));
        }
    }
}

// The single-precision formula of an unmoved cloud's sphere can round below its farthest point; the
// sphere holds every point exactly, and keeps the formula's radius wherever that radius does.
TEST(Pointcloud, TheSphereOfAnUnmovedCloudHoldsEveryPointExactly) {
    std::mt19937 rng(5);
    int kept = 0;
    for (int round = 0; round < 2000; ++round) {
        const auto pts = random_points(2, rng);
        const Sphere s = broadphase(make(pts, 0, 1, 0));
        const Vec3 d = pts[1] - pts[0];
        const float formula = 0.5f * std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
        double farthest = 0.0;
        for (const Vec3 &p : pts) {
            const double dx = double(p.x) - s.center.x, dy = double(p.y) - s.center.y, dz = double(p.z) - s.center.z;
            farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        ASSERT_LE(farthest, double(s.radius)) << "round " << round;
        if (farthest <= double(formula)) {
            EXPECT_EQ(s.radius, formula) << "round " << round;
            ++kept;
        } else {
            // The least float at or above the farthest distance, give or take the square root's margin.
            float least = float(farthest);
            if (double(least) < farthest) least = std::nextafter(least, inf);
            EXPECT_LE(s.radius, std::nextafter(least, inf)) << "round " << round;
        }
    }
    EXPECT_GT(kept, 800);
}

// Through a scene, a shape meets a cloud exactly when the cloud's own test says so: whatever the
// placement stretches (a shape's radii are kept in the cloud's frame) and however far it puts the
// cloud (the map rounds there).
TEST(Pointcloud, AScenesAnswerIsTheCloudsOwnWhereverTheCloudIsPlaced) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(-1, 1), size(0.02f, 1.0f), reach(0.0f, 3.5f);
    int hits = 0, misses = 0;
    for (int round = 0; round < 3000; ++round) {
        Pointcloud c = make(random_points(1 + round % 12, rng), 0.0f, 1.0f, (round % 3) * 0.1f);
        Affine3 a = random_placement(rng, round % 4);
        if (round % 5 == 4) a.translation = a.translation * 1e5f;
        c.inverse_transform = a;
        Collider<Pointcloud> scene;
        add_to_shapes(c, scene);
        const D3 w = world_of(a, c.spheres.sphere(round % c.spheres.len()).center);
        const Vec3 dir = linal::normalize(Vec3{u(rng), u(rng), u(rng)});
        const float r = size(rng);
        const Vec3 centre = Vec3{float(w.x), float(w.y), float(w.z)} + dir * (r * reach(rng));
        const Sphere sphere{centre, round % 7 == 0 ? 0.0f : r};
        const Capsule capsule = Capsule::from_dir(centre, dir * r, r * 0.5f);
        const Cuboid box = Cuboid::from_axes(centre, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {r, r * 0.5f, r});
        const bool own[3] = {collides(sphere, c), collides(capsule, c), collides(box, c)};
        const bool got[3] = {query_collider(sphere, scene), query_collider(capsule, scene), query_collider(box, scene)};
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(got[k], own[k]) << "round " << round << " shape " << k;
            (own[k] ? hits : misses)++;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

TEST(Pointcloud, ATranslatedCloudIsBoundWhereItIs) {
    Pointcloud c = make({{0, 0, 0}, {2, 0, 0}}, 0, 1, 0.5f);
    // World -> cloud frame subtracts (10, 0, 0): the cloud sits at x = 10..12.
    c.inverse_transform = Affine3::from_translation({-10, 0, 0});
    const Sphere s = broadphase(c);
    EXPECT_FLOAT_EQ(s.center.x, 11.0f);
    EXPECT_FLOAT_EQ(s.radius, 1.5f);
    EXPECT_GE(s.radius, 1.5f);
    const Cuboid b = aabb(c);
    EXPECT_FLOAT_EQ(b.center.x, 11.0f);
    EXPECT_FLOAT_EQ(b.half_extents[0], 1.5f);
    EXPECT_GE(b.half_extents[0], 1.5f);
}

TEST(Pointcloud, ASingularPlacementIsUnbounded) {
    Pointcloud c = make({{0, 0, 0}, {2, 0, 0}}, 0, 1, 0.5f);
    c.inverse_transform = Affine3::from_scale({1, 0, 1});
    EXPECT_EQ(broadphase(c).radius, inf);
    EXPECT_EQ(aabb(c).half_extents[1], inf);
}

// Largest singular value of the inverse of the placement's matrix, in long double by cyclic Jacobi
// sweeps on N^T N run to convergence: the reach of a unit ball of the cloud frame in the world.
long double inverse_stretch(const Affine3 &a) {
    const auto &m = a.matrix3;
    const long double M[3][3] = {{m.x_axis.x, m.y_axis.x, m.z_axis.x},
                                 {m.x_axis.y, m.y_axis.y, m.z_axis.y},
                                 {m.x_axis.z, m.y_axis.z, m.z_axis.z}};
    long double N[3][3];
    const long double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                            M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                            M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cofactor of M[j][i], over the determinant.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            N[i][j] = (M[r0][c0] * M[r1][c1] - M[r0][c1] * M[r1][c0]) / det;
        }
    long double S[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            S[i][j] = 0;
            for (int k = 0; k < 3; ++k) S[i][j] += N[k][i] * N[k][j];
        }
    for (int sweep = 0; sweep < 60; ++sweep)
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (S[p][q] == 0) continue;
                const long double th = 0.5L * std::atan2(2 * S[p][q], S[p][p] - S[q][q]);
                const long double c = std::cos(th), s = std::sin(th);
                for (int k = 0; k < 3; ++k) {  // S G
                    const long double a = S[k][p], b = S[k][q];
                    S[k][p] = c * a + s * b, S[k][q] = c * b - s * a;
                }
                for (int k = 0; k < 3; ++k) {  // G^T (S G)
                    const long double a = S[p][k], b = S[q][k];
                    S[p][k] = c * a + s * b, S[q][k] = c * b - s * a;
                }
            }
    return std::sqrt(std::max({S[0][0], S[1][1], S[2][2]}));
}

// R(q) * diag(s, s, t): the two largest stretches of the inverse are equal, where a closed-form
// eigenvalue is least accurate. A bound sphere that falls short of the ball's reach by even a
// fraction of an ulp can make a scene prefilter miss a touching shape.
TEST(Pointcloud, BoundOfABallUnderEqualStretchesIsNeverShort) {
    struct Case {
        linal::Quat q;
        float s, t;
    };
    std::vector<Case> cases = {
        {{-0x1.786f8p-9f, -0x1.8ff7fap-2f, -0x1.d5babp-1f, 0x1.3619f4p-4f}, 0x1.1570ecp-1f, 0x1.22595cp+1f},
        {{0x1.1b015p-1f, 0x1.3840b6p-2f, 0x1.18a35ep-1f, -0x1.18ecdp-1f}, 0x1.cb1598p+0f, 0x1.7de552p+1f},
        {{0x1.d506f6p-4f, 0x1.f151ep-2f, -0x1.fbb5ccp-2f, -0x1.6be9b2p-1f}, 0x1.a1d042p-2f, 0x1.3495d6p+1f},
    };
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> u(-1, 1), us(0.3f, 3.0f);
    for (int i = 0; i < 3000; ++i)
        cases.push_back({linal::normalize(linal::Quat{u(rng), u(rng), u(rng), u(rng)}), us(rng), us(rng)});
    const float pr = 1000.0f;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &k = cases[i];
        Pointcloud c = make({{0, 0, 0}}, 0, 0, pr);
        Affine3 a = Affine3::from_rotation_translation(k.q, {0, 0, 0});
        a.matrix3.x_axis = a.matrix3.x_axis * k.s;
        a.matrix3.y_axis = a.matrix3.y_axis * k.s;
        a.matrix3.z_axis = a.matrix3.z_axis * k.t;
        c.inverse_transform = a;
        const Sphere s = broadphase(c);
        const long double off = std::sqrt((long double)s.center.x * s.center.x + (long double)s.center.y * s.center.y +
                                          (long double)s.center.z * s.center.z);
        ASSERT_GE((long double)s.radius, off + pr * inverse_stretch(a)) << "case " << i;
    }
}

TEST(Pointcloud, SceneSphereEnclosesPlacedClouds) {
    std::mt19937 rng(5);
    Collider<Pointcloud> scene;
    std::vector<Pointcloud> added;
    for (int i = 0; i < 30; ++i) {
        auto pts = random_points(1 + i, rng);
        Pointcloud c = make(pts, 0.0f, 0.5f, 0.05f);
        if (i % 2) c.inverse_transform = random_placement(rng, i % 4);
        add_to_shapes(c, scene);
        if (i % 7 == 3) add_to_shapes(Sphere{{0, 0, 0}, 0}, scene);
        added.push_back(std::move(c));
        // Every point of every cloud added so far, where it is placed.
        for (const Pointcloud &pc : added) {
            for (std::size_t k = 0; k < pc.spheres.len(); ++k) {
                const Vec3 p = pc.spheres.sphere(k).center;
                const D3 w = pc.inverse_transform ? world_of(*pc.inverse_transform, p) : D3{p.x, p.y, p.z};
                const Sphere &s = scene.bounding_sphere;
                const double dx = w.x - s.center.x, dy = w.y - s.center.y, dz = w.z - s.center.z;
                ASSERT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), double(s.radius) * (1 + 1e-5) + 1e-5)
                    << "after cloud " << i;
            }
        }
    }
    EXPECT_EQ(scene.kind_mask, bits(Kind::pointclouds, Kind::spheres));
    EXPECT_EQ(scene.pointclouds.bounds.len(), 30u);
}

}  // namespace

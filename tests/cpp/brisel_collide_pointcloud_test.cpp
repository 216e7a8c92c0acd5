// Pair tests of point clouds: random clouds, placed or not, against every shape kind, checked
// point by point against exact double-precision distances; collections of clouds; cloud against
// cloud; and the touching, empty and placement cases.
#include <gtest/gtest.h>

#include <functional>

#include <brisel/collide/pair.hpp>
#include <brisel/collide/pointcloud.hpp>
#include <linal/lanes.hpp>

#include "brisel_collide_check.hpp"

using namespace brisel;
namespace lanes = linal::lanes;
using gen::Gen;
using oracle::D3;
using oracle::Verdict;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

constexpr double MARGIN = 1e-4;

// A cloud and its points where it is placed in the world, in double.
struct Cloud {
    Pointcloud record;
    std::vector<D3> world;
};

// The exact world position of a stored point under the inverse of the cloud's placement.
D3 unplace(const Affine3 &m, Vec3 p) {
    const auto &a = m.matrix3;
    const D3 c0 = oracle::widen(a.x_axis), c1 = oracle::widen(a.y_axis), c2 = oracle::widen(a.z_axis);
    const D3 q = oracle::widen(p) - oracle::widen(m.translation);
    // Cramer's rule on the columns.
    const double det = oracle::dot(c0, oracle::cross(c1, c2));
    return {oracle::dot(q, oracle::cross(c1, c2)) / det, oracle::dot(c0, oracle::cross(q, c2)) / det,
            oracle::dot(c0, oracle::cross(c1, q)) / det};
}

// n points around the aim of the generator, in a cloud placed by a random rigid motion half the
// time (the tests take shapes into the cloud's frame, which keeps distances only for rigid ones).
Cloud make_cloud(Gen &g, int n, double spread = 1.5, float point_radius = -1) {
    std::optional<Affine3> placement;
    if (g.rng.chance(0.5)) {
        const auto r = g.rng.rotation();
        placement =
            Affine3{linal::Mat3{gen::narrow(r[0]), gen::narrow(r[1]), gen::narrow(r[2])}, gen::narrow(g.rng.point(3))};
    }
    std::vector<Vec3> pts;
    for (int i = 0; i < n; ++i) {
        const Vec3 w = gen::narrow(g.aim + g.rng.point(spread));
        pts.push_back(placement ? linal::transform_point3(*placement, w) : w);
    }
    const float pr = point_radius >= 0 ? point_radius : float(g.rng.chance(0.2) ? 0.0 : g.rng.uniform(0.0, 0.3));
    auto made = Pointcloud::make(pts, 0.0f, 1.0f, pr);
    Cloud c{std::move(*made), {}};
    c.record.inverse_transform = placement;
    for (const Vec3 &p : pts) c.world.push_back(placement ? unplace(*placement, p) : oracle::widen(p));
    return c;
}

// A cloud touches a shape when some ball of it does: the least distance of a point to the shape,
// less the point radius.
Verdict cloud_verdict(const Cloud &c, const oracle::Shape &shape, double extra_radius = 0) {
    double m = oracle::INF;
    for (const D3 &p : c.world) m = std::min(m, oracle::sdf(shape, p) - c.record.point_radius - extra_radius);
    if (m <= -MARGIN) return Verdict::Hit;
    if (m > MARGIN) return Verdict::Miss;
    return Verdict::Unsure;
}

// Sizes around the eight-point blocks.
int cloud_size(Gen &g) {
    static constexpr int sizes[] = {1, 3, 7, 8, 9, 16, 21, 40};
    return sizes[g.rng.integer(0, 7)];
}

enum class Sided { exact, conservative };

// Clouds of the given spread around the shape's aim, moved off it by up to `jitter`.
template <class Make, class Test>
void clouds_against(std::uint64_t seed, Make make_shape, Test test, Sided sided = Sided::exact, double spread = 1.5,
                    double jitter = 0, int n = 800) {
    Gen g(seed);
    int hit = 0, miss = 0;
    for (int i = 0; i < n; ++i) {
        const auto shape = make_shape(g);
        g.aim = g.aim + g.rng.point(jitter);
        const Cloud c = make_cloud(g, cloud_size(g), spread);
        const Verdict v = cloud_verdict(c, check::oshape(shape));
        if (v == Verdict::Unsure) continue;
        (v == Verdict::Hit ? hit : miss)++;
        const bool got = test(check::record(shape), c.record);
        if (sided == Sided::conservative && v == Verdict::Miss) continue;
        ASSERT_EQ(got, v == Verdict::Hit) << i << " " << check::text(shape) << " placed "
                                          << c.record.inverse_transform.has_value() << " points " << c.world.size();
    }
    EXPECT_GE(hit, n / 10);
    EXPECT_GE(miss, n / 10);
}

#define MAKE(expr) [](Gen &g) { return expr; }

TEST(CloudPairs, C1_SphereAsksTheTree) {
    clouds_against(41, MAKE(g.sphere()), sphere_pointcloud_collides<Form::bounded>);
}
TEST(CloudPairs, C2_Plane) {
    clouds_against(42, MAKE(g.plane()), plane_pointcloud_collides<Form::bounded>, Sided::exact, 0.3, 1.5);
}
TEST(CloudPairs, C2_Line) {
    clouds_against(
        43,
        [](Gen &g) {
            g.spread = 0.3;
            return g.line();
        },
        line_pointcloud_collides<Form::bounded, Line>, Sided::exact, 0.6);
}
TEST(CloudPairs, C2_Ray) {
    clouds_against(
        44,
        [](Gen &g) {
            g.spread = 0.3;
            return g.ray();
        },
        line_pointcloud_collides<Form::bounded, Ray>, Sided::exact, 0.6);
}
TEST(CloudPairs, C2_Segment) {
    clouds_against(
        45,
        [](Gen &g) {
            g.spread = 0.3;
            return g.segment();
        },
        line_pointcloud_collides<Form::bounded, LineSegment>, Sided::exact, 0.6);
}
TEST(CloudPairs, C2_Polygon) { clouds_against(46, MAKE(g.polygon()), polygon_pointcloud_collides<Form::bounded>); }
TEST(CloudPairs, C2_Cuboid) {
    clouds_against(47, MAKE(g.cuboid()), cuboid_pointcloud_collides<Form::bounded>);
    clouds_against(48, MAKE(g.cuboid()), cuboid_pointcloud_collides<Form::narrow>);
}
TEST(CloudPairs, C2_Capsule) {
    clouds_against(49, MAKE(g.capsule()), capsule_pointcloud_collides<Form::bounded>);
    clouds_against(50, MAKE(g.capsule()), capsule_pointcloud_collides<Form::narrow>);
}
TEST(CloudPairs, C2_Cylinder) {
    clouds_against(51, MAKE(g.cylinder()), cylinder_pointcloud_collides<Form::bounded>);
    clouds_against(52, MAKE(g.cylinder()), cylinder_pointcloud_collides<Form::narrow>);
}
// With a point radius the face-plane test is conservative near edges and corners; points alone
// (radius 0) are decided exactly.
TEST(CloudPairs, C2_Polytope) {
    clouds_against(53, MAKE(g.polytope()), polytope_pointcloud_collides<Form::bounded>, Sided::conservative);
    clouds_against(54, MAKE(g.polytope()), polytope_pointcloud_collides<Form::narrow>, Sided::conservative);
}
TEST(CloudPairs, C2_PolytopeWithBarePoints) {
    Gen g(55);
    int decided = 0;
    for (int i = 0; i < 600; ++i) {
        const auto p = g.polytope();
        const Cloud c = make_cloud(g, cloud_size(g), 1.0, 0.0f);
        const Verdict v = cloud_verdict(c, p.shape);
        if (v == Verdict::Unsure) continue;
        ++decided;
        ASSERT_EQ(polytope_pointcloud_collides<Form::bounded>(p.record, c.record), v == Verdict::Hit) << i;
        ASSERT_EQ(polytope_pointcloud_collides<Form::narrow>(p.record, c.record), v == Verdict::Hit) << i;
    }
    EXPECT_GE(decided, 500);
}

// The matrix sends every shape to the cloud's test, whichever side the cloud is on.
TEST(CloudPairs, MatrixCellsForwardToTheCloud) {
    Gen g(56);
    for (int i = 0; i < 200; ++i) {
        const Cloud c = make_cloud(g, cloud_size(g));
        const Sphere s = g.sphere();
        const Capsule k = g.capsule();
        const Cuboid b = g.cuboid();
        const Cylinder y = g.cylinder();
        const auto t = g.polytope();
        const ConvexPolygon p = g.polygon();
        const Plane q = g.plane();
        const Line l = g.line();
        const Ray r = g.ray();
        const LineSegment sg = g.segment();
        const Pointcloud &cl = c.record;
        EXPECT_EQ(collides(cl, s), sphere_pointcloud_collides<Form::bounded>(s, cl));
        EXPECT_EQ(collides(s, cl), sphere_pointcloud_collides<Form::bounded>(s, cl));
        EXPECT_EQ(collides(k, cl), capsule_pointcloud_collides<Form::bounded>(k, cl));
        EXPECT_EQ(collides<Form::narrow>(k, cl), capsule_pointcloud_collides<Form::narrow>(k, cl));
        EXPECT_EQ(collides(b, cl), cuboid_pointcloud_collides<Form::bounded>(b, cl));
        EXPECT_EQ(collides(y, cl), cylinder_pointcloud_collides<Form::bounded>(y, cl));
        EXPECT_EQ(collides(t.record, cl), polytope_pointcloud_collides<Form::bounded>(t.record, cl));
        EXPECT_EQ(collides(p, cl), polygon_pointcloud_collides<Form::bounded>(p, cl));
        EXPECT_EQ(collides(q, cl), plane_pointcloud_collides<Form::bounded>(q, cl));
        EXPECT_EQ(collides(l, cl), line_pointcloud_collides<Form::bounded>(l, cl));
        EXPECT_EQ(collides(r, cl), line_pointcloud_collides<Form::bounded>(r, cl));
        EXPECT_EQ(collides(sg, cl), line_pointcloud_collides<Form::bounded>(sg, cl));
    }
}

// ---- collections -------------------------------------------------------------------------------------

// A collection against a shape behind the shape's own bound sphere.
template <class Q>
bool clouds_collide(const BroadCollection<Pointcloud> &clouds, const Q &q) {
    return pointclouds_collide(clouds, q, broadphase(q));
}

template <class Make, class Test>
void collection_against(std::uint64_t seed, Make make_shape, Test test) {
    Gen g(seed);
    int hit = 0, miss = 0;
    for (int i = 0; i < 300; ++i) {
        const auto shape = make_shape(g);
        std::vector<Cloud> clouds;
        BroadCollection<Pointcloud> coll;
        const int m = g.rng.integer(0, 3);
        bool any_hit = false, all_decided = true;
        for (int j = 0; j < m; ++j) {
            clouds.push_back(make_cloud(g, cloud_size(g), 1.2));
            coll.push(clouds.back().record);
            const Verdict v = cloud_verdict(clouds.back(), check::oshape(shape));
            any_hit |= v == Verdict::Hit;
            all_decided &= v != Verdict::Unsure;
        }
        if (!any_hit && !all_decided) continue;
        (any_hit ? hit : miss)++;
        ASSERT_EQ(test(coll, check::record(shape)), any_hit) << i << " " << check::text(shape);
    }
    EXPECT_GE(hit, 30);
    EXPECT_GE(miss, 30);
}

TEST(CloudCollections, AgreeWithEveryCloud) {
    const auto test = [](const BroadCollection<Pointcloud> &c, const auto &s) { return clouds_collide(c, s); };
    collection_against(61, MAKE(g.sphere()), test);
    collection_against(62, MAKE(g.capsule()), test);
    collection_against(63, MAKE(g.cylinder()), test);
    collection_against(64, MAKE(g.cuboid()), test);
    collection_against(65, MAKE(g.polygon()), test);
}

TEST(CloudCollections, PolytopeIsConservative) {
    Gen g(66);
    for (int i = 0; i < 300; ++i) {
        const auto p = g.polytope();
        BroadCollection<Pointcloud> coll;
        bool any_hit = false;
        for (int j = 0; j < 3; ++j) {
            const Cloud c = make_cloud(g, cloud_size(g), 1.2);
            coll.push(c.record);
            any_hit |= cloud_verdict(c, p.shape) == Verdict::Hit;
        }
        if (any_hit) {
            ASSERT_TRUE(clouds_collide(coll, p.record)) << i;
        }
    }
}

TEST(CloudCollections, CloudAgainstCloud) {
    Gen g(67);
    int hit = 0, miss = 0;
    for (int i = 0; i < 400; ++i) {
        const Cloud other = make_cloud(g, cloud_size(g), 1.5);
        BroadCollection<Pointcloud> coll;
        double m = oracle::INF;
        for (int j = 0; j < 2; ++j) {
            const Cloud c = make_cloud(g, cloud_size(g), 1.5);
            coll.push(c.record);
            for (const D3 &p : c.world)
                for (const D3 &q : other.world)
                    m = std::min(m, oracle::norm(p - q) - c.record.point_radius - other.record.point_radius);
        }
        if (std::fabs(m) < MARGIN) continue;
        (m < 0 ? hit : miss)++;
        ASSERT_EQ(clouds_collide(coll, other.record), m < 0) << i;
    }
    EXPECT_GE(hit, 40);
    EXPECT_GE(miss, 40);
}

// The lane helpers give, lane by lane, the scalar results, sign of zero and NaN included.
TEST(CloudLanes, HelpersMatchTheScalarForms) {
    const float nan = std::nanf(""), inf = INF_F32;
    const float values[] = {-0.0f, 0.0f, -1.5f, 2.5f, nan, inf, -inf, 1e-30f, 0.75f, 1.0f, -3e38f, 0.5f};
    for (std::size_t o = 0; o + 4 <= std::size(values); o += 4) {
        const lanes::F4 v = lanes::load(values + o);
        const lanes::F4 a = lanes::abs(v), p = lanes::positive_part(v), c = lanes::clamp(v, 0.0f, 1.0f);
        for (int i = 0; i < 4; ++i) {
            const float x = values[o + i];
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(std::fabs(x)));
            const float pp = x < 0.0f ? 0.0f : x;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(p[i]), std::bit_cast<std::uint32_t>(pp));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(c[i]),
                      std::bit_cast<std::uint32_t>(collide::clamp_nan_through(x, 0.0f, 1.0f)));
        }
        EXPECT_EQ(lanes::any(v > 2.0f),
                  (values[o] > 2) | (values[o + 1] > 2) | (values[o + 2] > 2) | (values[o + 3] > 2));
    }
}

// ---- cases ---------------------------------------------------------------------------------------------

Pointcloud cloud_of(std::vector<Vec3> pts, float pr) { return *Pointcloud::make(pts, 0.0f, 1.0f, pr); }

// A point at exactly the touching distance, in an eight-point block (index 3) or in the tail
// (index 8) of a nine-point cloud: contact counts in both formulas; moved out a little it does not.
TEST(CloudCases, ContactCountsInBlocksAndTail) {
    const auto cloud_with = [](Vec3 p, std::size_t at) {
        std::vector<Vec3> pts(9, Vec3{100, 100, 100});
        pts[at] = p;
        return cloud_of(pts, 0.5f);
    };
    const Cuboid box = Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 1, 1});
    const Capsule capsule = Capsule::from_points({0, 0, 0}, {0, 0, 2}, 1);
    const Cylinder cylinder = Cylinder::from_points({0, 0, 0}, {0, 0, 2}, 1);
    std::vector<HalfSpace> planes{{{1, 0, 0}, 1},  {{-1, 0, 0}, 1}, {{0, 1, 0}, 1},
                                  {{0, -1, 0}, 1}, {{0, 0, 1}, 1},  {{0, 0, -1}, 1}};
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    const ConvexPolytope cube = ConvexPolytope::make(planes, corners);
    for (std::size_t at : {3u, 8u}) {
        EXPECT_TRUE(collides(cloud_with({0, 0, 0.5f}, at), Plane{{0, 0, 1}, 0})) << at;
        EXPECT_FALSE(collides(cloud_with({0, 0, 0.5001f}, at), Plane{{0, 0, 1}, 0})) << at;
        for (bool narrow : {false, true}) {
            const auto test = [&](const Pointcloud &c, const auto &shape) {
                return narrow ? collides<Form::narrow>(c, shape) : collides(c, shape);
            };
            EXPECT_TRUE(test(cloud_with({1.5f, 0, 0}, at), box)) << at;
            EXPECT_FALSE(test(cloud_with({1.5001f, 0, 0}, at), box)) << at;
            EXPECT_TRUE(test(cloud_with({1.5f, 0, 1}, at), capsule)) << at;
            EXPECT_FALSE(test(cloud_with({1.5001f, 0, 1}, at), capsule)) << at;
            EXPECT_TRUE(test(cloud_with({1.5f, 0, 1}, at), cylinder)) << at;
            EXPECT_FALSE(test(cloud_with({1.5001f, 0, 1}, at), cylinder)) << at;
            EXPECT_TRUE(test(cloud_with({1.5f, 0, 0}, at), cube)) << at;
            EXPECT_FALSE(test(cloud_with({1.5001f, 0, 0}, at), cube)) << at;
        }
        // Beyond the rim: 0.625 from the rim circle, with a point radius of 0.625.
        std::vector<Vec3> pts(9, Vec3{100, 100, 100});
        pts[at] = {1.375f, 0, 2.5f};
        EXPECT_TRUE(collides<Form::narrow>(cloud_of(pts, 0.625f), cylinder)) << at;
        EXPECT_FALSE(collides<Form::narrow>(cloud_of(pts, 0.6249f), cylinder)) << at;
    }
}

// A unit vector at right angles to v.
Vec3 across(Vec3 v) {
    const Vec3 w = std::fabs(v.x) < 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return linal::normalize(linal::cross(v, w));
}

// Points near their touching distance from every scanned kind, each asked alone, in an eight-point
// block and in the tail of a nine-point cloud (the other points far off): the answers are the
// same wherever the point stands. The cylinder's points lie beyond a cap within 5e-4 of its radius
// from touching the rim circle, with point radii down to none, where a squared form of the rim
// test loses its digits; those are also checked against the exact distance.
TEST(CloudCases, APointAnswersAlikeWhereverItStands) {
    std::mt19937 rng(1140);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), u01(0.0f, 1.0f);
    std::uniform_int_distribution<int> ulps(-2, 2);
    const Vec3 far{1e4f, 1e4f, 1e4f};
    enum { plane, line, ray, segment, capsule, cuboid, polytope, cylinder, kinds };
    int differ[kinds] = {}, wrong_rim = 0, decided_rim = 0;
    const auto alike = [&](int kind, Vec3 p, float pr, Vec3 off, auto test) {
        std::vector<Vec3> block(8, off), tail(9, off);
        block[3] = p;
        tail[8] = p;
        const bool alone = test(cloud_of({p}, pr));
        differ[kind] += test(cloud_of(block, pr)) != alone || test(cloud_of(tail, pr)) != alone;
        return alone;
    };
    const auto random_vec = [&] { return Vec3{u(rng), u(rng), u(rng)}; };
    std::vector<HalfSpace> faces{{{1, 0, 0}, 1},  {{-1, 0, 0}, 1}, {{0, 1, 0}, 1},
                                 {{0, -1, 0}, 1}, {{0, 0, 1}, 1},  {{0, 0, -1}, 1}};
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    const ConvexPolytope cube = ConvexPolytope::make(faces, corners);
    for (int i = 0; i < 3000; ++i) {
        const float pr = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 1e-4f * u01(rng) : 0.5f * u01(rng);
        const Vec3 p = random_vec();

        const Vec3 n = random_vec();
        float d = linal::dot(n, p) - pr;
        for (int k = ulps(rng); k != 0; k -= k > 0 ? 1 : -1) d = std::nextafter(d, k * INF_F32);
        alike(plane, p, pr, p + n * 1000.0f, [&](const Pointcloud &c) { return collides(c, Plane{n, d}); });

        const Vec3 o = random_vec(), e = random_vec(), side = across(e);
        const Vec3 q = o + e * (2.0f * u01(rng) - 0.5f) + side * pr;
        const Vec3 q_off = q + side * 1000.0f;
        alike(line, q, pr, q_off, [&](const Pointcloud &c) { return collides(c, Line{o, e}); });
        alike(ray, q, pr, q_off, [&](const Pointcloud &c) { return collides(c, Ray{o, e}); });
        alike(segment, q, pr, q_off, [&](const Pointcloud &c) { return collides(c, LineSegment{o, o + e}); });

        const float radius = 0.2f + u01(rng);
        const Capsule k = Capsule::from_dir(o, e, radius);
        const Vec3 on_capsule = o + e * (1.6f * u01(rng) - 0.3f) + side * (radius + pr);
        alike(capsule, on_capsule, pr, far, [&](const Pointcloud &c) { return collides<Form::narrow>(c, k); });

        const Vec3 a0 = linal::normalize(e), a1 = across(a0), a2 = linal::cross(a0, a1);
        const std::array<Vec3, 3> axes =
            i % 2 ? std::array<Vec3, 3>{a0, a1, a2} : std::array<Vec3, 3>{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        const Cuboid box = Cuboid::from_axes(o, axes, {0.3f, 0.2f, 0.1f});
        const Vec3 on_box = o + axes[0] * (0.3f + pr) + axes[1] * (0.2f * u(rng)) + axes[2] * (0.1f * u(rng));
        alike(cuboid, on_box, pr, far, [&](const Pointcloud &c) { return collides<Form::narrow>(c, box); });

        const Vec3 on_cube{1.0f + pr, u(rng), u(rng)};
        alike(polytope, on_cube, pr, far, [&](const Pointcloud &c) { return collides<Form::narrow>(c, cube); });

        // Off a rim circle, outwards in the plane of the axis and the radius.
        const Cylinder cyl = Cylinder::from_dir(o, e, radius);
        const float turn = 6.2831855f * u01(rng), tilt = 1.5707964f * u01(rng);
        const bool top = i % 2 == 0;
        const Vec3 out = a1 * std::cos(turn) + a2 * std::sin(turn);
        const Vec3 rim = o + (top ? e : Vec3{0, 0, 0}) + out * radius;
        const float gap = pr + 5e-4f * radius * (2.0f * u01(rng) - 1.0f);
        const Vec3 beyond = rim + (out * std::cos(tilt) + a0 * ((top ? 1.0f : -1.0f) * std::sin(tilt))) * gap;
        const bool got =
            alike(cylinder, beyond, pr, far, [&](const Pointcloud &c) { return collides<Form::narrow>(c, cyl); });
        const double exact = oracle::sdf(check::oshape(cyl), oracle::widen(beyond)) - pr;
        if (std::fabs(exact) > 1e-5 * radius) {
            ++decided_rim;
            wrong_rim += got != (exact <= 0);
        }
    }
    for (int kind = 0; kind < kinds; ++kind) EXPECT_EQ(differ[kind], 0) << "kind " << kind;
    EXPECT_EQ(wrong_rim, 0);
    EXPECT_GT(decided_rim, 2000);
}

TEST(CloudCases, EmptyCloudTouchesNothing) {
    const Pointcloud c = cloud_of({}, 0.5f);
    EXPECT_FALSE(collides(c, Sphere{{0, 0, 0}, 100}));
    EXPECT_FALSE(collides(c, Plane{{0, 0, 1}, 100}));
    EXPECT_FALSE(collides(c, Line{{0, 0, 0}, {1, 0, 0}}));
    EXPECT_FALSE(collides<Form::narrow>(
        c, Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {9, 9, 9})));
    EXPECT_FALSE(collides(c, ConvexPolytope::make({}, {{0, 0, 0}})));
    BroadCollection<Pointcloud> coll;
    EXPECT_FALSE(clouds_collide(coll, Sphere{{0, 0, 0}, 100}));
    coll.push(c);
    EXPECT_FALSE(clouds_collide(coll, Sphere{{0, 0, 0}, 100}));
    EXPECT_FALSE(clouds_collide(coll, cloud_of({{0, 0, 0}}, 1.0f)));
}

TEST(CloudCases, TouchingCountsForPlanesAndLines) {
    const Pointcloud c = cloud_of({{0, 0, 2}}, 0.5f);
    EXPECT_TRUE(collides(c, Plane{{0, 0, 1}, 1.5f}));
    EXPECT_FALSE(collides(c, Plane{{0, 0, 1}, 1.49f}));
    EXPECT_TRUE(collides(c, Line{{5, 0, 1.5f}, {1, 0, 0}}));
    EXPECT_FALSE(collides(c, Line{{5, 0, 1.49f}, {1, 0, 0}}));
    EXPECT_TRUE(collides(c, LineSegment{{0, 0, 0}, {0, 0, 1.5f}}));
    EXPECT_FALSE(collides(c, LineSegment{{0, 0, 0}, {0, 0, 1.49f}}));
    // A ray does not reach behind its origin beyond the point radius.
    EXPECT_TRUE(collides(c, Ray{{0, 0, 2.5f}, {0, 0, 1}}));
    EXPECT_FALSE(collides(c, Ray{{0, 0, 2.51f}, {0, 0, 1}}));
    // A line of negligible direction is its origin.
    EXPECT_TRUE(collides(c, Line{{0, 0.5f, 2}, {1e-4f, 0, 0}}));
    EXPECT_FALSE(collides(c, Line{{0, 0.51f, 2}, {1e-4f, 0, 0}}));
}

TEST(CloudCases, TranslatedCloudAnswersAsTheMovedCloud) {
    Pointcloud c = cloud_of({{0, 0, 0}, {1, 0, 0}}, 0.25f);
    // Placed 5 up: world z = 5 maps to 0.
    c.inverse_transform = Affine3::from_translation({0, 0, -5});
    const Pointcloud moved = cloud_of({{0, 0, 5}, {1, 0, 5}}, 0.25f);
    for (float d : {4.0f, 4.75f, 4.8f, 5.0f, 5.25f, 5.3f}) {
        const Plane below{{0, 0, -1}, -d};  // z >= d
        EXPECT_EQ(collides(c, below), collides(moved, below)) << d;
        EXPECT_EQ(collides(c, Sphere{{0, 0, d}, 0.1f}), collides(moved, Sphere{{0, 0, d}, 0.1f})) << d;
    }
    EXPECT_TRUE(collides(c, Plane{{0, 0, -1}, -5.25f}));
    EXPECT_FALSE(collides(c, Plane{{0, 0, -1}, -5.3f}));
}

TEST(CloudCases, PointJustOutsideAPolygonEdgeCountsAsInside) {
    const ConvexPolygon p = ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    EXPECT_TRUE(collides(cloud_of({{1.0000005f, 0, 0}}, 0.0f), p));
    EXPECT_FALSE(collides(cloud_of({{1.00001f, 0, 0}}, 0.0f), p));
    EXPECT_TRUE(collides(cloud_of({{0.3f, 0.3f, 0.5f}}, 0.5f), p));
}

TEST(CloudCases, APointPastASmallPolygonsCornerIsPastItsBound) {
    // The edge slack takes points an absolute 1e-6 past each edge, past a corner farther than the
    // polygon's bound sphere reaches: such a point's ball misses, as the pair test of that ball says.
    const float h = 1e-3f;
    const ConvexPolygon p = ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {{-h, -h}, {h, -h}, {h, h}, {-h, h}});
    const Vec3 past{h + 0.6e-6f, h + 0.6e-6f, 0};
    EXPECT_FALSE(collides(Sphere{past, 0.0f}, p));
    EXPECT_FALSE(collides(cloud_of({past}, 0.0f), p));
    EXPECT_TRUE(collides(cloud_of({past}, 1e-6f), p));
    EXPECT_TRUE(collides(cloud_of({{h + 0.6e-6f, 0, 0}}, 0.0f), p));  // past an edge, within the bound
}

// A cylinder whose axis is so long that its squared length overflows is, to the pair tests, the
// ball of its radius about p1; a cloud sees it so too.
TEST(CloudCases, ACylinderWhoseAxisOverflowsIsTheBallOfItsRadius) {
    const Cylinder c = Cylinder::from_dir({0, 0, 0}, {0, 1e30f, 0}, 5.0f);
    for (const Form f : {Form::bounded, Form::narrow}) {
        const auto hits = [&](Vec3 p) {
            const Pointcloud cloud = cloud_of({p, {100, 100, 100}}, 0.1f);
            return f == Form::bounded ? collides<Form::bounded>(cloud, c) : collides<Form::narrow>(cloud, c);
        };
        EXPECT_TRUE(hits({1, 0, 0}));
        EXPECT_TRUE(hits({0, 0, -5.1f}));
        EXPECT_FALSE(hits({0, 0, -5.2f}));
        EXPECT_EQ(hits({1, 0, 0}), collides(Sphere{{1, 0, 0}, 0.1f}, c));
    }
}

// Exact contacts in single precision, a capsule tip and a box corner on the point: the tree asked
// first must not reject what the point's ball touches.
TEST(CloudCases, ExactContactsPassTheTreeQuestion) {
    const Vec3 q{0.6679721474647522f, 1.435019612312317f, -0.6508100032806396f};
    const Capsule k =
        Capsule::from_points({1.0970100164413452f, q.y, q.z}, {2.305415153503418f, q.y, q.z}, 0.4290378987789154f);
    ASSERT_TRUE(collides(Sphere{q, 0.0f}, k));
    EXPECT_TRUE(collides(cloud_of({q}, 0.0f), k));
    Gen g(35);
    int tried = 0, wrong = 0;
    while (tried < 2000) {
        const Vec3 p{float(g.rng.uniform(-2, 2)), float(g.rng.uniform(-2, 2)), float(g.rng.uniform(-2, 2))};
        const Vec3 far{p.x + float(g.rng.uniform(0.05, 2)), p.y - float(g.rng.uniform(0.05, 2)),
                       p.z + float(g.rng.uniform(0.05, 2))};
        const Cuboid box = Cuboid::from_aabb({p.x, far.y, p.z}, {far.x, p.y, far.z});
        if (!collides(Sphere{p, 0.0f}, box)) continue;
        ++tried;
        wrong += !collides(cloud_of({p}, 0.0f), box);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(CloudCases, PolytopeWithoutPlanesTakesEveryCloudThatPassesTheTree) {
    const ConvexPolytope t = ConvexPolytope::make({}, {{0, 0, 0}, {1, 1, 1}});
    EXPECT_TRUE(collides(cloud_of({{1, 1, 1}}, 0.0f), t));
    EXPECT_FALSE(collides(cloud_of({{9, 9, 9}}, 0.0f), t));               // the tree question fails
    EXPECT_TRUE(collides<Form::narrow>(cloud_of({{9, 9, 9}}, 0.0f), t));  // the scan takes any point
}

TEST(CloudCases, RotationClearsTheAlignedFlagOfAMappedBox) {
    // A quarter turn about z: world (1.5, 0, 0) is stored as (0, 1.5, 0).
    Pointcloud c = cloud_of({{0, 1.5f, 0}}, 0.0f);
    c.inverse_transform = Affine3{linal::Mat3{Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}}, Vec3{0, 0, 0}};
    const Cuboid bar = Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {2, 0.2f, 0.2f});
    EXPECT_TRUE(collides(c, bar));
    EXPECT_TRUE(collides<Form::narrow>(c, bar));
}

TEST(CloudCases, TranslationKeepsAnAlignedBoxAligned) {
    Pointcloud c = cloud_of({{0, 0, 0}}, 0.0f);
    c.inverse_transform = Affine3::from_translation({1, 0, 0});
    Cuboid box = Cuboid::from_axes({-1, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(collides(c, box));
    box.center = {-1.6f, 0, 0};
    EXPECT_FALSE(collides(c, box));
}

TEST(CloudCases, TwoSinglePointCloudsTouchWithinTheSumOfRadii) {
    const Pointcloud a = cloud_of({{0, 0, 0}}, 0.5f);
    for (float d : {0.5f, 0.75f, 0.76f}) {
        const Pointcloud b = cloud_of({{d, 0, 0}}, 0.25f);
        BroadCollection<Pointcloud> ca, cb;
        ca.push(a);
        cb.push(b);
        EXPECT_EQ(clouds_collide(ca, b), d <= 0.75f) << d;
        EXPECT_EQ(clouds_collide(cb, a), d <= 0.75f) << d;
    }
}

TEST(CloudCases, CollectionAnswersByItsClouds) {
    BroadCollection<Pointcloud> coll;
    coll.push(cloud_of({{0, 0, 3}}, 0.0f));
    coll.push(cloud_of({{50, 0, 0}}, 0.0f));
    EXPECT_TRUE(clouds_collide(coll, Sphere{{0, 0, 0}, 3}));
    EXPECT_FALSE(clouds_collide(coll, Sphere{{0, 0, 0}, 2.9f}));
    EXPECT_TRUE(clouds_collide(coll, Sphere{{50, 0, 0.5f}, 0.5f}));
}

}  // namespace

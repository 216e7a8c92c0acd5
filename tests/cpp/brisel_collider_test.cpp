// The scene record: kind mask, scene sphere growth, include, and enclosure of every bounded item.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "brisel/collider.hpp"
#include "brisel_scene_gen.hpp"

using namespace brisel;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
using Scene = Collider<NoPcl>;

void expect_sphere(const Sphere &s, float x, float y, float z, float r) {
    EXPECT_FLOAT_EQ(s.center.x, x);
    EXPECT_FLOAT_EQ(s.center.y, y);
    EXPECT_FLOAT_EQ(s.center.z, z);
    EXPECT_FLOAT_EQ(s.radius, r);
}

// In double: the scene sphere holds the bound, up to the rounding of a few float operations
// relative to the sizes involved.
::testing::AssertionResult encloses(const Sphere &s, const Sphere &b) {
    const double dx = double(b.center.x) - s.center.x, dy = double(b.center.y) - s.center.y,
                 dz = double(b.center.z) - s.center.z;
    const double reach = std::sqrt(dx * dx + dy * dy + dz * dz) + std::fabs(double(b.radius));
    const double scale = std::fabs(double(s.radius)) + std::fabs(double(s.center.x)) + std::fabs(double(s.center.y)) +
                         std::fabs(double(s.center.z)) + 1.0;
    if (reach <= double(s.radius) + 1e-5 * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bound (" << b.center.x << ", " << b.center.y << ", " << b.center.z << "; "
                                         << b.radius << ") reaches " << reach << " but scene sphere (" << s.center.x
                                         << ", " << s.center.y << ", " << s.center.z << "; " << s.radius << ")";
}

// Whether `s` holds the ball of `b` (its radius by magnitude), measured in double.
bool held(const Sphere &s, const Sphere &b) {
    const double dx = double(b.center.x) - s.center.x, dy = double(b.center.y) - s.center.y,
                 dz = double(b.center.z) - s.center.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) + std::fabs(double(b.radius)) <= double(s.radius);
}

template <class PCL>
void expect_encloses_every_bound(const Collider<PCL> &c) {
    if (c.bounding_sphere.radius == inf) return;
    auto all = [&](const SpheresSoA &s) {
        for (std::size_t i = 0; i < s.len(); ++i) EXPECT_TRUE(encloses(c.bounding_sphere, s.sphere(i)));
    };
    all(c.spheres);
    all(c.capsules.bounds);
    all(c.cuboids.bounds);
    all(c.cylinders.bounds);
    all(c.polygons.bounds);
    all(c.polytopes.bounds);
    all(c.points.bounds);
    all(c.segments.bounds);
    all(c.pointclouds.bounds);
}

// The table of collections fixes the mask bits and the serialized names, and each named walk order
// visits its kinds exactly once.
TEST(Collider, CollectionTable) {
    struct Row {
        Kind kind;
        std::uint16_t bit;
        const char *name;
    };
    const Row rows[] = {{Kind::capsules, 0x1, "capsules"},   {Kind::cuboids, 0x2, "cuboids"},
                        {Kind::cylinders, 0x4, "cylinders"}, {Kind::planes, 0x8, "planes"},
                        {Kind::polygons, 0x10, "polygons"},  {Kind::polytopes, 0x20, "polytopes"},
                        {Kind::points, 0x40, "points"},      {Kind::spheres, 0x80, "spheres"},
                        {Kind::lines, 0x100, "lines"},       {Kind::rays, 0x200, "rays"},
                        {Kind::segments, 0x400, "segments"}, {Kind::pointclouds, 0x800, "pointclouds"}};
    for (const Row &r : rows) {
        EXPECT_EQ(bit(r.kind), r.bit);
        EXPECT_EQ(kind_name(r.kind), r.name);
    }
    EXPECT_EQ(unbounded_kinds, 0x308);
    const auto distinct = [](const auto &order) {
        std::uint16_t seen = 0;
        for (Kind k : order) {
            if (seen & bit(k)) return false;
            seen |= bit(k);
        }
        return true;
    };
    EXPECT_TRUE(distinct(order::declared) && distinct(order::query) && distinct(order::bound) &&
                distinct(order::broad) && distinct(order::sweep));
    // Walking a scene visits the members in the table's order.
    Scene c;
    std::vector<const void *> seen;
    for_each_kind<order::declared>(c, [&](auto, const auto &coll) { seen.push_back(&coll); });
    const std::vector<const void *> want{&c.capsules, &c.cuboids, &c.cylinders, &c.planes, &c.polygons, &c.polytopes,
                                         &c.points,   &c.spheres, &c.lines,     &c.rays,   &c.segments, &c.pointclouds};
    EXPECT_EQ(seen, want);
}

TEST(Collider, EmptyScene) {
    const Scene c;
    EXPECT_EQ(c.kind_mask, 0);
    expect_sphere(c.bounding_sphere, 0, 0, 0, 0);
    EXPECT_FALSE(c.holds_bounded_item());
}

struct MergeCase {
    Sphere start;
    Sphere added;
    Sphere want;
};

class SceneSphereGrowth : public ::testing::TestWithParam<MergeCase> {};

TEST_P(SceneSphereGrowth, AddingASphere) {
    const MergeCase m = GetParam();
    Scene c;
    if (m.start.radius != 0 || m.start.center.x != 0) add_to_shapes(m.start, c);
    add_to_shapes(m.added, c);
    expect_sphere(c.bounding_sphere, m.want.center.x, m.want.center.y, m.want.center.z, m.want.radius);
    EXPECT_EQ(c.kind_mask, bit(Kind::spheres));
}

INSTANTIATE_TEST_SUITE_P(Table, SceneSphereGrowth,
                         ::testing::Values(MergeCase{{{0, 0, 0}, 0}, {{1, 2, 3}, 1}, {{1, 2, 3}, 1}},
                                           MergeCase{{{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
                                           MergeCase{{{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},
                                           MergeCase{{{1, 0, 0}, 0}, {{0, 0, 0}, 10}, {{0, 0, 0}, 10}}));

TEST(Collider, ZeroSphereAtOriginStaysEnclosedOnceItIsAnItem) {
    Scene c;
    add_to_shapes(Sphere{{0, 0, 0}, 0}, c);
    expect_sphere(c.bounding_sphere, 0, 0, 0, 0);
    EXPECT_EQ(c.kind_mask, bit(Kind::spheres));
    add_to_shapes(Sphere{{4, 0, 0}, 1}, c);
    // Not (4, 0, 0; 1): the point at the origin is an item and stays inside.
    expect_sphere(c.bounding_sphere, 2.5f, 0, 0, 2.5f);
    expect_encloses_every_bound(c);
}

// Far from the origin the single-precision growth rounds its centre by up to half an ulp of the
// coordinates, more than the margins of the bound tests: the sphere must hold both, exactly (in
// double), where it keeps the growth and where it rounds outward.
TEST(Collider, MergeHoldsBothSpheresFarFromTheOrigin) {
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> side(-1.0f, 1.0f), size(0.0f, 2.0f);
    int left_out = 0;
    for (int i = 0; i < 4000; ++i) {
        const float at = i % 2 ? 1.5e6f : 1e7f;
        const Sphere a{{at * side(rng), at * side(rng), at * side(rng)}, size(rng) * float(i % 3)};
        const Sphere b{{a.center.x + 1e4f * side(rng), a.center.y + 1e4f * side(rng), a.center.z + 1e4f * side(rng)},
                       size(rng)};
        Sphere s = a;
        merge_bounding_sphere(s, b, true);
        left_out += !held(s, a) || !held(s, b);
    }
    EXPECT_EQ(left_out, 0);
    // Near the origin, where the growth holds both, it is kept bit for bit.
    Sphere s{{1, 0, 0}, 1};
    merge_bounding_sphere(s, {{-1, 0, 0}, 1}, true);
    EXPECT_EQ(s.center.x, 0.0f);
    EXPECT_EQ(s.radius, 2.0f);
    // A negative radius reaches as far as its magnitude in the pair tests: it is held so.
    s = {{0, 0, 0}, 1};
    merge_bounding_sphere(s, {{5, 0, 0}, -3}, true);
    EXPECT_TRUE(held(s, {{5, 0, 0}, -3}));
    s = {{0, 0, 0}, 0};
    merge_bounding_sphere(s, {{5, 0, 0}, -3}, false);
    expect_sphere(s, 5, 0, 0, 3);
}

// The merge measures only the spheres a growth step can leave out; the reference measures both,
// one after the other, as any hold does. Where the written step holds both, it comes back bit for
// bit; elsewhere the radius is the least that holds both. Near the origin and far from it, small
// steps and large, negative radii.
TEST(Collider, MergeKeepsTheWrittenStepWhereItHoldsAndElseTheLeastRadius) {
    std::mt19937 rng(39);
    std::uniform_real_distribution<float> side(-1.0f, 1.0f), size(0.001f, 2.0f);
    const float places[] = {0.0f, 3.0f, 1e3f, 1e6f};
    int merged = 0, written_held = 0;
    for (int i = 0; i < 40000; ++i) {
        const float at = places[i % 4];
        const float step = i % 3 == 0 ? 1e-3f : 1.0f;
        const Sphere a{{at + side(rng), at * side(rng), side(rng)}, size(rng)};
        const Sphere b{{a.center.x + step * side(rng), a.center.y + step * side(rng), a.center.z + step * side(rng)},
                       (i % 7 == 0 ? -1.0f : 1.0f) * size(rng) * step};
        Sphere written = a;
        grow_bounding_sphere(written, b);
        Sphere want = written;
        hold_sphere_measured(want, a);
        hold_sphere_measured(want, b);
        Sphere got = a;
        merge_bounding_sphere(got, b, true);
        ++merged;
        written_held += want.radius == written.radius;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.center.x), std::bit_cast<std::uint32_t>(written.center.x)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.center.z), std::bit_cast<std::uint32_t>(written.center.z)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.radius), std::bit_cast<std::uint32_t>(want.radius)) << i;
        ASSERT_TRUE(held(got, a) && held(got, b)) << i;
    }
    EXPECT_GT(written_held, merged / 10);
    // The written step keeps the sphere where, in single precision, r + d is the radius; exactly, the
    // ball reaches 2^-26 past it, and the radius grows by an ulp. Half the ulp nearer, it holds.
    Sphere s{{0, 0, 0}, 1};
    const Sphere past{{1.0f - 0x1p-24f, 0, 0}, 0x1p-24f + 0x1p-26f}, within{{1.0f - 0x1p-24f, 0, 0}, 0x1p-25f};
    merge_bounding_sphere(s, past, true);
    EXPECT_EQ(s.radius, 1.0f + 0x1p-23f);
    s = {{0, 0, 0}, 1};
    merge_bounding_sphere(s, within, true);
    EXPECT_EQ(s.radius, 1.0f);
}

// hold_bounds takes a bound set four spheres at a time: the radius it ends at is hold_sphere's, one
// sphere after the other, over sets of every length with bounds inside, on the boundary, outside and
// NaN.
TEST(Collider, HoldingASetFourAtATimeIsHoldingEachSphere) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int round = 0; round < 400; ++round) {
        const Sphere start{{u(rng), u(rng), u(rng)}, 1.0f + u(rng) * 0.5f};
        SpheresSoA set;
        const int n = round % 37;
        for (int i = 0; i < n; ++i) {
            const float reach = (i + round) % 5 == 0 ? 1.0f : 0.5f;  // some on or past the boundary
            Sphere b{{start.center.x + reach * u(rng), start.center.y + reach * u(rng), start.center.z}, 0.3f * u(rng)};
            if ((i + round) % 23 == 0) b.radius = std::nanf("");
            set.push(b);
        }
        Sphere want = start, got = start;
        for (int i = 0; i < n; ++i) hold_sphere(want, set.sphere(i));
        hold_set(got, set);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got.radius), std::bit_cast<std::uint32_t>(want.radius)) << round;
    }
}

// The frame a bound holds: box axes within bound_frame_tolerance of orthonormal, a cylinder's rdv
// within it of 1 / |dir|^2. Each from both sides of the tolerance, and in the band where single
// precision does not settle it and double does.
TEST(Collider, BoundFrameToleranceFromBothSides) {
    struct Case {
        double off;
        bool holds;
    };
    const Case cases[] = {
        {0x1p-20, true},             // settled in single precision
        {0x1p-18 - 0x1p-23, true},   // within, past the single-precision margin: measured
        {0x1p-18, true},             // at the tolerance
        {0x1p-18 + 0x1p-22, false},  // beyond
    };
    for (const Case &c : cases) {
        const float off = static_cast<float>(c.off);
        // Two axes that are off orthogonal by `off`, and an axis that is off unit length by it.
        EXPECT_EQ(near_orthonormal({Vec3{1, 0, 0}, Vec3{off, 1, 0}, Vec3{0, 0, 1}}), c.holds) << c.off;
        EXPECT_EQ(near_orthonormal({Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, std::sqrt(1.0f + off)}}),
                  std::fabs(double(std::sqrt(1.0f + off)) * double(std::sqrt(1.0f + off)) - 1.0) <=
                      bound_frame_tolerance)
            << c.off;
        Cylinder cylinder = Cylinder::from_dir({0, 0, 0}, {0, 1, 0}, 0.5f);
        cylinder.rdv = 1.0f + off;
        EXPECT_EQ(frame_holds_reach(cylinder), c.holds) << c.off;
    }
}

TEST(Collider, MergeRules) {
    Sphere s{{0, 0, 0}, 0};
    merge_bounding_sphere(s, {{3, 4, 0}, 2}, false);
    expect_sphere(s, 3, 4, 0, 2);
    s = {{0, 0, 0}, 0};
    merge_bounding_sphere(s, {{3, 4, 0}, 2}, true);  // the zero sphere is a point at the origin
    expect_sphere(s, 2.1f, 2.8f, 0, 3.5f);
    s = {{-0.0f, 0, -0.0f}, -0.0f};
    merge_bounding_sphere(s, {{1, 1, 1}, 1}, false);
    expect_sphere(s, 1, 1, 1, 1);
    // NaN leaves the sphere unchanged; so does an infinite radius.
    s = {{1, 0, 0}, 2};
    merge_bounding_sphere(s, {{std::nanf(""), 0, 0}, 1}, true);
    expect_sphere(s, 1, 0, 0, 2);
    merge_bounding_sphere(s, {{0, 0, 0}, std::nanf("")}, true);
    expect_sphere(s, 1, 0, 0, 2);
    s.radius = inf;
    merge_bounding_sphere(s, {{100, 0, 0}, 5}, true);
    expect_sphere(s, 1, 0, 0, inf);
    // Concentric, larger: replaced; coincident centres grow without moving.
    s = {{1, 1, 1}, 1};
    merge_bounding_sphere(s, {{1, 1, 1}, 3}, true);
    expect_sphere(s, 1, 1, 1, 3);
}

TEST(Collider, UnboundedKindsMakeTheSceneUnbounded) {
    Scene c;
    add_to_shapes(Sphere{{1, 2, 3}, 1}, c);
    add_to_shapes(Plane{{0, 0, 1}, 2}, c);
    expect_sphere(c.bounding_sphere, 1, 2, 3, inf);
    add_to_shapes(Capsule::from_points({0, 0, 0}, {0, 0, 4}, 1), c);
    EXPECT_EQ(c.bounding_sphere.radius, inf);
    add_to_shapes(wendle::Line{{0, 0, 0}, {1, 0, 0}}, c);
    add_to_shapes(wendle::Ray{{0, 0, 0}, {1, 0, 0}}, c);
    EXPECT_EQ(c.kind_mask, bits(Kind::spheres, Kind::planes, Kind::capsules, Kind::lines, Kind::rays));
}

TEST(Collider, IncludeRules) {
    Scene bounded, with_plane;
    add_to_shapes(Sphere{{5, 0, 0}, 1}, bounded);
    add_to_shapes(Plane{{0, 0, 1}, 0}, with_plane);
    bounded.include(std::move(with_plane));
    EXPECT_EQ(bounded.bounding_sphere.radius, inf);
    EXPECT_EQ(bounded.kind_mask, bits(Kind::spheres, Kind::planes));
    EXPECT_EQ(bounded.planes.size(), 1u);
    EXPECT_TRUE(with_plane.planes.empty());

    Scene a, empty;
    add_to_shapes(Sphere{{5, 0, 0}, 1}, a);
    a.include(std::move(empty));
    expect_sphere(a.bounding_sphere, 3, 0, 0, 3);

    Scene fresh, other;
    add_to_shapes(Cuboid::from_axes({1, 1, 1}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 2, 2}), other);
    const Sphere want = other.bounding_sphere;
    fresh.include(std::move(other));
    expect_sphere(fresh.bounding_sphere, want.center.x, want.center.y, want.center.z, want.radius);
    EXPECT_EQ(fresh.cuboids.size(), 1u);
    EXPECT_EQ(fresh.cuboids.bounds.len(), 1u);
    EXPECT_EQ(other.cuboids.size(), 0u);
    EXPECT_EQ(other.kind_mask, 0);
}

TEST(Collider, IncludeKeepsAPointAtTheOriginEnclosed) {
    Scene a, b;
    a.points = BroadCollection<Point>({Point{0, 0, 0}});
    a.rebuild_kind_mask();
    a.rebuild_bounding_sphere();
    expect_sphere(a.bounding_sphere, 0, 0, 0, 0);
    add_to_shapes(Sphere{{6, 0, 0}, 1}, b);
    a.include(std::move(b));
    expect_encloses_every_bound(a);
    EXPECT_EQ(a.kind_mask, bits(Kind::points, Kind::spheres));
}

TEST(Collider, ReadingOrderRebuild) {
    Scene c;
    add_to_shapes(Capsule::from_points({0, 0, 0}, {0, 0, 4}, 1), c);
    add_to_shapes(Sphere{{10, 0, 0}, 1}, c);
    c.rebuild_bounding_sphere();
    // spheres first, then capsules: starts from (10, 0, 0; 1), merges (0, 0, 2; 3).
    Sphere want{{10, 0, 0}, 1};
    merge_bounding_sphere(want, {{0, 0, 2}, 3}, true);
    expect_sphere(c.bounding_sphere, want.center.x, want.center.y, want.center.z, want.radius);
    add_to_shapes(wendle::Ray{{1, 1, 1}, {0, 1, 0}}, c);
    c.rebuild_bounding_sphere();
    expect_sphere(c.bounding_sphere, 0, 0, 0, inf);
    c.rebuild_kind_mask();
    EXPECT_EQ(c.kind_mask, bits(Kind::capsules, Kind::spheres, Kind::rays));
}

// Random scenes grown by adds and includes: the scene sphere encloses every bounded item.
TEST(Collider, SceneSphereEnclosesEveryBoundOverRandomSequences) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> u(-20, 20), ur(0, 3);
    std::uniform_int_distribution<int> pick(0, 9);
    auto random_scene = [&](int adds) {
        Scene c;
        for (int i = 0; i < adds; ++i) {
            const Vec3 p{u(rng), u(rng), u(rng)}, q{u(rng), u(rng), u(rng)};
            switch (pick(rng)) {
            case 0: add_to_shapes(Sphere{p, ur(rng)}, c); break;
            case 1: add_to_shapes(Sphere{{0, 0, 0}, 0}, c); break;
            case 2: add_to_shapes(Capsule::from_points(p, q, ur(rng)), c); break;
            case 3: add_to_shapes(Cylinder::from_points(p, p + Vec3{0, 0, ur(rng)}, ur(rng)), c); break;
            case 4:
                add_to_shapes(
                    Cuboid::from_axes(p, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {ur(rng), ur(rng), ur(rng)}),
                    c);
                break;
            case 5: add_to_shapes(wendle::LineSegment{p, q}, c); break;
            case 6: add_to_shapes(ConvexPolygon::make(p, {0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}}), c); break;
            case 7: add_to_shapes(ConvexPolytope::make({}, {p, q, Vec3{p.x, q.y, p.z}}), c); break;
            case 8: add_to_shapes(Sphere{p * 1e-3f, 0}, c); break;
            default: add_to_shapes(Sphere{p, 0}, c); break;
            }
            expect_encloses_every_bound(c);
        }
        return c;
    };
    for (int round = 0; round < 200; ++round) {
        Scene a = random_scene(round % 7);
        for (int k = 0; k < 3; ++k) {
            Scene b = random_scene(round % 5);
            a.include(std::move(b));
            expect_encloses_every_bound(a);
        }
        Scene rebuilt = a;
        rebuilt.rebuild_bounding_sphere();
        expect_encloses_every_bound(rebuilt);
        const std::uint16_t mask = a.kind_mask;
        rebuilt.rebuild_kind_mask();
        EXPECT_EQ(rebuilt.kind_mask, mask);
        if (HasFailure()) return;
    }
}

TEST(Collider, WithPointcloudsKeepsEveryField) {
    Scene c;
    add_to_shapes(Sphere{{1, 2, 3}, 1}, c);
    add_to_shapes(Plane{{0, 0, 1}, 2}, c);
    add_to_shapes(wendle::LineSegment{{0, 0, 0}, {1, 0, 0}}, c);
    const Sphere s = c.bounding_sphere;
    Collider<Sphere> out = with_pointclouds<Sphere>(std::move(c));
    EXPECT_EQ(out.spheres.len(), 1u);
    EXPECT_EQ(out.planes.size(), 1u);
    EXPECT_EQ(out.segments.size(), 1u);
    EXPECT_TRUE(out.pointclouds.empty());
    EXPECT_EQ(out.kind_mask, bits(Kind::spheres, Kind::planes, Kind::segments));
    EXPECT_EQ(out.bounding_sphere.radius, s.radius);
}

// ---- refine_bounding ------------------------------------------------------------------------------

TEST(ColliderRefine, CasesOfTheRefinedSphere) {
    Collider<Pointcloud> two;
    add_to_shapes(Sphere{{-1, 0, 0}, 1}, two);
    add_to_shapes(Sphere{{1, 0, 0}, 1}, two);
    two.refine_bounding();
    EXPECT_NEAR(two.bounding_sphere.center.x, 0.0f, 1e-6f);
    EXPECT_EQ(two.bounding_sphere.center.y, 0.0f);
    EXPECT_NEAR(two.bounding_sphere.radius, 2.0f, 1e-6f);

    Collider<Pointcloud> one;
    add_to_shapes(Sphere{{3, 4, 0}, 1}, one);
    one.refine_bounding();
    EXPECT_NEAR(one.bounding_sphere.center.x, 3.0f, 1e-6f);
    EXPECT_NEAR(one.bounding_sphere.center.y, 4.0f, 1e-6f);
    EXPECT_NEAR(one.bounding_sphere.radius, 1.0f, 1e-6f);

    Collider<Pointcloud> line = one;
    add_to_shapes(wendle::Line{{5, 5, 5}, {1, 0, 0}}, line);
    line.refine_bounding();
    expect_sphere(line.bounding_sphere, 0, 0, 0, inf);

    Collider<Pointcloud> none;
    none.refine_bounding();
    expect_sphere(none.bounding_sphere, 0, 0, 0, 0);
}

// Whatever the scene, the refined sphere encloses every bound, and nothing else changes.
TEST(ColliderRefine, EnclosesEveryBoundOfRandomScenes) {
    gen::Gen g(31);
    for (int round = 0; round < 400 && !HasFailure(); ++round) {
        g.extent = round % 3 ? 3.0 : 30.0;
        Collider<Pointcloud> s = gen::random_scene(g, {.plane_chance = 0.0});
        const std::uint16_t mask = s.kind_mask;
        const std::size_t capsules = s.capsules.size();
        s.refine_bounding();
        EXPECT_EQ(s.kind_mask, mask);
        EXPECT_EQ(s.capsules.size(), capsules);
        expect_encloses_every_bound(s);
    }
}

// Refining is tighter than growth item by item on spread scenes (it may be larger on some).
TEST(ColliderRefine, OftenTighterThanGrowth) {
    gen::Gen g(32);
    int tighter = 0;
    for (int round = 0; round < 200; ++round) {
        g.extent = 10.0;
        Collider<Pointcloud> s = gen::random_scene(g, {.clouds = false, .plane_chance = 0.0});
        const float grown = s.bounding_sphere.radius;
        s.refine_bounding();
        tighter += s.bounding_sphere.radius < grown;
    }
    EXPECT_GT(tighter, 100);
}

}  // namespace

// Derived fields and bounding spheres of the shape records, on tables of cases worked out by hand
// or in double precision.
#include <brisel/bound.hpp>
#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/point.hpp>
#include <brisel/sphere.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using brisel::Point2;
using brisel::Vec3;

// A quiet NaN, used in the tables both as an input and as an expected value that `same` matches
// against any NaN.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The raw bit pattern, shown in failure messages so that values that print alike, such as 0 and -0
// or two NaNs, can be told apart.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Exactly equal (0 and -0 alike: the hand-worked tables leave the sign of a zero open), or both NaN.
::testing::AssertionResult same(float got, float want) {
    // `==` already equates 0 and -0. NaN never equals itself, so an expected NaN needs the second
    // test. A NaN against a number, or a number against a NaN, fails.
    if (got == want || (std::isnan(got) && std::isnan(want))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " (0x" << std::hex << bits(got) << ") != " << want << " (0x"
                                         << bits(want) << ")";
}
::testing::AssertionResult same(Vec3 got, Vec3 want) {
    // The first component that differs is reported, with its index appended to the scalar message.
    for (int i = 0; i < 3; ++i) {
        auto r = same(got[i], want[i]);
        if (!r) return r << " in component " << i;
    }
    return ::testing::AssertionSuccess();
}
::testing::AssertionResult same(Point2 got, Point2 want) {
    // Same as the Vec3 overload, over the two coordinates.
    for (int i = 0; i < 2; ++i) {
        auto r = same(got[i], want[i]);
        if (!r) return r << " in component " << i;
    }
    return ::testing::AssertionSuccess();
}

// ---- capsule and cylinder derived fields ---------------------------------------------------------

struct AxisCase {
    const char *name;
    // Input axis handed to both `from_dir` constructors.
    Vec3 dir;
    // Expected rdv. The table encodes 1 / |dir|^2: "down_z" gives 1 / 9. It is 0 when the squared
    // length is at most 2^-23 ("at_threshold": 2^-24 + 2^-24) or is not finite ("inf", "nan_x").
    float rdv;
    // Expected flag: true exactly when x and y compare equal to 0. So -0 passes, a NaN z passes,
    // and a 1e-20 x or a NaN x fails.
    bool z_aligned;
};

// 2^-23 + 2^-44 is a float just above the threshold; its reciprocal rounded once.
const float just_above = static_cast<float>(1.0 / (std::ldexp(1.0, -23) + std::ldexp(1.0, -44)));

// "above_threshold" adds 2^-44 to the squared length through z = 2^-22, which lifts it just past
// 2^-23. The expected rdv is then the one-rounded reciprocal.
const AxisCase axis_cases[] = {
    {"zero", {0.0f, 0.0f, 0.0f}, 0.0f, true},
    {"down_z", {0.0f, 0.0f, -3.0f}, 1.0f / 9.0f, true},
    {"tiny_x", {1e-20f, 0.0f, 1.0f}, 1.0f, false},
    {"negative_zero_x", {-0.0f, 0.0f, 2.0f}, 0.25f, true},
    {"negative_zero_y", {0.0f, -0.0f, 5.0f}, 1.0f / 25.0f, true},
    {"at_threshold", {0x1p-12f, 0x1p-12f, 0.0f}, 0.0f, false},
    {"above_threshold", {0x1p-12f, 0x1p-12f, 0x1p-22f}, just_above, false},
    {"nan_x", {NaN, 0.0f, 1.0f}, 0.0f, false},
    {"nan_z", {0.0f, 0.0f, NaN}, 0.0f, true},
    {"inf", {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, 0.0f, false},
    {"general", {1.0f, 2.0f, 2.0f}, 1.0f / 9.0f, false},
};

// Each table row becomes its own named test.
class AxisFields : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisFields, CapsuleAndCylinderAgree) {
    const AxisCase &c = GetParam();
    const Vec3 p1{1.0f, -2.0f, 0.5f};
    // p1 and the radius of 0.25 are fixed and should not affect rdv or the flag. Both record kinds
    // must derive the two fields by the same rule.
    const auto cap = brisel::Capsule::from_dir(p1, c.dir, 0.25f);
    EXPECT_TRUE(same(cap.rdv, c.rdv));
    EXPECT_EQ(cap.z_aligned, c.z_aligned);
    const auto cyl = brisel::Cylinder::from_dir(p1, c.dir, 0.25f);
    EXPECT_TRUE(same(cyl.rdv, c.rdv));
    EXPECT_EQ(cyl.z_aligned, c.z_aligned);
}

// Test names come from the case names, so these must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Records, AxisFields, ::testing::ValuesIn(axis_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Capsule, FromPointsTakesTheDifference) {
    // Coincident end points give a zero axis, so rdv is 0 and the flag is true. The bound is a
    // ball of the capsule's radius 2.
    const auto c = brisel::Capsule::from_points({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 2.0f);
    EXPECT_TRUE(same(c.dir, {0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(c.rdv, 0.0f);
    EXPECT_TRUE(c.z_aligned);
    EXPECT_TRUE(same(brisel::broadphase(c).radius, 2.0f));

    const auto d = brisel::Cylinder::from_points({0.1f, 0.0f, 0.0f}, {0.3f, 0.0f, 4.0f}, 1.0f);
    // The expected x is written as the same float subtraction, because 0.3f - 0.1f need not be the
    // float nearest 0.2.
    EXPECT_TRUE(same(d.dir, {0.3f - 0.1f, 0.0f, 4.0f}));
    EXPECT_FALSE(d.z_aligned);
}

// ---- cuboid flag ---------------------------------------------------------------------------------

struct AlignCase {
    const char *name;
    // Three rows, one per box axis. Row i's entries other than component i are the off-diagonal
    // ones.
    std::array<Vec3, 3> axes;
    // Expected flag.
    bool aligned;
};

// The flag is true exactly when every off-diagonal entry compares equal to 0. There is no
// tolerance: 1e-30 fails, as does a NaN off the diagonal. Diagonal values are never read: 0.5, -1,
// 0 and NaN all pass. A permutation fails.
const AlignCase align_cases[] = {
    {"identity", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, true},
    {"flipped_x", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, true},
    {"negative_zeros", {{{1, -0.0f, -0.0f}, {-0.0f, 1, -0.0f}, {-0.0f, -0.0f, 1}}}, true},
    {"short_diagonal", {{{0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, true},
    {"zero_axes", {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, true},
    {"tiny_0y", {{{1, 1e-30f, 0}, {0, 1, 0}, {0, 0, 1}}}, false},
    {"tiny_0z", {{{1, 0, 1e-30f}, {0, 1, 0}, {0, 0, 1}}}, false},
    {"tiny_1x", {{{1, 0, 0}, {1e-30f, 1, 0}, {0, 0, 1}}}, false},
    {"tiny_1z", {{{1, 0, 0}, {0, 1, 1e-30f}, {0, 0, 1}}}, false},
    {"tiny_2x", {{{1, 0, 0}, {0, 1, 0}, {1e-30f, 0, 1}}}, false},
    {"tiny_2y", {{{1, 0, 0}, {0, 1, 0}, {0, 1e-30f, 1}}}, false},
    {"nan_off_diagonal", {{{1, NaN, 0}, {0, 1, 0}, {0, 0, 1}}}, false},
    {"nan_diagonal", {{{NaN, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, true},
    {"permuted", {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}, false},
};

class CuboidFlag : public ::testing::TestWithParam<AlignCase> {};

TEST_P(CuboidFlag, OffDiagonalRule) {
    const AlignCase &c = GetParam();
    EXPECT_EQ(brisel::axes_aligned(c.axes), c.aligned);
    // Centre and half extents are arbitrary; only the axes decide the flag.
    EXPECT_EQ(brisel::Cuboid::from_axes({}, c.axes, {1, 1, 1}).axis_aligned, c.aligned);
}

INSTANTIATE_TEST_SUITE_P(Records, CuboidFlag, ::testing::ValuesIn(align_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- bounding spheres ---------------------------------------------------------------------------

TEST(Bound, TableOfKinds) {
    using brisel::broadphase;
    // A sphere is its own bound.
    const brisel::Sphere s{{1, 2, 3}, 4};
    EXPECT_TRUE(same(broadphase(s).center, s.center));
    EXPECT_TRUE(same(broadphase(s).radius, 4.0f));

    for (bool z : {true, false}) {
        // Aggregate order is p1, dir, radius, rdv, z_aligned. The axis is on z, so either flag
        // gives centre p1 + dir/2 = (0, 0, 2) and radius 4/2 + 1 = 3.
        brisel::Capsule c{{0, 0, 0}, {0, 0, 4}, 1, 1.0f / 16.0f, z};
        EXPECT_TRUE(same(broadphase(c).center, {0, 0, 2}));
        EXPECT_TRUE(same(broadphase(c).radius, 3.0f));
    }
    // A downward axis takes |dir.z|: centre (0, 0, -2), radius 2 + 1.
    const auto down = brisel::Capsule::from_points({0, 0, 0}, {0, 0, -4}, 1);
    EXPECT_TRUE(same(broadphase(down).center, {0, 0, -2}));
    EXPECT_TRUE(same(broadphase(down).radius, 3.0f));

    // The stored flag decides between |dir.z| and the full length, even when it lies.
    const brisel::Capsule lying{{0, 0, 0}, {3, 0, 4}, 0, 0, true};
    // With the flag set, the bound takes |dir.z| = 4, so the radius is 2. Without it, the bound
    // takes the length 5, so the radius is 2.5.
    EXPECT_TRUE(same(broadphase(lying).radius, 2.0f));
    const brisel::Capsule honest{{0, 0, 0}, {3, 0, 4}, 0, 0, false};
    EXPECT_TRUE(same(broadphase(honest).radius, 2.5f));

    const auto cap = brisel::Capsule::from_points({1, 2, 3}, {4, -1, 7}, 0.5f);
    const auto cyl = brisel::Cylinder::from_points({1, 2, 3}, {4, -1, 7}, 0.5f);
    // Capsule and cylinder with the same ends and radius bound identically.
    EXPECT_TRUE(same(broadphase(cap).center, broadphase(cyl).center));
    EXPECT_TRUE(same(broadphase(cap).radius, broadphase(cyl).radius));

    const wendle::LineSegment seg{{1, 1, 1}, {3, 1, 1}};
    // A segment's bound is its midpoint with half its length.
    EXPECT_TRUE(same(broadphase(seg).center, {2, 1, 1}));
    EXPECT_TRUE(same(broadphase(seg).radius, 1.0f));
    const wendle::LineSegment seg2{{0, 0, 0}, {2, 0, 0}};
    EXPECT_TRUE(same(broadphase(seg2).center, {1, 0, 0}));
    EXPECT_TRUE(same(broadphase(seg2).radius, 1.0f));

    const brisel::Point pt{5, 6, 7};
    EXPECT_TRUE(same(broadphase(pt).center, {5, 6, 7}));
    EXPECT_TRUE(same(broadphase(pt).radius, 0.0f));

    for (auto axes : {std::array<Vec3, 3>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                      std::array<Vec3, 3>{{{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}}}}) {
        // Half extents (1, 2, 2) give radius sqrt(1 + 4 + 4) = 3. The second frame is also
        // orthonormal, since (0.6, 0.8) is a unit vector, so the rotation keeps 3.
        const auto box = brisel::Cuboid::from_axes({1, 1, 1}, axes, {1, 2, 2});
        EXPECT_TRUE(same(broadphase(box).center, {1, 1, 1}));
        EXPECT_TRUE(same(broadphase(box).radius, 3.0f));
        // With no planes or vertices, the polytope's bound still comes from its box alone.
        const brisel::ConvexPolytope poly{{}, {}, box};
        EXPECT_TRUE(same(broadphase(poly).center, {1, 1, 1}));
        EXPECT_TRUE(same(broadphase(poly).radius, 3.0f));
    }

    const auto square = brisel::ConvexPolygon::make({1, 2, 3}, {0, 0, 1}, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}});
    // The centre is the polygon's centre, and the radius is the farthest vertex, |(1, 1)| = sqrt
    // 2.
    EXPECT_TRUE(same(broadphase(square).center, {1, 2, 3}));
    EXPECT_TRUE(same(broadphase(square).radius, std::sqrt(2.0f)));
}

// ---- convex polygon -----------------------------------------------------------------------------

TEST(ConvexPolygon, FrameFromNormal) {
    struct Case {
        Vec3 normal, u, v;
    };
    const float r = 1.0f / std::sqrt(2.0f);
    // The expected u is normal x helper scaled by the reciprocal of its length, with helper (0, 1,
    // 0) or (1, 0, 0). The fifth and seventh rows write that product out so the rounding matches.
    // For (r, 0, r) it is (-r, 0, r) times 1/sqrt(2r^2).
    const Case cases[] = {
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
        {{0, 0, 2}, {-1, 0, 0}, {0, 2, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0.8999999f, 0.43589f}, {-0.43589f * (1.0f / 0.43589f), 0, 0}, {0, 0.43589f, -0.8999999f}},
        {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{r, 0, r}, {-r * (1.0f / std::sqrt(r * r + r * r)), 0, r * (1.0f / std::sqrt(r * r + r * r))}, {}},
    };
    for (const Case &c : cases) {
        // An empty centre and vertex list: only the derived frame is checked.
        const auto p = brisel::ConvexPolygon::make({}, c.normal, {});
        EXPECT_TRUE(same(p.u_axis, c.u)) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        // A zero expected v marks a row whose v is not pinned bit for bit. A row therefore cannot
        // expect v to be exactly zero.
        if (c.v != Vec3{}) {
            EXPECT_TRUE(same(p.v_axis, c.v));
        }
        EXPECT_TRUE(same(p.normal, c.normal));
        // v is u x normal, so it has the normal's length for a unit u.
        EXPECT_NEAR(linal::length(p.v_axis), linal::length(c.normal), 1e-6f);
        // u must lie in the plane: perpendicular to the normal up to rounding.
        EXPECT_NEAR(linal::dot(p.u_axis, p.normal), 0.0f, 1e-6f);
    }
}

TEST(ConvexPolygon, HelperDirectionThreshold) {
    // |normal.y| == 0.9 exactly takes (1, 0, 0): u = normal x (1, 0, 0) = (0, z, -y).
    const auto at = brisel::ConvexPolygon::make({}, {0, 0.9f, 0.43589f}, {});
    // EXPECT_EQ with 0 also accepts -0, which the cross product can produce.
    EXPECT_EQ(at.u_axis.x, 0.0f);
    EXPECT_GT(at.u_axis.y, 0.0f);
    EXPECT_LT(at.u_axis.z, 0.0f);
    // Just below it takes (0, 1, 0): u = normal x (0, 1, 0) = (-z, 0, x).
    const auto below = brisel::ConvexPolygon::make({}, {0, 0.8999999f, 0.43589f}, {});
    EXPECT_LT(below.u_axis.x, 0.0f);
    EXPECT_EQ(below.u_axis.y, 0.0f);
    // The threshold is on |normal.y|, so -0.9 also takes (1, 0, 0), and u.x is 0 again.
    const auto neg = brisel::ConvexPolygon::make({}, {0, -0.9f, 0.43589f}, {});
    EXPECT_EQ(neg.u_axis.x, 0.0f);
}

TEST(ConvexPolygon, ZeroNormalGivesNaNAxes) {
    // The zero cross product is scaled by 1/0 = inf, so every axis component is 0 * inf = NaN.
    const auto p = brisel::ConvexPolygon::make({1, 2, 3}, {0, 0, 0}, {{0, 0}, {1, 0}, {0, 1}});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isnan(p.u_axis[i]));
        EXPECT_TRUE(std::isnan(p.v_axis[i]));
    }
    // The 2D data ignores the axes. The vertices are kept, the radius is max |vertex| = 1, and
    // edge (0, 0)->(1, 0) gets outward normal (0, -1).
    EXPECT_EQ(p.vertices_2d.size(), 3u);
    EXPECT_TRUE(same(p.bounding_radius, 1.0f));
    EXPECT_TRUE(same(p.edge_normals_2d[0], {0, -1}));
}

struct WindingCase {
    const char *name;
    // Vertices as passed in.
    std::vector<Point2> given;
    // Order after construction: a clockwise list (negative shoelace sum) is reversed.
    std::vector<Point2> stored;
    // Per edge i from vertex i to vertex i+1, the expected normal is (dy, -dx) / length. That
    // formula yields the -0 entries, and a zero-length edge gives NaN.
    std::vector<Point2> normals;
    // Expected offset: the normal dotted with the edge's start vertex. For the ccw triangle's edge
    // (1, 0)->(0, 1) this is (h, h)·(1, 0) = h.
    std::vector<float> offsets;
    // Largest 2D vertex distance from the centre. "one_vertex" gives |(3, 4)| = 5, "empty" gives
    // 0, and the NaN vertex in "nan_sum" does not raise it.
    float radius;
};

// Worked once here so the table entries match the code's rounding.
const float h = 1.0f / std::sqrt(2.0f);  // the float the edge normal of a diagonal edge gets

const WindingCase winding_cases[] = {
    {"ccw_triangle", {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}, {{0, -1}, {h, h}, {-1, -0.0f}}, {0, h, 0}, 1},
    {"cw_triangle", {{0, 0}, {0, 1}, {1, 0}}, {{1, 0}, {0, 1}, {0, 0}}, {{h, h}, {-1, -0.0f}, {0, -1}}, {h, 0, 0}, 1},
    {"cw_square",
     {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}},
     {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}},
     {{-1, -0.0f}, {0, -1}, {1, -0.0f}, {0, 1}},
     {1, 1, 1, 1},
     std::sqrt(2.0f)},
    {"ccw_square",
     {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}},
     {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}},
     {{0, 1}, {-1, -0.0f}, {0, -1}, {1, -0.0f}},
     {1, 1, 1, 1},
     std::sqrt(2.0f)},
    {"empty", {}, {}, {}, {}, 0},
    {"one_vertex", {{3, 4}}, {{3, 4}}, {{NaN, NaN}}, {NaN}, 5},
    // Two vertices: the shoelace terms cancel to 0 and the order stays.
    {"two_vertices", {{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}, {{-h, -h}, {h, h}}, {-h, h}, 1},
    {"repeated_vertex",
     {{0, 0}, {2, 0}, {2, 0}, {0, 2}},
     {{0, 0}, {2, 0}, {2, 0}, {0, 2}},
     {{0, -1}, {NaN, NaN}, {h, h}, {-1, -0.0f}},
     {0, NaN, 2 * h, 0},
     2},
    // A NaN shoelace sum keeps the order even when the polygon is clockwise otherwise.
    {"nan_sum",
     {{0, 0}, {0, 1}, {1, 0}, {NaN, 0}},
     {{0, 0}, {0, 1}, {1, 0}, {NaN, 0}},
     {{1, -0.0f}, {-h, -h}, {NaN, NaN}, {NaN, NaN}},
     {0, -h, NaN, NaN},
     1},
};

class PolygonWinding : public ::testing::TestWithParam<WindingCase> {};

TEST_P(PolygonWinding, StoredOrderAndEdges) {
    const WindingCase &c = GetParam();
    const Vec3 center{10, 20, 30};
    // The axes are x and y, so each 3D vertex should be centre + (x, y, 0).
    const auto p = brisel::ConvexPolygon::with_axes(center, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, c.given);
    // ASSERT stops the test before the loop could index past a shorter array.
    ASSERT_EQ(p.vertices_2d.size(), c.stored.size());
    ASSERT_EQ(p.vertices_3d.size(), c.stored.size());
    ASSERT_EQ(p.edge_normals_2d.size(), c.stored.size());
    ASSERT_EQ(p.edge_offsets_2d.size(), c.stored.size());
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
        EXPECT_TRUE(same(p.vertices_2d[i], c.stored[i])) << "vertex " << i;
        EXPECT_TRUE(same(p.edge_normals_2d[i], c.normals[i])) << "edge " << i;
        EXPECT_TRUE(same(p.edge_offsets_2d[i], c.offsets[i])) << "edge " << i;
        // A NaN coordinate times an axis spreads NaN into every 3D component, so no per-component
        // expectation holds for that vertex; such vertices are skipped.
        if (!std::isnan(c.stored[i][0]) && !std::isnan(c.stored[i][1])) {
            EXPECT_TRUE(same(p.vertices_3d[i], {10 + c.stored[i][0], 20 + c.stored[i][1], 30})) << "vertex " << i;
        }
    }
    EXPECT_TRUE(same(p.bounding_radius, c.radius));
}

INSTANTIATE_TEST_SUITE_P(Records, PolygonWinding, ::testing::ValuesIn(winding_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ConvexPolygon, AxesStoredAsGivenAndVerticesPlacedWithThem) {
    // Not unit, not orthogonal: stored as given and used as given.
    const Vec3 u{2, 0, 0}, v{1, 1, 0};
    // Arguments are centre, normal, u, v, vertices. (-1, -1) maps to -u - v + centre = (-3, -1,
    // 1).
    const auto p = brisel::ConvexPolygon::with_axes({0, 0, 1}, {0, 0, 5}, u, v, {{1, 0}, {0, 1}, {-1, -1}});
    EXPECT_TRUE(same(p.u_axis, u));
    EXPECT_TRUE(same(p.v_axis, v));
    EXPECT_TRUE(same(p.normal, {0, 0, 5}));
    EXPECT_TRUE(same(p.vertices_3d[0], {2, 0, 1}));
    EXPECT_TRUE(same(p.vertices_3d[1], {1, 1, 1}));
    EXPECT_TRUE(same(p.vertices_3d[2], {-3, -1, 1}));
    // The radius is measured in 2D vertex coordinates: |(-1, -1)| = sqrt 2, not the 3D distance
    // sqrt 10.
    EXPECT_TRUE(same(p.bounding_radius, std::sqrt(2.0f)));
}

TEST(ConvexPolygon, ScaledNormalStretchesTheFrame) {
    // Normal length 2 gives u = (-1, 0, 0) and v = (0, 2, 0). Vertex (0, 1) therefore lands at (1,
    // 1, 1) + v = (1, 3, 1), while the 2D radius stays 1.
    const auto p = brisel::ConvexPolygon::make({1, 1, 1}, {0, 0, 2}, {{0, 1}, {-1, 0}, {1, 0}});
    EXPECT_TRUE(same(p.u_axis, {-1, 0, 0}));
    EXPECT_TRUE(same(p.v_axis, {0, 2, 0}));
    EXPECT_TRUE(same(p.vertices_3d[0], {1, 3, 1}));
    EXPECT_TRUE(same(p.bounding_radius, 1.0f));
}

TEST(ConvexPolygon, RecomputeAfterEditingVertices) {
    auto p = brisel::ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}});
    // Editing vertices_2d leaves the derived fields stale until both recompute calls run.
    for (auto &v : p.vertices_2d) v = {v[0] * 3, v[1] * 3};
    brisel::recompute_edges(p);
    brisel::recompute_3d(p);
    // Scaled by 3, each edge of the square sits at offset 3, and the radius is |(3, 3)| = sqrt 18.
    for (float off : p.edge_offsets_2d) EXPECT_TRUE(same(off, 3.0f));
    EXPECT_TRUE(same(p.bounding_radius, std::sqrt(18.0f)));
    // Vertex (3, 3) is placed on u = (-1, 0, 0) and v = (0, 1, 0).
    EXPECT_TRUE(same(p.vertices_3d[0], {-3, 3, 0}));
}

TEST(ConvexPolygon, RefViewBorrowsTheArrays) {
    const auto p = brisel::ConvexPolygon::make({1, 2, 3}, {0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}});
    // The view's arrays point into p's vectors. It must not outlive p or any reallocation of those
    // vectors.
    const brisel::RefConvexPolygon r = brisel::as_ref(p);
    EXPECT_EQ(r.vertices_2d.data(), p.vertices_2d.data());
    EXPECT_EQ(r.vertices_3d.data(), p.vertices_3d.data());
    EXPECT_EQ(r.edge_normals_2d.data(), p.edge_normals_2d.data());
    EXPECT_EQ(r.edge_offsets_2d.size(), 3u);
    EXPECT_TRUE(same(r.center, p.center));
    EXPECT_TRUE(same(r.bounding_radius, p.bounding_radius));
}

}  // namespace

// Swept volumes: hand-worked hulls with their vertex, plane and edge orders; lines and polygons whose
// results hold their points where the plane coordinates are exact; the extreme inputs where a normal
// cannot be computed in single precision as written. (Random shapes and translations of every kind
// are the generator's, in brisel_stretch_holds_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>
#include <vector>

#include <brisel/bound.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/collide/pair.hpp>
#include <brisel/stretch.hpp>

#include "brisel_collide_gen.hpp"

using namespace brisel;
using gen::Gen;
using oracle::D3;
using oracle::widen;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

std::string text(Vec3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// ---- membership of a point in a result, in double -------------------------------------------------

bool inside(const ConvexPolytope &p, D3 x, double margin) {
    for (const HalfSpace &h : p.planes) {
        const D3 n = widen(h.normal);
        if (!(oracle::dot(n, x) <= double(h.offset) + margin * oracle::norm(n))) return false;
    }
    return true;
}
// A box as its record describes it (an axis-aligned box along the coordinate axes).
bool inside(const Capsule &c, D3 x, double margin) { return oracle::sdf(oracle::of(c), x) <= margin; }
bool inside(const ConvexPolygon &p, D3 x, double margin) { return oracle::sdf(oracle::of(p), x) <= margin; }
template <LineKind L>
bool inside(const L &l, D3 x, double margin) {
    return oracle::sdf(oracle::of(l), x) <= margin;
}
bool inside(const AxialHull &h, D3 x, double margin) {
    if (inside(h.slab, x, margin)) return true;
    return std::any_of(h.edges.begin(), h.edges.end(), [&](const Capsule &c) { return inside(c, x, margin); });
}
template <class... T>
bool inside(const std::variant<T...> &v, D3 x, double margin) {
    return std::visit([&](const auto &s) { return inside(s, x, margin); }, v);
}

double scale_of(const std::vector<D3> &pts, D3 t) {
    double s = oracle::norm(t);
    for (const D3 &p : pts) s = std::max({s, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    return s;
}

// Every sample, moved by s*t for s from 0 to 1, lies in the result.
template <class R>
::testing::AssertionResult holds(const R &result, const std::vector<D3> &samples, Vec3 t, double margin) {
    const D3 td = widen(t);
    for (double s : {0.0, 0.125, 0.25, 0.5, 0.75, 0.875, 1.0})
        for (const D3 &p : samples) {
            const D3 x = p + td * s;
            if (!inside(result, x, margin))
                return ::testing::AssertionFailure()
                       << "the point (" << x.x << ", " << x.y << ", " << x.z << ") at s = " << s << " is outside";
        }
    return ::testing::AssertionSuccess();
}

// Dense points of a shape: its surface and its reference point.
std::vector<D3> samples_of(const oracle::Shape &shape) {
    std::vector<D3> pts = oracle::surface(shape).pts;
    pts.push_back(oracle::ref_point(shape));
    return pts;
}

// Lines and rays along the coordinate axes, where the strip's plane coordinates are exact.
TEST(Stretch, LinesAndRaysHoldTheSweptLineNearTheOrigin) {
    const Vec3 dirs[] = {{1, 0, 0}, {0, 2, 0}, {0, 0, -1}};
    const Vec3 ts[] = {{0, 1, 0}, {0.5f, 0, 0.25f}, {0, 0, 3}, {2, 0, 0}, {0, -1, 0}};
    for (const Vec3 &d : dirs)
        for (const Vec3 &t : ts) {
            const Line l{{0.25f, -0.5f, 1}, d};
            std::vector<D3> pts;
            for (int k = 0; k <= 200; ++k) pts.push_back(widen(l.origin) + widen(d) * (k / 20.0));
            EXPECT_TRUE(holds(stretch(l, t), pts, t, 1e-3)) << text(d) << text(t);
            for (D3 &p : pts) p = widen(l.origin) * 2.0 - p;  // the other half of the line
            EXPECT_TRUE(holds(stretch(l, t), pts, t, 1e-3));
        }
}

// ---- hand-worked results ----------------------------------------------------------------------------

void expect_vec(Vec3 v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST(StretchCases, CapsuleAlongItsAxis) {
    const Capsule c = Capsule::from_points({0, 0, 0}, {1, 0, 0}, 0.5f);
    const Capsule back = std::get<Capsule>(stretch(c, {-2, 0, 0}));
    expect_vec(back.p1, -2, 0, 0);
    expect_vec(back.p1 + back.dir, 1, 0, 0);
    const Capsule fwd = std::get<Capsule>(stretch(c, {3, 0, 0}));
    expect_vec(fwd.p1, 0, 0, 0);
    expect_vec(fwd.p1 + fwd.dir, 4, 0, 0);
    EXPECT_EQ(fwd.rdv, 1.0f / 16.0f);
    const Cylinder y = std::get<Cylinder>(stretch(Cylinder::from_points({0, 0, 0}, {0, 0, 1}, 1), {0, 0, 0}));
    expect_vec(y.dir, 0, 0, 1);
    EXPECT_TRUE(y.z_aligned);
}

TEST(StretchCases, CapsuleAcrossItsAxis) {
    const Capsule c = Capsule::from_points({0, 0, 0}, {1, 0, 0}, 0.5f);
    const AxialHull h = std::get<AxialHull>(stretch(c, {0, 2, 0}));
    const struct {
        Vec3 n;
        float d;
    } planes[] = {{{0, 0, 1}, 0.5f}, {{0, 0, -1}, 0.5f}, {{0, 1, 0}, 2},
                  {{0, -1, 0}, 0},   {{-1, 0, 0}, 0},    {{1, 0, 0}, 1}};
    ASSERT_EQ(h.slab.planes.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        expect_vec(h.slab.planes[i].normal, planes[i].n.x, planes[i].n.y, planes[i].n.z);
        EXPECT_NEAR(h.slab.planes[i].offset, planes[i].d, 1e-6f) << i;
    }
    const Vec3 v[8] = {{0, 0, 0.5f}, {0, 0, -0.5f}, {1, 0, 0.5f}, {1, 0, -0.5f},
                       {0, 2, 0.5f}, {0, 2, -0.5f}, {1, 2, 0.5f}, {1, 2, -0.5f}};
    ASSERT_EQ(h.slab.vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) expect_vec(h.slab.vertices[i], v[i].x, v[i].y, v[i].z);
    expect_vec(h.slab.obb.center, 0.5f, 1, 0);
    expect_vec(h.slab.obb.axes[0], 1, 0, 0);
    expect_vec(h.slab.obb.axes[1], 0, 1, 0);
    expect_vec(h.slab.obb.axes[2], 0, 0, 1);
    EXPECT_NEAR(h.slab.obb.half_extents[0], 0.5f, 1e-6f);
    EXPECT_NEAR(h.slab.obb.half_extents[1], 1, 1e-6f);
    EXPECT_NEAR(h.slab.obb.half_extents[2], 0.5f, 1e-6f);
    EXPECT_TRUE(h.slab.obb.axis_aligned);
    const Vec3 ends[4][2] = {
        {{0, 0, 0}, {1, 0, 0}}, {{0, 2, 0}, {1, 2, 0}}, {{0, 0, 0}, {0, 2, 0}}, {{1, 0, 0}, {1, 2, 0}}};
    for (int i = 0; i < 4; ++i) {
        expect_vec(h.edges[i].p1, ends[i][0].x, ends[i][0].y, ends[i][0].z);
        expect_vec(h.edges[i].p1 + h.edges[i].dir, ends[i][1].x, ends[i][1].y, ends[i][1].z);
        EXPECT_EQ(h.edges[i].radius, 0.5f);
    }
    // A swept cylinder's edge pieces are capsules too.
    const AxialHull hy = std::get<AxialHull>(stretch(Cylinder::from_points({0, 0, 0}, {1, 0, 0}, 0.5f), {0, 2, 0}));
    EXPECT_EQ(hy.edges[3].radius, 0.5f);
}

Cuboid unit_cube() {
    return Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {0.5f, 0.5f, 0.5f});
}

TEST(StretchCases, Cuboids) {
    const Cuboid up = std::get<Cuboid>(stretch(unit_cube(), {0, 0, 3}));
    expect_vec(up.center, 0, 0, 1.5f);
    EXPECT_EQ(up.half_extents[2], 2.0f);
    EXPECT_EQ(up.half_extents[0], 0.5f);
    EXPECT_TRUE(up.axis_aligned);
    EXPECT_EQ(std::get<Cuboid>(stretch(unit_cube(), {0, 0, 0})).half_extents[0], 0.5f);

    const ConvexPolytope p = std::get<ConvexPolytope>(stretch(unit_cube(), {1, 1, 0}));
    const float s = 1.0f / std::sqrt(2.0f);
    const Vec3 normals[12] = {{1, 0, 0},  {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0},  {0, -1, 0},
                              {0, 0, -1}, {0, 0, 1},  {0, 0, 1}, {0, 0, -1}, {-s, s, 0}, {s, -s, 0}};
    ASSERT_EQ(p.planes.size(), 12u);
    for (int i = 0; i < 12; ++i) expect_vec(p.planes[i].normal, normals[i].x, normals[i].y, normals[i].z);
    ASSERT_EQ(p.vertices.size(), 16u);
    expect_vec(p.vertices[0], -0.5f, -0.5f, -0.5f);
    expect_vec(p.vertices[1], 0.5f, 0.5f, -0.5f);
    expect_vec(p.vertices[2], -0.5f, -0.5f, 0.5f);
    expect_vec(p.vertices[15], 1.5f, 1.5f, 0.5f);
    expect_vec(p.obb.center, 0.5f, 0.5f, 0);
    EXPECT_EQ(p.obb.half_extents[0], 1.0f);
    EXPECT_EQ(p.obb.half_extents[1], 1.0f);
    EXPECT_EQ(p.obb.half_extents[2], 0.5f);
    EXPECT_NEAR(p.planes[0].offset, 1.5f, 1e-6f);
    EXPECT_NEAR(p.planes[10].offset, s, 1e-6f);
}

ConvexPolytope cube_polytope() {
    std::vector<HalfSpace> planes{{{1, 0, 0}, 0.5f},  {{-1, 0, 0}, 0.5f}, {{0, 1, 0}, 0.5f},
                                  {{0, -1, 0}, 0.5f}, {{0, 0, 1}, 0.5f},  {{0, 0, -1}, 0.5f}};
    std::vector<Vec3> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    return ConvexPolytope::make(std::move(planes), std::move(v));
}

TEST(StretchCases, Polytopes) {
    const ConvexPolytope up = stretch(cube_polytope(), {0, 0, 1});
    ASSERT_EQ(up.planes.size(), 6u);
    EXPECT_EQ(up.planes[4].offset, 1.5f);
    EXPECT_EQ(up.planes[5].offset, 0.5f);
    EXPECT_EQ(up.planes[0].offset, 0.5f);
    ASSERT_EQ(up.vertices.size(), 16u);
    expect_vec(up.vertices[1], -0.5f, -0.5f, 0.5f);

    const ConvexPolytope diag = stretch(cube_polytope(), {1, 1, 0});
    ASSERT_EQ(diag.planes.size(), 8u);
    EXPECT_EQ(diag.planes[0].offset, 1.5f);
    EXPECT_EQ(diag.planes[2].offset, 1.5f);
    EXPECT_EQ(diag.planes[1].offset, 0.5f);
    const float s = 1.0f / std::sqrt(2.0f);
    expect_vec(diag.planes[6].normal, s, -s, 0);
    expect_vec(diag.planes[7].normal, -s, s, 0);
    EXPECT_NEAR(diag.planes[6].offset, s, 1e-6f);

    const ConvexPolytope still = stretch(cube_polytope(), {0, 0, 0});
    EXPECT_EQ(still.vertices.size(), 16u);
    EXPECT_EQ(still.planes.size(), 6u);
    EXPECT_EQ(still.planes[3].offset, 0.5f);
}

ConvexPolygon square(Vec3 c) { return ConvexPolygon::make(c, {0, 0, 1}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}); }

TEST(StretchCases, Polygons) {
    // make() on normal (0, 0, 1): u = (-1, 0, 0), v = (0, 1, 0).
    const ConvexPolygon in_plane = std::get<ConvexPolygon>(stretch(square({0, 0, 0}), {1, 0, 0}));
    ASSERT_EQ(in_plane.vertices_2d.size(), 4u);
    const Point2 want[4] = {{-2, -1}, {1, -1}, {1, 1}, {-2, 1}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(in_plane.vertices_2d[i], want[i]) << i;
    // Lifted 1e-7 off its plane: within the rounding of a square 10 away it stays flat; through the
    // origin, where the moved square's points are 1e-7 from it, it becomes the prism.
    EXPECT_TRUE(std::holds_alternative<ConvexPolygon>(stretch(square({0, 0, 10}), {0, 0, 1e-7f})));
    EXPECT_TRUE(std::holds_alternative<ConvexPolytope>(stretch(square({0, 0, 0}), {0, 0, 1e-7f})));
    // Collinear points are dropped and the list starts at the least point.
    const ConvexPolygon still = std::get<ConvexPolygon>(
        stretch(ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {{1, 1}, {-1, 1}, {-1, -1}, {0, -1}, {1, -1}}), {0, 0, 0}));
    ASSERT_EQ(still.vertices_2d.size(), 4u);
    EXPECT_EQ(still.vertices_2d[0], (Point2{-1, -1}));

    const ConvexPolytope prism = std::get<ConvexPolytope>(stretch(square({0, 0, 2}), {0, 0, 1}));
    ASSERT_GE(prism.planes.size(), 2u);
    expect_vec(prism.planes[0].normal, 0, 0, 1);
    EXPECT_EQ(prism.planes[0].offset, 3.0f);
    expect_vec(prism.planes[1].normal, 0, 0, -1);
    EXPECT_EQ(prism.planes[1].offset, -2.0f);
    EXPECT_EQ(prism.planes.size(), 6u);
    EXPECT_EQ(prism.vertices.size(), 8u);
}

// A polygon whose frame origin lies outside its own outline still sweeps to a prism around it.
TEST(StretchCases, PolygonWithItsOriginOutsideTheOutline) {
    const ConvexPolygon p = ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {{5, 0}, {6, 0}, {6, 1}, {5, 1}});
    const Vec3 t{0.5f, 0.25f, 2};
    const auto pts = samples_of(oracle::of(p));
    EXPECT_TRUE(holds(stretch(p, t), pts, t, 1e-5));
}

TEST(StretchCases, LinesRaysAndSegments) {
    const Line l{{0, 0, 0}, {1, 0, 0}};
    EXPECT_TRUE(std::holds_alternative<Line>(stretch(l, {5, 0, 0})));
    const ConvexPolygon strip = std::get<ConvexPolygon>(stretch(l, {0, 1, 0}));
    float reach = 0;
    for (const Point2 &v : strip.vertices_2d) reach = std::max(reach, std::fabs(v[0]));
    EXPECT_NEAR(reach, 1e12f, 1e6f);
    const Ray r{{0, 0, 0}, {1, 0, 0}};
    expect_vec(std::get<Ray>(stretch(r, {-2, 0, 0})).origin, -2, 0, 0);
    expect_vec(std::get<Ray>(stretch(r, {2, 0, 0})).origin, 0, 0, 0);
    const LineSegment s{{0, 0, 0}, {1, 0, 0}};
    const LineSegment back = std::get<LineSegment>(stretch(s, {-3, 0, 0}));
    expect_vec(back.start, -3, 0, 0);
    expect_vec(back.end, 1, 0, 0);
    EXPECT_EQ(std::get<LineSegment>(stretch(s, {0, 0, 0})).end.x, 1.0f);
    // A far line moved across itself by far less than its coordinates' rounding: its strip holds it,
    // so it stays a strip, as it always was; a short line moved well away is no longer kept.
    EXPECT_TRUE(std::holds_alternative<ConvexPolygon>(stretch(Line{{0, 1e4f, 0}, {100, 0, 0}}, {0, 0, 2e-7f})));
    EXPECT_TRUE(std::holds_alternative<ConvexPolygon>(stretch(Line{{0, 0, 0}, {1e-3f, 0, 0}}, {0, 9e-3f, 0})));
    EXPECT_TRUE(std::holds_alternative<Line>(stretch(Line{{0, 1e4f, 0}, {1, 0, 0}}, {0, 0, 2e-6f})));
}

TEST(StretchCases, SpheresAndPlanes) {
    const Sphere s{{0, 0, 0}, 1};
    const Capsule c = std::get<Capsule>(stretch(s, {2, 0, 0}));
    expect_vec(c.dir, 2, 0, 0);
    EXPECT_EQ(c.radius, 1.0f);
    EXPECT_TRUE(std::holds_alternative<Sphere>(stretch(s, {0, 0, 0})));
    EXPECT_TRUE(std::holds_alternative<Sphere>(stretch(s, {1e20f, 0, 0})));
    EXPECT_TRUE(std::holds_alternative<Sphere>(stretch(s, {std::nanf(""), 0, 0})));
    const Plane p{{0, 0, 1}, 0};
    EXPECT_EQ(stretch(p, {0, 0, 2}).d, 2.0f);
    EXPECT_EQ(stretch(p, {0, 0, -2}).d, 0.0f);
    EXPECT_EQ(stretch(p, {std::nanf(""), 0, 0}).d, 0.0f);
}

// ---- extreme inputs --------------------------------------------------------------------------------

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

::testing::AssertionResult all_finite(const ConvexPolytope &p) {
    for (const HalfSpace &h : p.planes)
        if (!finite(h.normal) || !std::isfinite(h.offset)) return ::testing::AssertionFailure() << "a non-finite plane";
    for (const Vec3 &a : p.obb.axes)
        if (!finite(a)) return ::testing::AssertionFailure() << "a non-finite box axis";
    return ::testing::AssertionSuccess();
}

// Axes and translations whose cross products leave the normal single-precision range: a tiny axis
// swept far, a huge axis swept a little, both huge. The hull has finite planes and holds the shape.
TEST(StretchExtreme, CrossProductsOutsideTheSinglePrecisionRange) {
    struct Case {
        Vec3 dir, t;
    };
    const Case cases[] = {
        {{1e-25f, 0, 0}, {0, 1e21f, 0}},                                            // n x dir underflows
        {{3e-22f, 1e-22f, 0}, {0, 1e19f, 1e18f}}, {{1e21f, 0, 0}, {0, 1e-25f, 0}},  // n x t underflows
        {{1e20f, 2e19f, 0}, {0, 1e20f, 0}},                                         // dir x t overflows
        {{0, 1e-5f, 0}, {1e20f, 0, 0}},                                             // n x t overflows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.dir) + " " + text(c.t));
        const Capsule k = Capsule::from_dir({1, 2, 3}, c.dir, 0.5f);
        const auto result = stretch(k, c.t);
        ASSERT_TRUE(std::holds_alternative<AxialHull>(result));
        const AxialHull &h = std::get<AxialHull>(result);
        EXPECT_TRUE(all_finite(h.slab));
        const auto pts = samples_of(oracle::of(k));
        const double scale = scale_of(pts, widen(c.t));
        EXPECT_TRUE(holds(result, pts, c.t, 1e-4 + 1e-5 * scale));
        // The box and its bound sphere reach the moved capsule's far end.
        const Sphere bound = broadphase(h.slab);
        const D3 far = widen(k.p1) + widen(k.dir) + widen(c.t);
        EXPECT_LE(oracle::norm(far - widen(bound.center)), double(bound.radius) * (1 + 1e-5) + 1e-3);
        // The line kinds' strips: finite axes and plane coordinates.
        const ConvexPolygon strip = std::get<ConvexPolygon>(stretch(Line{{0, 0, 0}, c.dir}, c.t));
        EXPECT_TRUE(finite(strip.u_axis) && finite(strip.v_axis) && finite(strip.normal));
        for (const Point2 &v : strip.vertices_2d) EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]));
    }
}

// A NaN plane coordinate has a fixed place (after every number) instead of breaking the sort.
TEST(StretchExtreme, NanPlaneCoordinatesSortLast) {
    ConvexPolygon p = square({0, 0, 0});
    p.vertices_2d[1] = {std::nanf(""), 0.5f};
    const auto r = stretch(p, {0.5f, 0, 0});
    ASSERT_TRUE(std::holds_alternative<ConvexPolygon>(r));
    const ConvexPolygon &q = std::get<ConvexPolygon>(r);
    EXPECT_FALSE(q.vertices_2d.empty());
    // The same input twice gives the same result, bit for bit.
    const auto r2 = stretch(p, {0.5f, 0, 0});
    const ConvexPolygon &q2 = std::get<ConvexPolygon>(r2);
    ASSERT_EQ(q.vertices_2d.size(), q2.vertices_2d.size());
    for (std::size_t i = 0; i < q.vertices_2d.size(); ++i)
        EXPECT_EQ(std::memcmp(&q.vertices_2d[i], &q2.vertices_2d[i], sizeof(Point2)), 0);
    // A zero normal gives NaN axes: no crash, a polygon.
    const ConvexPolygon z = ConvexPolygon::make({0, 0, 0}, {0, 0, 0}, {{0, 0}, {1, 0}, {0, 1}});
    EXPECT_TRUE(std::holds_alternative<ConvexPolytope>(stretch(z, {1, 0, 0})) ||
                std::holds_alternative<ConvexPolygon>(stretch(z, {1, 0, 0})));
}

// ---- the strips of lines and rays, in any direction ------------------------------------------------

// A line kind in double: the piece origin + s * unit direction, s in [lo, hi].
struct LinePiece {
    D3 o, u;
    double lo, hi;
};
LinePiece piece_of(const Line &l) { return {widen(l.origin), oracle::unit(widen(l.dir)), -oracle::INF, oracle::INF}; }
LinePiece piece_of(const Ray &r) { return {widen(r.origin), oracle::unit(widen(r.dir)), 0.0, oracle::INF}; }
LinePiece piece_of(const LineSegment &s) {
    const D3 d = widen(s.end) - widen(s.start);
    return {widen(s.start), oracle::unit(d), 0.0, oracle::norm(d)};
}

// The strip as its own frame and outline describe it, measured in double: the point's height over
// the plane and how far it lies outside the outline (0 inside).
struct StripDistance {
    double height, outside;
};
StripDistance strip_distance(const ConvexPolygon &p, D3 x) {
    const D3 d = x - widen(p.center);
    const D3 n = oracle::unit(widen(p.normal));
    const double px = oracle::dot(d, widen(p.u_axis)), py = oracle::dot(d, widen(p.v_axis));
    double outside = 0;
    const std::size_t count = p.vertices_2d.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Point2 a = p.vertices_2d[i], b = p.vertices_2d[(i + 1) % count];
        const double ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
        // Counter-clockwise: the inside is on the left of every edge.
        const double left = (ex * (py - a[1]) - ey * (px - a[0])) / std::hypot(ex, ey);
        outside = std::max(outside, -left);
    }
    return {std::fabs(oracle::dot(d, n)), outside};
}

// Points of the piece (within `reach` of its origin where it is unbounded), moved by s * t for s
// from 0 to 1, all lie in the strip (double, within `margin`); where `ball` > 0, a sphere of that
// radius at each of them collides with the strip, and so does a short segment through it across the
// strip's plane.
template <class L>
::testing::AssertionResult strip_holds(const L &line, const ConvexPolygon &strip, Vec3 t, double reach, double margin,
                                       float ball) {
    const LinePiece piece = piece_of(line);
    const D3 td = widen(t);
    const Vec3 across = strip.normal * (4.0f * ball);
    const double lo = std::isfinite(piece.lo) ? piece.lo : -reach;
    const double hi = std::isfinite(piece.hi) ? piece.hi : reach;
    for (double s : {0.0, 0.125, 0.25, 0.5, 0.75, 0.875, 1.0})
        for (int k = 0; k <= 48; ++k) {
            const D3 x = piece.o + piece.u * (lo + (hi - lo) * k / 48.0) + td * s;
            const StripDistance d = strip_distance(strip, x);
            if (!(d.height <= margin && d.outside <= margin))
                return ::testing::AssertionFailure()
                       << "the point (" << x.x << ", " << x.y << ", " << x.z << ") at s = " << s << " is " << d.height
                       << " off the plane and " << d.outside << " outside the outline";
            if (ball <= 0) continue;
            const Vec3 xf = gen::narrow(x);
            if (!collides(Sphere{xf, ball}, strip) || !collides(LineSegment{xf - across, xf + across}, strip))
                return ::testing::AssertionFailure() << "a shape at the point (" << x.x << ", " << x.y << ", " << x.z
                                                     << ") at s = " << s << " misses the strip";
        }
    return ::testing::AssertionSuccess();
}

// The strip is exactly as wide as the line's move across itself (to o + t in single precision, where
// the moved line lies), and reaches 1e12 along it.
template <class L>
::testing::AssertionResult strip_width(const L &line, const ConvexPolygon &strip, Vec3 t) {
    const LinePiece piece = piece_of(line);
    const D3 td = widen(line.origin + t) - widen(line.origin);
    const double want = oracle::norm(td - piece.u * oracle::dot(td, piece.u));
    float lo = INFINITY, hi = -INFINITY, reach = 0;
    for (const Point2 &v : strip.vertices_2d) {
        lo = std::min(lo, v[1]);
        hi = std::max(hi, v[1]);
        reach = std::max(reach, std::fabs(v[0]));
    }
    if (std::fabs((double(hi) - lo) - want) > 1e-6 * (want + oracle::norm(td)))
        return ::testing::AssertionFailure() << "the strip is " << double(hi) - lo << " wide, not " << want;
    if (!(reach >= 0.999e12f)) return ::testing::AssertionFailure() << "the strip reaches only " << reach;
    return ::testing::AssertionSuccess();
}

template <class L>
L random_line_kind(Gen &g, double extent) {
    D3 d = g.rng.direction() * g.rng.uniform(0.3, 2.0);
    if (g.rng.chance(0.15)) d = D3{0, 0, 0} + (g.rng.chance(0.5) ? D3{1.5, 0, 0} : D3{0, -0.75, 0});
    return L{gen::narrow(g.rng.point(extent)), gen::narrow(d)};
}

// Lines and rays in random directions, at coordinates of order 1, swept in random directions: the
// strip holds them at the start, at the end and between, as measured in double and as found by
// the polygon's own pair tests, and it is as wide as the translation across them.
template <class L>
void expect_strips_hold(std::uint64_t seed) {
    Gen g(seed);
    int strips = 0;
    for (int i = 0; i < 400 && !::testing::Test::HasFailure(); ++i) {
        const L line = random_line_kind<L>(g, 2.0);
        Vec3 t = gen::narrow(g.rng.direction() * std::pow(10.0, g.rng.uniform(-3, 0.7)));
        if (g.rng.chance(0.15)) t = {0, 0, float(g.rng.uniform(-2, 2))};
        const auto result = stretch(line, t);
        if (!std::holds_alternative<ConvexPolygon>(result)) continue;
        ++strips;
        const ConvexPolygon &strip = std::get<ConvexPolygon>(result);
        SCOPED_TRACE(i);
        EXPECT_TRUE(strip_holds(line, strip, t, 3.0, 2e-6, 1e-3f));
        EXPECT_TRUE(strip_width(line, strip, t));
    }
    EXPECT_GT(strips, 350);
}

TEST(StretchStrips, LinesHoldTheSweptLineInAnyDirection) { expect_strips_hold<Line>(41); }
TEST(StretchStrips, RaysHoldTheSweptRayInAnyDirection) { expect_strips_hold<Ray>(42); }

// An oblique line swept across: the frame runs along the line from the middle of its origin's
// path, and the strip is as wide as t's part across the line, (-2/3, -2/3, 4/3).
TEST(StretchStrips, ObliqueLineAndRayByHand) {
    const Vec3 o{1, 2, 3}, d{1, 1, 1}, t{0, 0, 2};
    const float r3 = 1.0f / std::sqrt(3.0f), r2 = 1.0f / std::sqrt(2.0f);
    const float half_width = std::sqrt(24.0f / 9.0f) / 2.0f, half_along = r3;  // |(2/3)(1,1,1)| / 2
    for (bool ray : {false, true}) {
        SCOPED_TRACE(ray ? "ray" : "line");
        const ConvexPolygon s =
            ray ? std::get<ConvexPolygon>(stretch(Ray{o, d}, t)) : std::get<ConvexPolygon>(stretch(Line{o, d}, t));
        expect_vec(s.center, 1, 2, 4);
        expect_vec(s.normal, r2, -r2, 0);
        expect_vec(s.u_axis, r3, r3, r3);
        expect_vec(linal::cross(s.u_axis, s.v_axis), -r2, r2, 0);
        ASSERT_EQ(s.vertices_2d.size(), 4u);
        // v points against t's part across the line, so the end runs at y < 0: counter-clockwise
        // from the end's back corner, then the start's far corner.
        const float back = ray ? 0.0f : -1e12f;
        const Point2 want[4] = {{back + half_along, -half_width},
                                {1e12f, -half_width},
                                {1e12f, half_width},
                                {back - half_along, half_width}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(s.vertices_2d[i][0], want[i][0], ray && (i == 0 || i == 3) ? 1e-6f : 0.0f) << i;
            EXPECT_NEAR(s.vertices_2d[i][1], want[i][1], 1e-6f) << i;
        }
        EXPECT_NEAR(s.bounding_radius, 1e12f, 1e6f);
        // The line at its start and at its end, near its origin.
        for (float k : {-2.0f, 0.0f, 0.5f, 3.0f}) {
            if (ray && k < 0) continue;
            EXPECT_TRUE(collides(Sphere{o + d * k, 1e-4f}, s)) << k;
            EXPECT_TRUE(collides(Sphere{o + t + d * k, 1e-4f}, s)) << k;
            EXPECT_FALSE(collides(Sphere{o + t * 1.01f + d * k, 1e-4f}, s)) << k;
        }
    }
}

// Far from the origin, swept far or by next to nothing, with directions of extreme length: the
// strip still holds the line to single-precision rounding of its coordinates, and its width is
// the translation's part across the line.
TEST(StretchStrips, ExtremeLinesAndRays) {
    struct Case {
        Vec3 o, dir, t;
        double reach;
    };
    const Case cases[] = {
        {{3e4f, -1e4f, 2e4f}, {0.3f, -0.5f, 0.8f}, {1.5f, 0.25f, -0.5f}, 3},    // far from the origin
        {{0.5f, 1, -1}, {0.6f, 0.8f, 0}, {0.8f * 3e-5f, -0.6f * 3e-5f, 0}, 3},  // 3e-5 across: just not parallel
        {{0.5f, 1, -1}, {0.6f, 0.8f, 0.1f}, {1e6f, -3e5f, 2e5f}, 1e6},          // swept far
        {{-1, 0.5f, 2}, {2e20f, -1e20f, 3e19f}, {0.5f, 1, 0.25f}, 3},           // a huge direction
        {{-1, 0.5f, 2}, {2e-3f, -1e-3f, 3e-4f}, {0.5f, 1, 0.25f}, 3},           // a short direction
        {{1e-30f, 0, 0}, {0.3f, 0.4f, -0.5f}, {0, 1e-4f, 0}, 1e-3},             // tiny everything
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.o) + " " + text(c.dir) + " " + text(c.t));
        double scale = c.reach + oracle::norm(widen(c.t));
        for (float x : {c.o.x, c.o.y, c.o.z}) scale = std::max(scale, double(std::fabs(x)));
        const double margin = 1e-6 * scale;
        const ConvexPolygon line = std::get<ConvexPolygon>(stretch(Line{c.o, c.dir}, c.t));
        EXPECT_TRUE(strip_holds(Line{c.o, c.dir}, line, c.t, c.reach, margin, 0.0f));
        EXPECT_TRUE(strip_width(Line{c.o, c.dir}, line, c.t));
        const ConvexPolygon ray = std::get<ConvexPolygon>(stretch(Ray{c.o, c.dir}, c.t));
        EXPECT_TRUE(strip_holds(Ray{c.o, c.dir}, ray, c.t, c.reach, margin, 0.0f));
        EXPECT_TRUE(strip_width(Ray{c.o, c.dir}, ray, c.t));
        for (const ConvexPolygon *s : {&line, &ray}) {
            EXPECT_TRUE(finite(s->center) && finite(s->u_axis) && finite(s->v_axis));
            for (const float e : s->edge_offsets_2d) EXPECT_TRUE(std::isfinite(e));
        }
    }
    // A NaN translation still takes the hull branch, without stopping.
    EXPECT_TRUE(std::holds_alternative<ConvexPolygon>(stretch(Line{{0, 0, 0}, {1, 0, 0}}, {std::nanf(""), 0, 0})));
    EXPECT_TRUE(std::holds_alternative<ConvexPolygon>(stretch(Ray{{0, 0, 0}, {1, 0, 0}}, {0, std::nanf(""), 0})));
}

// The rounding a point of a swept shape may be missed by: 2^-18 (1 + |p| + |t|).
double rounding_at(D3 p, D3 t) { return std::ldexp(1.0, -18) * (1 + oracle::norm(p) + oracle::norm(t)); }

// Whether a sphere and a cloud point of the rounding's radius at the point of the line `k` times its
// direction from its origin, at the start (s = 0) or moved to o + t (s = 1), touch the strip.
template <class L>
::testing::AssertionResult strip_holds_far(const L &line, const ConvexPolygon &strip, Vec3 t, double k, double s) {
    const D3 o = widen(line.origin), moved = widen(line.origin + t) - o;
    const D3 x = o + widen(line.dir) * k + moved * s;
    const float r = float(rounding_at(x, widen(t)));
    const std::vector<Vec3> point{gen::narrow(x)};
    const Pointcloud cloud = *Pointcloud::make(point, 0.0f, 1.0f, r);
    if (collides(Sphere{gen::narrow(x), r}, strip) && collides(strip, cloud)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the point " << k << " times the direction out, at s = " << s
                                         << ", is missed by " << r;
}

// The strip's long edges run 1e12 out; a point 1000 times the direction along lies on one of them,
// at the start and at the end, and is on the strip.
TEST(StretchStrips, LinesAndRaysHoldThemselvesFarOut) {
    const Vec3 o{0.1f, 0.2f, 0.3f}, d{1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}, t{0.25f, 0.5f, -1};
    const ConvexPolygon line = std::get<ConvexPolygon>(stretch(Line{o, d}, t));
    const ConvexPolygon ray = std::get<ConvexPolygon>(stretch(Ray{o, d}, t));
    for (double s : {0.0, 1.0}) {
        EXPECT_TRUE(strip_holds_far(Line{o, d}, line, t, 1000, s));
        EXPECT_TRUE(strip_holds_far(Line{o, d}, line, t, -1000, s));
        EXPECT_TRUE(strip_holds_far(Ray{o, d}, ray, t, 1000, s));
    }
}

// Lines and rays of any direction and length, up to 1e4 from the origin, swept in any direction by
// 1e-3 to 30: every point of the line up to 1e6 times its direction out is on the strip at the
// start and at the end.
template <class L>
void expect_far_points_held(std::uint64_t seed) {
    gen::Rng r(seed);
    int strips = 0;
    for (int i = 0; i < 1000 && !::testing::Test::HasFailure(); ++i) {
        const L line{gen::narrow(r.point(std::pow(10.0, r.uniform(-1, 4)))),
                     gen::narrow(r.direction() * std::pow(10.0, r.uniform(-1, 1)))};
        const Vec3 t = gen::narrow(r.direction() * std::pow(10.0, r.uniform(-3, 1.5)));
        const auto result = stretch(line, t);
        if (!std::holds_alternative<ConvexPolygon>(result)) continue;
        ++strips;
        SCOPED_TRACE(text(line.origin) + " " + text(line.dir) + " " + text(t));
        for (int j = 0; j < 8; ++j) {
            double k = std::pow(10.0, r.uniform(0, 6));
            if (std::is_same_v<L, Line> && r.chance(0.5)) k = -k;
            for (double s : {0.0, 1.0}) EXPECT_TRUE(strip_holds_far(line, std::get<ConvexPolygon>(result), t, k, s));
        }
    }
    // A line far out moved by less than the rounding of its coordinates stays itself.
    EXPECT_GT(strips, 900);
}

TEST(StretchStrips, LinesHoldThemselvesFarOutInAnyDirection) { expect_far_points_held<Line>(43); }
TEST(StretchStrips, RaysHoldThemselvesFarOutInAnyDirection) { expect_far_points_held<Ray>(44); }

// ---- translations nearly along the shape -----------------------------------------------------------
//
// A translation that runs along a direction of the shape but for a part across of 1e-7 to 1e-3 of
// its length is no parallel case (that test is absolute), and its cross product with the direction
// cancels in single precision. The strips and prism faces laid through the shape's own points still
// hold the shape.

// The direction that spans a line kind's strip with t (for a segment, its end minus its start in
// single precision, which holds the exact end to within the rounding of the points).
D3 span_of(const Line &l) { return widen(l.dir); }
D3 span_of(const Ray &r) { return widen(r.dir); }
D3 span_of(const LineSegment &s) { return widen(s.end - s.start); }

template <class L>
L random_piece(Gen &g) {
    if constexpr (std::is_same_v<L, LineSegment>) return g.segment();
    else return random_line_kind<L>(g, 2.0);
}

// The strip holds the piece at its start, at its end and between (in double, and as found by the
// strip's own pair tests), and its normal is the true normal of the piece's direction and t.
template <class L>
void expect_nearly_parallel_strips_hold(std::uint64_t seed) {
    Gen g(seed);
    int strips = 0;
    for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
        const L piece = random_piece<L>(g);
        const Vec3 t = g.nearly_along(span_of(piece));
        const auto result = stretch(piece, t);
        if (!std::holds_alternative<ConvexPolygon>(result)) continue;
        ++strips;
        const ConvexPolygon &strip = std::get<ConvexPolygon>(result);
        SCOPED_TRACE(text(t) + " " + std::to_string(i));
        const D3 n = oracle::unit(oracle::cross(span_of(piece), widen(t)));
        const D3 off = widen(strip.normal) - n;
        EXPECT_LE(std::max({std::fabs(off.x), std::fabs(off.y), std::fabs(off.z)}), 1e-6);
        EXPECT_TRUE(strip_holds(piece, strip, t, 3.0, 1e-5, 1e-5f));
    }
    EXPECT_GT(strips, 1000);
}

TEST(StretchNearlyParallel, SegmentsHoldTheirParallelogram) { expect_nearly_parallel_strips_hold<LineSegment>(51); }
TEST(StretchNearlyParallel, LinesHoldTheirStrip) { expect_nearly_parallel_strips_hold<Line>(52); }
TEST(StretchNearlyParallel, RaysHoldTheirStrip) { expect_nearly_parallel_strips_hold<Ray>(53); }

// A polygon moved nearly along one of its edges: every vertex and edge midpoint, at the start, at
// the end and between, lies in the prism (in double) and a small sphere there collides with it.
TEST(StretchNearlyParallel, PrismsHoldTheirPolygon) {
    Gen g(54);
    int prisms = 0;
    for (int i = 0; i < 3000 && !HasFailure(); ++i) {
        const ConvexPolygon p = g.polygon();
        const Vec3 t = g.nearly_along(g.edge(p));
        const auto result = stretch(p, t);
        if (!std::holds_alternative<ConvexPolytope>(result)) continue;
        ++prisms;
        const ConvexPolytope &prism = std::get<ConvexPolytope>(result);
        std::vector<D3> pts;
        const std::size_t count = p.vertices_3d.size();
        for (std::size_t j = 0; j < count; ++j) {
            pts.push_back(widen(p.vertices_3d[j]));
            pts.push_back((widen(p.vertices_3d[j]) + widen(p.vertices_3d[(j + 1) % count])) * 0.5);
        }
        for (double s : {0.0, 0.25, 0.5, 0.75, 1.0})
            for (const D3 &v : pts) {
                const D3 x = v + widen(t) * s;
                EXPECT_TRUE(inside(prism, x, 1e-5)) << i << " s " << s << " t " << text(t);
                EXPECT_TRUE(collides(Sphere{gen::narrow(x), 1e-5f}, prism)) << i << " s " << s;
            }
    }
    EXPECT_GT(prisms, 2000);
}

// Away from parallel, every strip normal and every prism side face is the single-precision
// formula's, bit for bit: n = c * (1 / sqrt(c . c)) for c = direction x t, and a side face
// w / |w| for w = edge x t, through the edge's first vertex, turned towards the polygon.
bool same_bits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }
double sine(D3 a, D3 b) { return oracle::norm(oracle::cross(a, b)) / (oracle::norm(a) * oracle::norm(b)); }

TEST(StretchNearlyParallel, GeneralTranslationsKeepTheSinglePrecisionPlanes) {
    Gen g(55);
    const auto strip_normal = [](Vec3 d, Vec3 t) {
        const Vec3 c = linal::cross(d, t);
        return c * (1.0f / std::sqrt(linal::dot(c, c)));
    };
    int faces = 0;
    for (int i = 0; i < 2000 && !HasFailure(); ++i) {
        const Vec3 t = gen::narrow(g.rng.direction() * g.rng.uniform(0.01, 3.0));
        const Line l = random_line_kind<Line>(g, 2.0);
        const LineSegment s = g.segment();
        if (sine(widen(l.dir), widen(t)) > 0.05) {
            EXPECT_TRUE(same_bits(std::get<ConvexPolygon>(stretch(l, t)).normal, strip_normal(l.dir, t))) << i;
            EXPECT_TRUE(
                same_bits(std::get<ConvexPolygon>(stretch(Ray{l.origin, l.dir}, t)).normal, strip_normal(l.dir, t)));
        }
        if (sine(span_of(s), widen(t)) > 0.05) {
            EXPECT_TRUE(same_bits(std::get<ConvexPolygon>(stretch(s, t)).normal, strip_normal(s.end - s.start, t)))
                << i;
        }

        const ConvexPolygon p = g.polygon();
        const std::size_t count = p.vertices_3d.size();
        bool general = std::fabs(linal::dot(t, p.normal)) > 0.05f;
        for (std::size_t k = 0; k < count; ++k)
            general = general && sine(widen(p.vertices_3d[(k + 1) % count]) - widen(p.vertices_3d[k]), widen(t)) > 0.05;
        if (!general) continue;
        const ConvexPolytope prism = std::get<ConvexPolytope>(stretch(p, t));
        ASSERT_EQ(prism.planes.size(), count + 2);
        for (std::size_t k = 0; k < count; ++k, ++faces) {
            const Vec3 start = p.vertices_3d[k];
            const Vec3 w = linal::cross(p.vertices_3d[(k + 1) % count] - start, t);
            const Vec3 n = w / std::sqrt(linal::dot(w, w));
            const HalfSpace &h = prism.planes[2 + k];
            const bool turned = !same_bits(h.normal, n);
            EXPECT_TRUE(same_bits(h.normal, turned ? -n : n)) << i << " face " << k;
            const float d = linal::dot(n, start);
            EXPECT_EQ(h.offset, turned ? -d : d) << i << " face " << k;
        }
    }
    EXPECT_GT(faces, 1000);
}

}  // namespace

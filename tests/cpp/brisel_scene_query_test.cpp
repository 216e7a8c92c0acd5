// Scene queries against brute force, for random scenes of every kind (point clouds placed and not)
// and random query shapes of every kind. The scene's answer equals the brute-force row: the OR over
// the kinds the query visits of the kind's prefilter (some bound of the kind reached by the query's
// bound sphere, blocks of eight behind their bounds, or none) and the OR of the row's pair test
// over the kind's items, the narrow form everywhere but the polytope query's spheres and the clouds
// (their own tests, behind their own bounds reached with the clouds' slack). Where a row
// runs a deliberately conservative form (face planes without the polytope's box, pair tests
// without their bound pre-tests) the scene must still answer true wherever some item passes the
// shape's own `collides` test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <brisel/collide/pair.hpp>
#include <brisel/collide/scene.hpp>
#include <brisel/collider_motion.hpp>
#include <linal/affine3.hpp>
#include <linal/narrow.hpp>

#include "brisel_scene_gen.hpp"

using namespace brisel;
using gen::Gen;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

using Scene = Collider<Pointcloud>;

using gen::random_scene;

// The pair tests over every item of the kinds a query visits: `test(item)` for each.
template <class Test>
bool any_item(const Scene &s, std::uint16_t visited, Test &&test) {
    bool hit = false;
    for_each_kind<order::declared>(s, [&](auto k, const auto &items) {
        if (!(visited & bit(k))) return;
        if constexpr (decltype(k)::value == Kind::spheres) {
            for (std::size_t i = 0; i < items.len(); ++i) hit |= test(items.sphere(i));
        } else if constexpr (requires { items.items; }) {
            for (const auto &item : items.items) hit |= test(item);
        } else {
            for (const auto &item : items) hit |= test(item);
        }
    });
    return hit;
}

constexpr std::uint16_t every_kind = 0xFFF;
constexpr std::uint16_t line_kinds = bits(Kind::segments, Kind::lines, Kind::rays);

// The kinds each query kind visits.
template <class Q>
constexpr std::uint16_t visited() {
    if constexpr (std::is_same_v<Q, ConvexPolygon>) return every_kind & ~bit(Kind::points);
    else if constexpr (std::is_same_v<Q, Plane>) return every_kind & ~bit(Kind::points);
    else if constexpr (LineKind<Q>) return every_kind & ~(bit(Kind::points) | line_kinds);
    else if constexpr (std::is_same_v<Q, Point>) return every_kind & ~(bits(Kind::polygons, Kind::planes) | line_kinds);
    else return every_kind;
}

// A point against an item, as a ball of radius 0, by the shape's own test.
template <Form F>
struct PointTest {
    Vec3 p;
    bool operator()(const Point &q) const { return q.x == p.x && q.y == p.y && q.z == p.z; }
    template <class T>
    bool operator()(const T &item) const {
        if constexpr (std::is_same_v<T, ConvexPolygon> || std::is_same_v<T, Plane> || LineKind<T>) {
            return false;
        } else {
            return collides<F>(Sphere{p, 0.0f}, item);
        }
    }
};

struct Tally {
    int hit = 0, miss = 0;
};

// A shape against an item of a scene; a bare point taken as a ball of radius 0.
template <Form F, class Q, class T>
bool item_test(const Q &q, const T &item) {
    if constexpr (std::is_same_v<T, Point>) return collides<F>(Sphere{to_vec3(item), 0.0f}, q);
    else return collides<F>(q, item);
}

// ---- the rows in brute force ----------------------------------------------------------------------

enum class Pre { none, each, bounds, blocks, half_space };

// The prefilter of the cell (query kind Q, scene kind k). A kind whose items are their own bounds
// (the sphere and point queries against spheres and points) needs none: its bound test is its pair
// test.
template <class Q>
Pre prefilter(Kind k) {
    using enum Kind;
    constexpr bool sphere = std::is_same_v<Q, Sphere>, point = std::is_same_v<Q, Point>;
    if (!(visited<Q>() & bit(k))) return Pre::none;
    if (std::is_same_v<Q, Line> || std::is_same_v<Q, Ray> || k == planes || k == lines || k == rays) return Pre::each;
    const bool blocked = k == capsules || k == cuboids || k == cylinders;
    if (std::is_same_v<Q, Plane>) return blocked ? Pre::half_space : Pre::each;
    if (sphere && blocked) return Pre::blocks;
    if ((sphere || point) && (k == spheres || k == points)) return Pre::each;
    if (k == spheres && !std::is_same_v<Q, LineSegment>) return Pre::each;
    return Pre::bounds;
}

template <class Q>
constexpr Form form(Kind k) {
    return (std::is_same_v<Q, ConvexPolytope> && k == Kind::spheres) || k == Kind::pointclouds ? Form::bounded
                                                                                               : Form::narrow;
}

// The row's tests of a bare point: a ball of radius 0 against a capsule, a box and a cloud; inside
// a cylinder (axial parameter in [0, 1], within radius of the axis) or every face plane of a
// polytope; an identical point.
struct RowPoint {
    Vec3 p;
    bool operator()(const Point &q) const { return q.x == p.x && q.y == p.y && q.z == p.z; }
    bool operator()(const Cylinder &c) const {
        const float t = linal::dot(p - c.p1, c.dir) * c.rdv;
        if (!(0.0f <= t && t <= 1.0f)) return false;
        const Vec3 d = (p - c.p1) - c.dir * t;
        return linal::dot(d, d) <= c.radius * c.radius;
    }
    bool operator()(const ConvexPolytope &polytope) const {
        for (const HalfSpace &h : polytope.planes)
            if (!(linal::dot(h.normal, p) <= h.offset)) return false;
        return true;
    }
    template <class T>
    bool operator()(const T &item) const {
        return collides<Form::narrow>(Sphere{p, 0.0f}, item);
    }
};

// The query's bound sphere.
template <class Q>
Sphere bound_of(const Q &q) {
    if constexpr (requires { broadphase(q); }) return broadphase(q);
    else return {};
}

// The row of Q in brute force: every kind it visits, the kind's prefilter over all its bounds, the
// cell's test on every item behind it.
template <class Q>
bool brute_row(const Q &q, const Scene &s) {
    const Sphere b = bound_of(q);
    bool hit = false;
    for_each_kind<order::declared>(s, [&](auto k, const auto &items) {
        constexpr Kind kind = decltype(k)::value;
        std::vector<bool> passes;
        const auto test = [&](const auto &item) {
            if constexpr (std::is_same_v<Q, Point>) return RowPoint{to_vec3(q)}(item);
            else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(item)>, Point>)
                return RowPoint{to_vec3(item)}(q);
            else return collides<form<Q>(kind)>(q, item);
        };
        if constexpr (kind == Kind::spheres) {
            for (std::size_t i = 0; i < items.len(); ++i) passes.push_back(test(items.sphere(i)));
        } else if constexpr (requires { items.items; }) {
            for (const auto &item : items.items) passes.push_back(test(item));
        } else {
            for (const auto &item : items) passes.push_back(test(item));
        }
        // Whether bound i of the kind reaches the query's bound sphere (the plane query: reaches into
        // the half-space); the unbounded kinds have no bounds and no prefilter.
        std::vector<bool> reached;
        if constexpr (requires { bounds_of(items); }) {
            const SpheresSoA &bounds = bounds_of(items);
            for (std::size_t i = 0; i < bounds.len(); ++i) {
                const Sphere bi = bounds.sphere(i);
                if constexpr (std::is_same_v<Q, Plane>)
                    reached.push_back((linal::dot(q.normal, bi.center) - q.d) - bi.radius <= 0.0f);
                else if constexpr (kind == Kind::pointclouds) reached.push_back(may_reach_cloud(bi, b));
                else reached.push_back(collides(bi, b));
            }
        }
        const std::size_t n = passes.size(), whole = n / 8 * 8;
        const bool kind_reached = std::find(reached.begin(), reached.end(), true) != reached.end();
        for (std::size_t i = 0; i < n; ++i) {
            bool behind = true;
            switch (prefilter<Q>(kind)) {
            case Pre::none: behind = false; break;
            case Pre::each: break;
            case Pre::bounds: behind = kind == Kind::pointclouds ? bool(reached[i]) : kind_reached; break;
            case Pre::blocks:
            case Pre::half_space:
                if (i < whole) {
                    behind = false;
                    for (std::size_t j = i / 8 * 8; j < i / 8 * 8 + 8; ++j) behind = behind || reached[j];
                }
                break;
            }
            hit |= behind && passes[i];
        }
    });
    return hit;
}

// The scene's answer is the brute-force row's, and true wherever some item passes the shape's own
// test.
template <class Q>
void check_query(const Q &q, const Scene &s, Tally &t, int round) {
    const std::uint16_t v = visited<Q>();
    bool lower;
    if constexpr (std::is_same_v<Q, Point>) lower = any_item(s, v, PointTest<Form::bounded>{to_vec3(q)});
    else lower = any_item(s, v, [&](const auto &item) { return item_test<Form::bounded>(q, item); });
    const bool got = query_collider(q, s);
    (got ? t.hit : t.miss)++;
    EXPECT_EQ(got, brute_row(q, s)) << "round " << round;
    if (lower) {
        EXPECT_TRUE(got) << "round " << round << ": an item passes the shape's own test";
    }
}

template <class Q>
Q make_query(Gen &g) {
    if constexpr (std::is_same_v<Q, Sphere>) return g.sphere();
    else if constexpr (std::is_same_v<Q, Capsule>) return g.capsule();
    else if constexpr (std::is_same_v<Q, Cylinder>) return g.cylinder();
    else if constexpr (std::is_same_v<Q, Cuboid>) return g.cuboid();
    else if constexpr (std::is_same_v<Q, ConvexPolygon>) return g.polygon();
    else if constexpr (std::is_same_v<Q, ConvexPolytope>) return g.polytope().record;
    else if constexpr (std::is_same_v<Q, Plane>) return g.plane();
    else if constexpr (std::is_same_v<Q, Point>) {
        const Vec3 p = gen::narrow(g.rng.point(g.extent));
        return Point{p.x, p.y, p.z};
    } else return gen::make_line<Q>(g);
}

template <class Q>
class SceneQuery : public ::testing::Test {};
using QueryKinds = ::testing::Types<Sphere, Capsule, Cylinder, Cuboid, ConvexPolygon, ConvexPolytope, Plane,
                                    LineSegment, Line, Ray, Point>;
TYPED_TEST_SUITE(SceneQuery, QueryKinds);

TYPED_TEST(SceneQuery, AgreesWithTheOrOfThePairTests) {
    Gen g(1000 + sizeof(TypeParam));
    g.extent = 3.0;
    Tally t;
    for (int round = 0; round < 1500 && !this->HasFailure(); ++round) {
        const Scene s = random_scene(g);
        // Aim the line kinds at the scene.
        g.aim = gen::D3{0, 0, 0};
        g.spread = 2.0;
        check_query(make_query<TypeParam>(g), s, t, round);
    }
    // Both answers occur (points rarely land in a solid, but do).
    EXPECT_GT(t.hit, 20);
    EXPECT_GT(t.miss, 20);
}

// Every query answers false on an empty mask, whatever the scene holds: nothing else is read.
TYPED_TEST(SceneQuery, MaskZeroAnswersFalse) {
    Gen g(7);
    Scene s;
    add_to_shapes(Plane{{0, 0, 1}, 100}, s);
    add_to_shapes(Line{{0, 0, 0}, {1, 0, 0}}, s);
    add_to_shapes(Sphere{{0, 0, 0}, 100}, s);
    for (int i = 0; i < 20; ++i) {
        const TypeParam q = make_query<TypeParam>(g);
        Scene cleared = s;
        cleared.kind_mask = 0;
        EXPECT_FALSE(query_collider(q, cleared));
        EXPECT_FALSE(query_collider(q, Scene{}));
    }
}

// ---- the prefilters, made observable by bounds that disagree with their items ---------------------

// A capsule through the origin, and a bound for it far away.
const Capsule kThrough = Capsule::from_points({-1, 0, 0}, {1, 0, 0}, 0.5f);
constexpr Sphere kFar{{100, 100, 100}, 0.1f};

Scene capsules_with_far_bounds(int n) {
    Scene s;
    for (int i = 0; i < n; ++i) add_to_shapes(kThrough, s);
    Scene moved = s;
    moved.capsules.bounds = SpheresSoA::generate(n, [](std::size_t) { return kFar; });
    return moved;
}

TEST(SceneQueryPrefilter, SphereQueryTestsBlocksOfEightBehindTheirBoundsAndTheRestWithout) {
    const Sphere at_origin{{0, 0, 0}, 0.1f};
    // Eight capsules: one whole block whose bounds all miss, so no item is tested.
    EXPECT_FALSE(query_collider(at_origin, capsules_with_far_bounds(8)));
    // The ninth is past the last whole block and is tested without its bound.
    EXPECT_TRUE(query_collider(at_origin, capsules_with_far_bounds(9)));
    // One bound of the block hit: all eight items are tested.
    Scene s = capsules_with_far_bounds(8);
    s.capsules.items[5] = Capsule::from_points({50, 0, 0}, {51, 0, 0}, 0.1f);
    SpheresSoA bounds;
    for (int i = 0; i < 8; ++i) bounds.push(i == 5 ? Sphere{{0, 0, 0}, 0.1f} : kFar);
    s.capsules.bounds = bounds;
    EXPECT_TRUE(query_collider(at_origin, s));
}

TEST(SceneQueryPrefilter, KindBoundsSkipTheWholeKindOrTestEveryItem) {
    // The capsule query sees the kind's bounds miss: no item is tested.
    const Capsule q = Capsule::from_points({0, -1, 0}, {0, 1, 0}, 0.1f);
    EXPECT_FALSE(query_collider(q, capsules_with_far_bounds(3)));
    // One bound hit: every item is tested, not only the one whose bound was hit.
    Scene s = capsules_with_far_bounds(3);
    s.capsules.items[2] = Capsule::from_points({50, 0, 0}, {51, 0, 0}, 0.1f);
    s.capsules.bounds = SpheresSoA::from_spheres(std::vector<Sphere>{kFar, kFar, {{0, 0, 0}, 0.1f}});
    EXPECT_TRUE(query_collider(q, s));
    // Lines and rays have no prefilter.
    EXPECT_TRUE(query_collider(Line{{0, -5, 0}, {0, 1, 0}}, capsules_with_far_bounds(3)));
}

// A query whose bound misses the scene sphere skips every test behind a bound, and still runs the
// tests without one: an item that no bound holds answers there as before.
TEST(SceneQueryPrefilter, AQueryOutsideTheSceneSphereStillRunsTheTestsWithoutABound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Cuboid far_box = Cuboid::from_aabb({99, 99, 99}, {101, 101, 101});
    // A sphere with a NaN centre grows no scene sphere, and a box's test measures it at distance 0.
    Scene s;
    add_to_shapes(Sphere{{1, 0, 0}, 0.5f}, s);
    EXPECT_FALSE(query_collider(far_box, s));
    add_to_shapes(Sphere{{nan, nan, nan}, 0.5f}, s);
    EXPECT_TRUE(query_collider(far_box, s));
    EXPECT_FALSE(query_collider(Sphere{{100, 100, 100}, 1}, s));
    // The box past the sphere query's last whole block is tested without its bound: with NaN axes
    // every point is inside it.
    Scene boxes;
    for (int i = 0; i < 8; ++i) add_to_shapes(Cuboid::from_aabb({-1, -1, -1}, {1, 1, 1}), boxes);
    const Sphere far_sphere{{100, 100, 100}, 1};
    EXPECT_FALSE(query_collider(far_sphere, boxes));
    const Vec3 no_axis{nan, nan, nan};
    add_to_shapes(Cuboid::from_axes({0, 0, 0}, {no_axis, no_axis, no_axis}, {1, 1, 1}), boxes);
    EXPECT_TRUE(query_collider(far_sphere, boxes));
}

TEST(SceneQueryPrefilter, PlaneQueryBlocksReachIntoTheHalfSpace) {
    const Plane below{{0, 0, 1}, -0.25f};  // z <= -0.25 reaches the capsule (radius 0.5)
    EXPECT_FALSE(query_collider(below, capsules_with_far_bounds(8)));
    EXPECT_TRUE(query_collider(below, capsules_with_far_bounds(11)));
    Scene s;
    for (int i = 0; i < 8; ++i) add_to_shapes(kThrough, s);
    EXPECT_TRUE(query_collider(below, s));
    EXPECT_FALSE(query_collider(Plane{{0, 0, 1}, -0.51f}, s));
}

// The other scene's clouds behind the bounds that scene keeps for them, cloud i behind slot i, in
// the pass against the scene's spheres and in the pass against its clouds alike.
TEST(SceneQueryPrefilter, OtherScenesCloudsBehindTheBoundsKeptForThem) {
    const auto cloud_at = [](float x) {
        const std::vector<Vec3> pts{{x, 0, 0}, {x + 0.1f, 0, 0}, {x, 0.1f, 0}};
        return *Pointcloud::make(pts, 0.0f, 1.0f, 0.05f);
    };
    Scene with_sphere, with_cloud;
    add_to_shapes(Sphere{{0, 0, 0}, 0.5f}, with_sphere);
    add_to_shapes(cloud_at(0.2f), with_cloud);
    Scene o;
    add_to_shapes(cloud_at(40.0f), o);
    add_to_shapes(cloud_at(0.0f), o);  // cloud 1 touches both scenes
    const Sphere far_bound = broadphase(o.pointclouds.items[0]), near_bound = broadphase(o.pointclouds.items[1]);
    Scene kept_far = o, swapped = o;
    kept_far.pointclouds.bounds = SpheresSoA::from_spheres(std::vector<Sphere>{far_bound, kFar});
    swapped.pointclouds.bounds = SpheresSoA::from_spheres(std::vector<Sphere>{near_bound, far_bound});
    for (const Scene *s : {&with_sphere, &with_cloud}) {
        EXPECT_TRUE(collides_other(*s, o));
        EXPECT_FALSE(collides_other(*s, kept_far));
        EXPECT_FALSE(collides_other(*s, swapped));
    }
}

// ---- cases worked by hand ---------------------------------------------------------------------------

TEST(SceneQueryCases, ContactCounts) {
    Scene s;
    add_to_shapes(Sphere{{0, 0, 0}, 1}, s);
    EXPECT_TRUE(query_collider(Sphere{{3, 0, 0}, 2}, s));
    EXPECT_FALSE(query_collider(Sphere{{3, 0, 0}, 1.99f}, s));
    Scene box;
    add_to_shapes(Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 1, 1}), box);
    EXPECT_TRUE(query_collider(Point{1, 0.5f, 0}, box));
    EXPECT_FALSE(query_collider(Point{1.0001f, 0.5f, 0}, box));
    Scene poly;
    add_to_shapes(gen::cube_polytope(), poly);
    EXPECT_TRUE(query_collider(Point{1, 0, 0}, poly));
    EXPECT_FALSE(query_collider(Point{0, 1.001f, 0}, poly));
}

TEST(SceneQueryCases, SpherePastAPolytopeCornerButWithinEveryFacePlane) {
    // (1.6, 1.6, 0) is 0.6 beyond two faces of [-1, 1]^3 and 0.85 from its box; r = 0.7.
    const Sphere s{{1.6f, 1.6f, 0}, 0.7f};
    Scene holds_polytope, holds_sphere;
    add_to_shapes(gen::cube_polytope(), holds_polytope);
    add_to_shapes(s, holds_sphere);
    EXPECT_TRUE(query_collider(s, holds_polytope));
    EXPECT_FALSE(query_collider(gen::cube_polytope(), holds_sphere));
}

TEST(SceneQueryCases, PolytopesApartAlongAnEdgeDirectionHit) {
    // Two tetrahedra whose nearest features are crossing edges: no face plane separates them.
    const auto tetra = [](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        const Vec3 vs[4] = {a, b, c, d};
        const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
        std::vector<HalfSpace> planes;
        const Vec3 mid = (((a + b) + c) + d) * 0.25f;
        for (const auto &f : faces) {
            Vec3 n = linal::cross(vs[f[1]] - vs[f[0]], vs[f[2]] - vs[f[0]]);
            if (linal::dot(n, vs[f[0]] - mid) < 0) n = -n;
            planes.push_back({n, linal::dot(n, vs[f[0]])});
        }
        return ConvexPolytope::make(planes, {a, b, c, d});
    };
    // Edge (-1, 0, 0)-(1, 0, 0) below, edge (0, -1, h)-(0, 1, h) above.
    const float h = 0.1f;
    const ConvexPolytope lower = tetra({-1, 0, 0}, {1, 0, 0}, {0, -1, -2}, {0, 1, -2});
    const ConvexPolytope upper = tetra({0, -1, h}, {0, 1, h}, {-1, 0, h + 2}, {1, 0, h + 2});
    Scene s;
    add_to_shapes(lower, s);
    EXPECT_TRUE(query_collider(upper, s));
}

TEST(SceneQueryCases, OpposedPlanes) {
    Scene s;
    add_to_shapes(Plane{{0, 0, -1}, -1}, s);              // z >= 1
    EXPECT_TRUE(query_collider(Plane{{0, 0, 1}, 1}, s));  // d + d' = 0
    EXPECT_FALSE(query_collider(Plane{{0, 0, 1}, 0.5f}, s));
}

TEST(SceneQueryCases, LineAgainstAPlane) {
    Scene s;
    add_to_shapes(Plane{{0, 0, 1}, 0}, s);
    EXPECT_TRUE(query_collider(Line{{0, 0, 5}, {0, 1, 1}}, s));
    EXPECT_FALSE(query_collider(Line{{0, 0, 5}, {0, 1, 0}}, s));
    EXPECT_TRUE(query_collider(Line{{0, 0, -5}, {0, 1, 0}}, s));
}

TEST(SceneQueryCases, KindsNeverVisited) {
    Scene s;
    s.points.push(Point{0, 0, 0});
    add_to_shapes(LineSegment{{-1, 0, 0}, {1, 0, 0}}, s);
    add_to_shapes(Line{{0, -1, 0}, {0, 1, 0}}, s);
    add_to_shapes(Ray{{0, 0, -1}, {0, 0, 1}}, s);
    s.rebuild_kind_mask();
    Scene points;
    points.points.push(Point{0, 0, 0});
    points.rebuild_kind_mask();
    EXPECT_FALSE(
        query_collider(ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}), points));
    EXPECT_FALSE(query_collider(Plane{{0, 0, 1}, 5}, points));
    EXPECT_FALSE(query_collider(LineSegment{{-1, 0, 0}, {1, 0, 0}}, s));
    EXPECT_FALSE(query_collider(Line{{0, 0, 0}, {1, 1, 0}}, s));
    EXPECT_FALSE(query_collider(Ray{{0, 0, 0}, {1, 1, 0}}, s));
    EXPECT_FALSE(query_collider(Point{0, 0, 0.5f}, s));
    EXPECT_TRUE(query_collider(Point{0, 0, 0}, points));
    EXPECT_TRUE(query_collider(Sphere{{0, 0, 0}, 0.01f}, s));
}

// ---- point clouds placed in the world ------------------------------------------------------------------

TEST(SceneQueryClouds, APlacedCloudIsFoundWhereItIs) {
    // Points around (0, 0, 10) in the cloud's frame; the cloud sits at the world origin, turned a
    // quarter turn about x: world = R^-1 (p - t).
    std::vector<Vec3> pts;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) pts.push_back({0.25f * float(i), 0.25f * float(j), 10.0f});
    Pointcloud c = *Pointcloud::make(pts, 0.0f, 1.0f, 0.05f);
    const linal::Mat3 quarter{Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, -1, 0}};  // (x, y, z) -> (x, -z, y)
    c.inverse_transform = Affine3{quarter, Vec3{0, 0, 10}};
    Scene s;
    add_to_shapes(c, s);
    // In the world the points lie in the plane y = 0 around the origin: every query kind finds them
    // there and nothing at their stored coordinates.
    EXPECT_TRUE(query_collider(Sphere{{0, 0, 0}, 0.1f}, s));
    EXPECT_FALSE(query_collider(Sphere{{0, 0, 10}, 0.1f}, s));
    EXPECT_TRUE(query_collider(Capsule::from_points({-1, 0, 0}, {1, 0, 0}, 0.05f), s));
    EXPECT_TRUE(query_collider(
        Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {0.1f, 0.1f, 0.1f}), s));
    EXPECT_TRUE(query_collider(Cylinder::from_points({0, -1, 0}, {0, 1, 0}, 0.05f), s));
    EXPECT_TRUE(query_collider(LineSegment{{0, -1, 0}, {0, 1, 0}}, s));
    EXPECT_TRUE(query_collider(Point{0, 0, 0}, s));
    EXPECT_FALSE(query_collider(Point{0, 0.2f, 0}, s));
    EXPECT_TRUE(broad_overlaps_any(s, Sphere{{0, 0, 0}, 0.1f}));
    EXPECT_FALSE(broad_overlaps_any(s, Sphere{{0, 0, 10}, 0.1f}));
}

// ---- a scene against a scene ------------------------------------------------------------------------

// f(item) for every item of a scene, whatever its kind (a sphere of the set as a Sphere).
template <class F>
void for_each_item(const Scene &s, F &&f) {
    for_each_kind<order::declared>(s, [&](auto k, const auto &items) {
        if constexpr (decltype(k)::value == Kind::spheres) {
            for (std::size_t i = 0; i < items.len(); ++i) f(items.sphere(i));
        } else if constexpr (requires { items.items; }) {
            for (const auto &item : items.items) f(item);
        } else {
            for (const auto &item : items) f(item);
        }
    });
}

bool clouds_touch(const Pointcloud &a, const Pointcloud &b) {
    const double reach = double(a.point_radius) + double(b.point_radius);
    for (const gen::D3 &p : gen::world_points(a))
        for (const gen::D3 &q : gen::world_points(b))
            if (oracle::norm(p - q) <= reach) return true;
    return false;
}

// One obstacle o of the other scene against the whole scene s, by the pair tests of form F: the
// query row of o's kind (the point row for a bare point), or the cloud's own tests for a cloud.
template <Form F, class O>
bool obstacle_hits(const O &o, const Scene &s) {
    if constexpr (std::is_same_v<O, Point>) {
        return any_item(s, visited<Point>(), PointTest<F>{to_vec3(o)});
    } else if constexpr (std::is_same_v<O, Pointcloud>) {
        bool hit = false;
        for_each_item(s, [&](const auto &item) {
            using T = std::remove_cvref_t<decltype(item)>;
            if constexpr (std::is_same_v<T, Pointcloud>) hit |= clouds_touch(o, item);
            else hit |= item_test<F>(o, item);
        });
        return hit;
    } else {
        return any_item(s, visited<O>(), [&](const auto &item) { return item_test<F>(o, item); });
    }
}

// Whether some obstacle of `other` touches `scene`: between the OR of the shapes' own tests over
// every pair and the OR of the rows' narrow tests. The rejections in front (masks, scene spheres,
// bounds) must never drop a hit.
TEST(SceneAgainstScene, AgreesWithTheOrOverEveryPairOfItems) {
    Gen g(4242);
    Tally t;
    for (int round = 0; round < 1500 && !this->HasFailure(); ++round) {
        g.extent = 3.0;
        const Scene s = random_scene(g);
        // The other scene smaller and spread wider, so that it often misses.
        g.extent = round % 2 ? 6.0 : 3.0;
        Scene o = random_scene(g, {.plane_chance = 0.05});
        if (round % 3 == 0) {
            // Placed by a rigid motion, which moves the kept bounds with their items.
            const auto r = g.rng.rotation();
            transform(o, Affine3{linal::Mat3{narrow(r[0]), narrow(r[1]), narrow(r[2])}, narrow(g.rng.point(1.0))});
        }
        bool lower = false, upper = false;
        for_each_item(o, [&](const auto &item) {
            lower |= obstacle_hits<Form::bounded>(item, s);
            upper |= obstacle_hits<Form::narrow>(item, s);
        });
        const bool got = collides_other(s, o);
        (got ? t.hit : t.miss)++;
        if (lower) {
            EXPECT_TRUE(got) << "round " << round << ": some pair passes the shapes' own tests";
        }
        if (!upper) {
            EXPECT_FALSE(got) << "round " << round << ": no pair passes the rows' tests";
        }
    }
    EXPECT_GT(t.hit, 100);
    EXPECT_GT(t.miss, 100);
}

TEST(SceneAgainstScene, CasesOfTheRejectionsAndOfASceneAgainstItself) {
    Scene empty, spheres, far, plane, lines_only;
    add_to_shapes(Sphere{{0, 0, 0}, 1}, spheres);
    add_to_shapes(Sphere{{3, 0, 0}, 1}, spheres);
    add_to_shapes(Sphere{{100, 0, 0}, 1}, far);
    add_to_shapes(Plane{{0, 0, 1}, -50}, plane);  // the half-space z <= -50
    add_to_shapes(LineSegment{{0, 0, 0}, {1, 0, 0}}, lines_only);
    add_to_shapes(Line{{0, 0, 0}, {0, 1, 0}}, lines_only);
    add_to_shapes(Ray{{0, 0, 0}, {0, 0, 1}}, lines_only);
    EXPECT_FALSE(collides_other(empty, spheres));
    EXPECT_FALSE(collides_other(spheres, empty));
    EXPECT_FALSE(collides_other(spheres, far));
    EXPECT_TRUE(collides_other(spheres, spheres));
    // Line kinds never test against each other, not even against themselves.
    EXPECT_FALSE(collides_other(lines_only, lines_only));
    // An unbounded scene passes the scene-sphere step; its items still decide.
    EXPECT_FALSE(collides_other(plane, spheres));
    Scene deep = spheres;
    add_to_shapes(Sphere{{0, 0, -60}, 1}, deep);
    EXPECT_TRUE(collides_other(plane, deep));
    EXPECT_TRUE(collides_other(deep, plane));
    // Each kind that can hit itself does.
    Scene points;
    points.points.push(Point{1, 2, 3});
    points.rebuild_kind_mask();
    points.rebuild_bounding_sphere();
    EXPECT_TRUE(collides_other(points, points));
}

// An item whose bound is not finite, grown in first, leaves the scene sphere NaN (or its centre NaN
// under an infinite radius) for good. Neither bound step may then hide the finite items: not the
// scene spheres, and not the item bounds against a NaN scene sphere (scenes of two kinds each).
TEST(SceneAgainstScene, ANonFiniteSceneSphereHidesNoFiniteItem) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Sphere poison : {Sphere{{nan, 0, 0}, 1}, Sphere{{inf, 0, 0}, 1}, Sphere{{0, 0, 0}, nan}}) {
        Scene a, b, clean_b;
        add_to_shapes(poison, a);
        add_to_shapes(poison, b);
        for (Scene *s : {&b, &clean_b}) {
            add_to_shapes(Capsule::from_points({1.1f, 0, 0}, {3, 0, 0}, 0.25f), *s);
            add_to_shapes(Sphere{{40, 0, 0}, 1}, *s);
        }
        add_to_shapes(Sphere{{0, 0, 0}, 1}, a);
        add_to_shapes(Capsule::from_points({0, 20, 0}, {0, 21, 0}, 0.5f), a);
        ASSERT_FALSE(std::isfinite(a.bounding_sphere.center.x) && std::isfinite(a.bounding_sphere.radius));
        for (const Scene *o : {&b, &clean_b}) {
            EXPECT_TRUE(collides_other(a, *o));
            EXPECT_TRUE(collides_other(*o, a));
        }
    }
}

// ---- broad_overlaps_any ---------------------------------------------------------------------------------

TEST(BroadOverlapsAny, ByBoundsAloneAndAlwaysWithUnboundedKinds) {
    const Sphere probe{{10, 0, 0}, 1};
    Scene s;
    EXPECT_FALSE(broad_overlaps_any(s, probe));
    add_to_shapes(Sphere{{0, 0, 0}, 1}, s);
    EXPECT_FALSE(broad_overlaps_any(s, probe));
    add_to_shapes(Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {9.2f, 0.1f, 0.1f}), s);
    // The box's bound sphere reaches x = 9.2011, within 1 of the probe's centre.
    EXPECT_TRUE(broad_overlaps_any(s, probe));
    Scene far;
    add_to_shapes(Sphere{{-50, 0, 0}, 1}, far);
    for (const auto unbounded : {0, 1, 2}) {
        Scene u = far;
        if (unbounded == 0) add_to_shapes(Plane{{0, 0, 1}, -1000}, u);
        if (unbounded == 1) add_to_shapes(Line{{0, 0, 1000}, {1, 0, 0}}, u);
        if (unbounded == 2) add_to_shapes(Ray{{0, 0, 1000}, {1, 0, 0}}, u);
        EXPECT_TRUE(broad_overlaps_any(u, probe));
    }
    // Random scenes: true exactly when some bound of a set bit reaches the sphere.
    Gen g(99);
    g.extent = 3.0;
    for (int round = 0; round < 300; ++round) {
        const Scene r = random_scene(g);
        const Sphere q = g.sphere();
        bool want = r.kind_mask != 0 && (r.kind_mask & unbounded_kinds) != 0;
        for_each_kind<order::broad>(r, [&](auto, const auto &items) {
            const SpheresSoA &b = bounds_of(items);
            for (std::size_t i = 0; i < b.len(); ++i) want |= collides(b.sphere(i), q);
        });
        EXPECT_EQ(broad_overlaps_any(r, q), want) << round;
    }
}

}  // namespace

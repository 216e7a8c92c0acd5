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
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include <brisel/collide/pair.hpp>
#include <brisel/collide/scene.hpp>
#include <brisel/collider_motion.hpp>
#include <brisel/motion.hpp>
#include <brisel/structure_serde.hpp>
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

// ---- a query outside the scene sphere -----------------------------------------------------------

// A query whose bound misses the scene sphere answers as the walk does (brute_row, which never reads
// the scene sphere) also where an item or the query reaches past its own bound sphere: a bound that
// is not finite, a negative radius, a z-aligned flag on an axis that is not, a stale rdv, box axes
// that are not orthonormal, and a scene grown from one whose sphere was NaN.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Whether bound b lies wholly outside the scene sphere s, measured in double, radii by magnitude.
bool misses_scene_sphere(const Sphere &s, const Sphere &b) {
    const gen::D3 d = oracle::widen(b.center) - oracle::widen(s.center);
    return std::isfinite(s.radius) && oracle::norm(d) > double(std::fabs(s.radius)) + double(std::fabs(b.radius));
}

using Outside = std::variant<Sphere, Capsule, Cylinder, Cuboid, ConvexPolygon, ConvexPolytope>;

TEST(SceneQueryOutside, KeepsTheWalksAnswerWhereItemsOrQueriesReachPastTheirBounds) {
    const auto scene_of = [](auto... items) {
        Scene s;
        (add_to_shapes(items, s), ...);
        return s;
    };
    const Sphere near_origin{{0, 0, 0}, 0.5f};
    const Vec3 no_axis{kNan, kNan, kNan};
    // Half-length axes at 45 degrees about z: the test reads the box twice as large as its extents.
    const float h = 0.5f * std::sqrt(0.5f);
    const std::array<Vec3, 3> half{Vec3{h, h, 0}, Vec3{-h, h, 0}, Vec3{0, 0, 0.5f}};
    // The cube [3, 5] x [-1, 1]^2 with a box of half extents 0.5 on those axes: the box reads as
    // reaching 1.41 along x, its bound sphere 0.87.
    ConvexPolytope half_obb = gen::cube_polytope();
    translate(half_obb, Vec3{4, 0, 0});
    half_obb.obb = {half_obb.obb.center, half, {0.5f, 0.5f, 0.5f}, false};
    // A scene whose sphere a NaN centre made NaN, included into one with a finite sphere: its
    // finite item at x = 500 lies outside the scene sphere it ends in.
    Scene included = scene_of(near_origin);
    included.include(scene_of(Sphere{{kNan, 0, 0}, 1}, Sphere{{500, 0, 0}, 1}));
    Cylinder flagged = Cylinder::from_dir({0, 0, 0}, {3, 0, 1}, 0.5f);
    flagged.z_aligned = true;  // its bound reads the axis as 1 long, at x = 1.5
    Capsule flagged_capsule = Capsule::from_dir({0, 0, 0}, {3, 0, 1}, 0.5f);
    flagged_capsule.z_aligned = true;  // the test reads the segment from 0 to (0, 0, 1)
    // A box, then the scene turned 45 degrees about z by a matrix that halves lengths: a motion
    // that keeps lengths (none grows), so the items move in place and the box's axes come out half
    // long.
    Scene shrunk = scene_of(near_origin, Cuboid::from_aabb({-1, -1, -1}, {1, 1, 1}));
    rotate_mat(shrunk, Mat3{Vec3{h, h, 0}, Vec3{-h, h, 0}, Vec3{0, 0, 0.5f}});
    // With a quarter of its rdv, a point at x behind the first cap reads as sqrt(0.625) |x| away.
    Cylinder stale = Cylinder::from_dir({0, 0, 0}, {1, 0, 0}, 0.01f);
    stale.rdv = 0.25f;
    struct Case {
        const char *what;
        Scene scene;
        Outside query;
    };
    const std::vector<Case> cases{
        {"a NaN-centred sphere: inside every box", scene_of(near_origin, Sphere{no_axis, 0.5f}),
         Cuboid::from_aabb({99, 99, 99}, {101, 101, 101})},
        {"a NaN-centred sphere: inside a polytope's box and planes", scene_of(near_origin, Sphere{no_axis, 0.5f}),
         [] {
             ConvexPolytope p = gen::cube_polytope();
             translate(p, Vec3{100, 0, 0});
             return p;
         }()},
        {"a box with NaN axes, past the last block",
         scene_of(near_origin, Cuboid::from_axes({0, 0, 0}, {no_axis, no_axis, no_axis}, {1, 1, 1})),
         Sphere{{100, 100, 100}, 1}},
        {"a capsule of radius -10 along 2: its bound holds 9 of its 11",
         scene_of(Capsule::from_dir({0, 0, 0}, {2, 0, 0}, -10)), Sphere{{-10, 0, 0}, 0}},
        {"a cylinder flagged z-aligned on an axis with x", scene_of(flagged), Sphere{{3, 0.4f, 1}, 0.1f}},
        {"a cylinder with a quarter of its rdv", scene_of(stale), Sphere{{-1.2f, 0, 0}, 1}},
        {"a capsule flagged z-aligned on an axis with x", scene_of(flagged_capsule), Sphere{{-0.2f, 0, 0.5f}, 0.4f}},
        {"a box whose axes a motion left half long", shrunk, Sphere{{3.5f, 0, 0}, 1}},
        {"a box whose axes are half long", scene_of(near_origin, Cuboid::from_axes({0, 0, 0}, half, {1, 1, 1})),
         Sphere{{3.5f, 0, 0}, 1}},
        {"an included scene's item past a finite scene sphere", included, Sphere{{500, 0, 0}, 0.5f}},
        {"a capsule query of radius -10", scene_of(Sphere{{0, 0, 0}, 0}),
         Capsule::from_dir({10, 0, 0}, {2, 0, 0}, -10)},
        {"a box query whose axes are half long", scene_of(Sphere{{3.5f, 0, 0}, 1}),
         Cuboid::from_axes({0, 0, 0}, half, {1, 1, 1})},
        {"a polytope query whose box axes are half long", scene_of(Sphere{{5.3f, 0, 0}, 0.35f}), half_obb},
        {"a cylinder query flagged z-aligned on an axis with x", scene_of(Sphere{{3, 0.4f, 1}, 0.1f}), flagged},
        {"a cylinder query with a quarter of its rdv", scene_of(Sphere{{-1.2f, 0, 0}, 1}), stale},
        {"a capsule query flagged z-aligned on an axis with x", scene_of(Sphere{{-0.2f, 0, 0.5f}, 0.4f}),
         flagged_capsule},
    };
    for (const Case &c : cases) {
        std::visit(
            [&](const auto &q) {
                ASSERT_TRUE(misses_scene_sphere(c.scene.bounding_sphere, broadphase(q))) << c.what;
                EXPECT_TRUE(brute_row(q, c.scene)) << c.what;
                EXPECT_TRUE(query_collider(q, c.scene)) << c.what;
                // The same shape as the item of another scene.
                Scene other;
                add_to_shapes(q, other);
                EXPECT_TRUE(collides_other(c.scene, other)) << c.what;
            },
            c.query);
    }
    // Far off, as the walk answers too: a NaN centre is inside every box still.
    for (const Case &c : cases)
        std::visit(
            [&](auto q) {
                translate(q, Vec3{0, 1000, 0});
                EXPECT_EQ(query_collider(q, c.scene), brute_row(q, c.scene)) << c.what;
            },
            c.query);
}

// Items and queries made to reach past their bounds, or to have no finite bound, as states and
// motions can leave them. Kinds with nothing of the sort are returned as they are.
Sphere loosened(Gen &g, Sphere s) {
    switch (g.rng.integer(0, 3)) {
    case 0: s.center.x = kNan; break;
    case 1: s.center.y = kInf; break;
    case 2: s.radius = kInf; break;
    default: s.radius = kNan; break;
    }
    return s;
}
template <class Axial>
    requires std::is_same_v<Axial, Capsule> || std::is_same_v<Axial, Cylinder>
Axial loosened(Gen &g, Axial a) {
    if (g.rng.chance(0.1)) {
        a.p1.z = kNan;  // no finite bound
        return a;
    }
    switch (g.rng.integer(0, 2)) {
    case 0:  // a negative radius, up to past half the axis
        a.radius = -(a.radius + float(g.rng.uniform(0.0, 1.5)));
        break;
    case 1:  // flagged z-aligned on an axis that has x
        if (axis_z_aligned(a.dir)) {
            a.dir.x = 1.0f;
            a.rdv = axis_rdv(a.dir);
        }
        a.z_aligned = true;
        break;
    default:  // a stale rdv (a capsule reads none: a negative radius instead)
        if constexpr (std::is_same_v<Axial, Cylinder>)
            a.rdv = a.rdv * std::array{0.25f, 0.25f, 4.0f, -1.0f}[g.rng.integer(0, 3)];
        else a.radius = -a.radius;
        break;
    }
    return a;
}
Cuboid loosened(Gen &g, Cuboid b) {
    const float k = std::array{0.5f, 0.9f, 2.0f, kNan}[g.rng.integer(0, 3)];
    for (Vec3 &a : b.axes) a = a * k;
    b.axis_aligned = false;
    return b;
}
ConvexPolytope loosened(Gen &g, ConvexPolytope p) {
    p.obb = loosened(g, p.obb);
    // Now and then a box whose bound holds less than the polytope, which longer axes read whole.
    if (g.rng.chance(0.5))
        for (float &h : p.obb.half_extents) h = h * 0.5f;
    return p;
}
template <class T>
T loosened(Gen &, T t) {
    return t;
}

void shift(Point &p, Vec3 t) { p = {p.x + t.x, p.y + t.y, p.z + t.z}; }
template <class Q>
void shift(Q &q, Vec3 t) {
    translate(q, t);
}

// The query moved so that its bound lies just beyond (by -0.5 to 1) the bound that reaches farthest
// out (often that of a sphere: most rows test spheres without a bound), or far off: where the
// scene sphere holds that bound closely, just outside it too, and a query that reaches past its own
// bound meets the item there.
template <class Q>
Q placed_outside(Gen &g, Q q, const Scene &s) {
    const Sphere scene = s.bounding_sphere, b = broadphase(q);
    if (!finite_bound(scene) || !finite_bound(b)) return q;
    Sphere out = scene;
    double farthest = -1.0;
    const bool spheres_only = s.spheres.len() > 0 && g.rng.chance(0.5);
    for_each_kind<order::bound>(s, [&](auto k, const auto &items) {
        if (spheres_only && k != Kind::spheres) return;
        const SpheresSoA &bounds = bounds_of(items);
        for (std::size_t i = 0; i < bounds.len(); ++i) {
            const Sphere bi = bounds.sphere(i);
            const double reach =
                oracle::norm(oracle::widen(bi.center) - oracle::widen(scene.center)) + std::fabs(double(bi.radius));
            if (std::isfinite(reach) && reach > farthest) {
                farthest = reach;
                out = bi;
            }
        }
    });
    gen::D3 towards = oracle::widen(out.center) - oracle::widen(scene.center);
    towards = oracle::norm(towards) > 0.0 ? towards / oracle::norm(towards) : g.rng.direction();
    const double gap = g.rng.chance(0.2) ? g.rng.uniform(10.0, 1000.0) : g.rng.uniform(-0.5, 1.0);
    const gen::D3 at =
        oracle::widen(out.center) + towards * (double(std::fabs(out.radius)) + double(std::fabs(b.radius)) + gap);
    shift(q, gen::narrow(at) - b.center);
    return q;
}

// The query moved out from an item of the scene (away from the scene sphere's centre) to where the
// row's own test against that item turns from hit to miss, found by bisection, and left just on
// either side: a query that reaches past its bound meets the item there outside the scene sphere.
// The item is a sphere for the rows that test spheres without a bound, a capsule, box or cylinder
// for the sphere query's items past its blocks.
template <class T>
const T &pick(Gen &g, const std::vector<T> &items, const Sphere &scene) {
    if (g.rng.chance(0.3)) return items[std::size_t(g.rng.integer(0, int(items.size()) - 1))];
    // Mostly the item that the scene sphere holds most closely.
    std::size_t best = 0;
    double farthest = -1.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Sphere b = std::visit([](const auto &item) { return broadphase(item); }, items[i]);
        const double reach =
            oracle::norm(oracle::widen(b.center) - oracle::widen(scene.center)) + std::fabs(double(b.radius));
        if (std::isfinite(reach) && reach > farthest) {
            farthest = reach;
            best = i;
        }
    }
    return items[best];
}

template <class Q>
Q placed_at_contact(Gen &g, Q q, const Scene &s) {
    std::vector<std::variant<Sphere, Capsule, Cuboid, Cylinder>> targets;
    for (std::size_t i = 0; i < s.spheres.len(); ++i) targets.push_back(s.spheres.sphere(i));
    if constexpr (std::is_same_v<Q, Sphere>) {
        for (const Capsule &c : s.capsules.items) targets.push_back(c);
        for (const Cuboid &c : s.cuboids.items) targets.push_back(c);
        for (const Cylinder &c : s.cylinders.items) targets.push_back(c);
    }
    const Sphere b = broadphase(q);
    if (targets.empty() || !finite_bound(b) || !finite_bound(s.bounding_sphere)) return q;
    return std::visit(
        [&](const auto &item) {
            const Sphere bi = broadphase(item);
            if (!finite_bound(bi)) return q;
            gen::D3 towards = oracle::widen(bi.center) - oracle::widen(s.bounding_sphere.center);
            towards = oracle::norm(towards) > 0.0 ? towards / oracle::norm(towards) : g.rng.direction();
            Q from = q;
            shift(from, bi.center - b.center);
            const auto at = [&](double t) {
                Q moved = from;
                shift(moved, gen::narrow(towards * t));
                return moved;
            };
            const auto hits = [&](double t) { return collides<form<Q>(Kind::spheres)>(at(t), item); };
            // The last hit of a scan across the item, then bisection up to the next step.
            const double span = 2.0 * (std::fabs(double(b.radius)) + std::fabs(double(bi.radius))) + 10.0;
            const int steps = 256;
            int last = -1;
            for (int k = 0; k < steps; ++k)
                if (hits(-span + 2.0 * span * k / steps)) last = k;
            if (last < 0 || last == steps - 1) return at(g.rng.uniform(-span, span));
            double lo = -span + 2.0 * span * last / steps, hi = -span + 2.0 * span * (last + 1) / steps;
            for (int i = 0; i < 60; ++i) {
                const double mid = 0.5 * (lo + hi);
                (hits(mid) ? lo : hi) = mid;
            }
            return at(g.rng.chance(0.5) ? lo : hi);
        },
        pick(g, targets, s.bounding_sphere));
}

// A random scene grown item by item, some of its items loose, and blocks of eight now and then.
Scene loose_scene(Gen &g) {
    Scene s = random_scene(g, {.plane_chance = 0.05});
    // The generator stores its bare points without growing the scene sphere.
    s.rebuild_bounding_sphere();
    const auto some = [&](int most, auto make) {
        for (int i = g.rng.integer(0, most); i > 0; --i) make();
    };
    // Small spheres past the other items, which the scene sphere holds closely: queries that reach
    // past their bounds meet them outside it.
    some(4, [&] {
        const Vec3 at = gen::narrow(g.rng.direction() * g.rng.uniform(5.0, 7.0));
        add_to_shapes(Sphere{at, float(g.rng.uniform(0.0, 0.1))}, s);
    });
    if (g.rng.chance(0.3)) {
        some(20, [&] { add_to_shapes(g.sphere(), s); });
        some(20, [&] { add_to_shapes(g.capsule(), s); });
        some(20, [&] { add_to_shapes(g.cuboid(), s); });
        some(20, [&] { add_to_shapes(g.cylinder(), s); });
    }
    // Loose items, half of them out among the small spheres.
    const auto loose = [&](auto item) {
        item = loosened(g, item);
        const Sphere b = broadphase(item);
        if (finite_bound(b) && g.rng.chance(0.5))
            shift(item, gen::narrow(g.rng.direction() * g.rng.uniform(5.0, 7.0)) - b.center);
        add_to_shapes(item, s);
    };
    if (g.rng.chance(0.5)) {
        some(2, [&] { loose(g.sphere()); });
        some(2, [&] { loose(g.capsule()); });
        some(2, [&] { loose(g.cuboid()); });
        some(2, [&] { loose(g.cylinder()); });
        some(2, [&] { loose(g.polytope().record); });
    }
    return s;
}

// The scene after one of the changes that remake or carry its record: a copy, included into
// another or another included into it, a rigid motion, a motion that rebuilds the bounds, or its
// state read back.
Scene changed(Gen &g, Scene s) {
    const auto rotation = [&] {
        const auto r = g.rng.rotation();
        return Mat3{gen::narrow(r[0]), gen::narrow(r[1]), gen::narrow(r[2])};
    };
    switch (g.rng.integer(0, 7)) {
    case 0: return s;
    case 7: s.refine_bounding(); return s;
    case 1: {
        Scene into = loose_scene(g);
        into.include(std::move(s));
        return into;
    }
    case 2: s.include(loose_scene(g)); return s;
    case 3:
        translate(s, gen::narrow(g.rng.point(4.0)));
        rotate_mat(s, rotation());
        return s;
    case 4: rotate_mat(s, rotation() * float(g.rng.uniform(0.5, 2.0))); return s;
    case 5: scale(s, float(g.rng.uniform(0.5, 2.0))); return s;
    default: {
        auto back = from_state<Scene>(to_state(s));
        EXPECT_TRUE(back.has_value());
        return back ? std::move(*back) : Scene{};
    }
    }
}

template <class Q>
class SceneQueryOutside : public ::testing::Test {};
using BoundedKinds =
    ::testing::Types<Sphere, Capsule, Cylinder, Cuboid, ConvexPolygon, ConvexPolytope, LineSegment, Point>;
TYPED_TEST_SUITE(SceneQueryOutside, BoundedKinds);

// Queries, some loose, just outside and far outside scenes with and without loose items, before
// and after the scene changes: the scene answers as the walk does.
TYPED_TEST(SceneQueryOutside, AnswersAsTheWalkWithAndWithoutLooseItems) {
    Gen g(3500 + sizeof(TypeParam));
    g.extent = 3.0;
    int outside_hits = 0, outside_misses = 0;
    for (int round = 0; round < 1500 && !this->HasFailure(); ++round) {
        Scene s = loose_scene(g);
        if (g.rng.chance(0.5)) s = changed(g, std::move(s));
        // A scene sphere that holds its items closely.
        if (g.rng.chance(0.5)) s.refine_bounding();
        TypeParam q = make_query<TypeParam>(g);
        if (g.rng.chance(0.5)) q = loosened(g, q);
        if constexpr (std::is_same_v<TypeParam, Point> || std::is_same_v<TypeParam, LineSegment>) {
            if (g.rng.chance(0.8)) q = placed_outside(g, q, s);
        } else {
            const double where = g.rng.uniform(0.0, 1.0);
            if (where < 0.35) q = placed_outside(g, q, s);
            else if (where < 0.85) q = placed_at_contact(g, q, s);
        }
        const bool walk = brute_row(q, s);
        EXPECT_EQ(query_collider(q, s), walk) << "round " << round;
        if (misses_scene_sphere(s.bounding_sphere, broadphase(q))) (walk ? outside_hits : outside_misses)++;
    }
    // Loose items and queries are met outside the scene sphere (where a loose item or query can
    // reach past its bound at all); most queries there miss.
    if constexpr (std::is_same_v<TypeParam, Sphere> || std::is_same_v<TypeParam, Capsule> ||
                  std::is_same_v<TypeParam, Cylinder> || std::is_same_v<TypeParam, Cuboid> ||
                  std::is_same_v<TypeParam, ConvexPolytope>) {
        EXPECT_GT(outside_hits, 10);
    }
    EXPECT_GT(outside_misses, 100);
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

// ---- scenes with loose items against each other, and after every motion ---------------------------

// The scene that the items of `s` make when added one by one, bare points by the same steps.
Scene built_anew(const Scene &s) {
    Scene out;
    for_each_item(s, [&](const auto &item) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(item)>, Point>) {
            const Sphere b = scene_bound(item);
            out.merge_sphere(b);
            out.note_item(item, b);
            out.points.push(item, b);
            out.kind_mask |= bit(Kind::points);
        } else {
            add_to_shapes(item, out);
        }
    });
    return out;
}

// Whether some item of `other` touches `scene` by the walk that never reads a scene sphere: each
// shape and bare point by its row in brute force, each cloud by its own row behind the bound that
// `other` keeps for it (collides_other between copies marked loose, whose bound steps then answer
// nothing).
bool walk_other(const Scene &scene, const Scene &other) {
    bool hit = false;
    for_each_item(other, [&](const auto &item) {
        if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(item)>, Pointcloud>)
            hit = hit || brute_row(item, scene);
    });
    if (hit || other.pointclouds.empty()) return hit;
    Scene marked = scene, clouds;
    clouds.pointclouds = other.pointclouds;
    clouds.kind_mask = bit(Kind::pointclouds);
    marked.loose_items = clouds.loose_items = true;
    return collides_other(marked, clouds);
}

// `b` moved so that its sphere lies just beyond `a`'s (by -0.5 to 1), now and then far off, and
// otherwise left where it is (the two overlapping).
void place_beside(Gen &g, Scene &b, const Scene &a) {
    const Sphere sa = a.bounding_sphere, sb = b.bounding_sphere;
    if (!finite_bound(sa) || !finite_bound(sb) || g.rng.chance(0.3)) return;
    const double gap = g.rng.chance(0.15) ? g.rng.uniform(10.0, 100.0) : g.rng.uniform(-0.5, 1.0);
    const gen::D3 at = oracle::widen(sa.center) +
                       g.rng.direction() * (std::fabs(double(sa.radius)) + std::fabs(double(sb.radius)) + gap);
    translate(b, gen::narrow(at) - sb.center);
}

// Both ways, collides_other answers as the walk, for scenes with and without loose items, changed
// as scenes are (included, moved, read back, refined) and placed side by side.
TEST(SceneAgainstScene, AnswersAsTheWalkBothWaysWithAndWithoutLooseItems) {
    Gen g(3939);
    g.extent = 3.0;
    Tally t;
    int with_loose = 0, apart_hits = 0;
    for (int round = 0; round < 1500 && !HasFailure(); ++round) {
        Scene a = loose_scene(g);
        if (g.rng.chance(0.5)) a = changed(g, std::move(a));
        Scene b = loose_scene(g);
        if (g.rng.chance(0.5)) b = changed(g, std::move(b));
        // Whatever road they took, their items make the flags they have.
        EXPECT_EQ(a.loose_items, built_anew(a).loose_items) << "round " << round;
        EXPECT_EQ(b.loose_items, built_anew(b).loose_items) << "round " << round;
        place_beside(g, b, a);
        with_loose += a.loose_items || b.loose_items;
        for (const auto &[x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            const bool walk = walk_other(*x, *y);
            EXPECT_EQ(collides_other(*x, *y), walk) << "round " << round;
            (walk ? t.hit : t.miss)++;
            if (walk && misses_scene_sphere(x->bounding_sphere, y->bounding_sphere)) ++apart_hits;
        }
    }
    EXPECT_GT(with_loose, 200);
    EXPECT_GT(apart_hits, 10);
    EXPECT_GT(t.hit, 200);
    EXPECT_GT(t.miss, 200);
}

// The stored bound of every item is the item's own, bit for bit; the loose flag is the one that a
// scene read from its state finds, and the one that the same items added one by one make; the
// scene sphere holds every finite bound, measured in double.
void expect_bounds_of_the_items(const Scene &s, const std::string &what) {
    const auto same = [](const Sphere &x, const Sphere &y) {
        return std::bit_cast<std::array<std::uint32_t, 4>>(x) == std::bit_cast<std::array<std::uint32_t, 4>>(y);
    };
    for_each_kind<order::declared>(s, [&](auto k, const auto &c) {
        if constexpr (requires { c.bounds; }) {
            ASSERT_EQ(c.bounds.len(), c.items.size()) << what;
            for (std::size_t i = 0; i < c.items.size(); ++i)
                EXPECT_TRUE(same(c.bounds.sphere(i), scene_bound(c.items[i])))
                    << what << ": " << kind_name(decltype(k)::value) << " " << i;
        }
    });
    const auto back = from_state<Scene>(to_state(s));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(s.loose_items, back->loose_items) << what;
    EXPECT_EQ(s.loose_items, built_anew(s).loose_items) << what;
    const Sphere scene = s.bounding_sphere;
    if (!finite_bound(scene)) return;
    for_each_kind<order::bound>(s, [&](auto k, const auto &c) {
        const SpheresSoA &bounds = bounds_of(c);
        for (std::size_t i = 0; i < bounds.len(); ++i) {
            const Sphere b = bounds.sphere(i);
            if (!finite_bound(b)) continue;
            const double reach =
                oracle::norm(oracle::widen(b.center) - oracle::widen(scene.center)) + std::fabs(double(b.radius));
            EXPECT_LE(reach, double(scene.radius) * (1.0 + 0x1p-40))
                << what << ": " << kind_name(decltype(k)::value) << " " << i << " outside the scene sphere";
        }
    });
}

// Every motion, identities and a quaternion of length 1.3 among them, over scenes with loose items:
// the bookkeeping is the moved items' own, and queries of the bounded kinds (outside the scene
// sphere, at a contact, anywhere) and collides_other both ways answer as the walk.
TEST(SceneMotion, BoundsFollowEveryMotionAndTheAnswersStayTheWalks) {
    Gen g(3940);
    g.extent = 3.0;
    int queries = 0, pairs = 0, outside_hits = 0;
    for (int round = 0; round < 400 && !HasFailure(); ++round) {
        const Scene s = loose_scene(g);
        const auto r = g.rng.rotation();
        const Mat3 rot{gen::narrow(r[0]), gen::narrow(r[1]), gen::narrow(r[2])};
        const Mat3 id = Mat3::identity();
        const Vec3 t = gen::narrow(g.rng.point(4.0));
        double qv[4], n = 0.0;
        for (double &v : qv) {
            v = g.rng.uniform(-1.0, 1.0);
            n += v * v;
        }
        n = std::sqrt(n);
        const Quat unit{float(qv[0] / n), float(qv[1] / n), float(qv[2] / n), float(qv[3] / n)};
        const Quat long_q{unit.x * 1.3f, unit.y * 1.3f, unit.z * 1.3f, unit.w * 1.3f};
        const float f = float(g.rng.uniform(0.5, 2.0));
        const std::vector<std::pair<const char *, std::function<void(Scene &)>>> motions{
            {"translate", [&](Scene &x) { translate(x, t); }},
            {"rotate_mat", [&](Scene &x) { rotate_mat(x, rot); }},
            {"rotate_mat identity", [&](Scene &x) { rotate_mat(x, id); }},
            {"rotate_mat stretching", [&](Scene &x) { rotate_mat(x, rot * 1.5f); }},
            {"rotate_quat", [&](Scene &x) { rotate_quat(x, unit); }},
            {"rotate_quat identity", [&](Scene &x) { rotate_quat(x, Quat{0, 0, 0, 1}); }},
            {"rotate_quat of length 1.3", [&](Scene &x) { rotate_quat(x, long_q); }},
            {"transform", [&](Scene &x) { transform(x, Affine3{rot, t}); }},
            {"transform identity", [&](Scene &x) { transform(x, Affine3{id, Vec3{0, 0, 0}}); }},
            {"scale", [&](Scene &x) { scale(x, f); }},
        };
        for (const auto &[name, motion] : motions) {
            Scene moved = s;
            motion(moved);
            const std::string what = std::string(name) + " round " + std::to_string(round);
            expect_bounds_of_the_items(moved, what);
            const auto ask = [&]<class Q>(std::type_identity<Q>) {
                Q q = make_query<Q>(g);
                if (g.rng.chance(0.3)) q = loosened(g, q);
                const double where = g.rng.uniform(0.0, 1.0);
                if (where < 0.4) q = placed_outside(g, q, moved);
                else if constexpr (!std::is_same_v<Q, Point>)
                    if (where < 0.8) q = placed_at_contact(g, q, moved);
                const bool walk = brute_row(q, moved);
                EXPECT_EQ(query_collider(q, moved), walk) << what;
                if (walk && misses_scene_sphere(moved.bounding_sphere, broadphase(q))) ++outside_hits;
                ++queries;
            };
            ask(std::type_identity<Sphere>{});
            ask(std::type_identity<Capsule>{});
            ask(std::type_identity<Cylinder>{});
            ask(std::type_identity<Cuboid>{});
            ask(std::type_identity<ConvexPolytope>{});
            ask(std::type_identity<Point>{});
            Scene other = loose_scene(g);
            place_beside(g, other, moved);
            EXPECT_EQ(collides_other(moved, other), walk_other(moved, other)) << what;
            EXPECT_EQ(collides_other(other, moved), walk_other(other, moved)) << what;
            pairs += 2;
        }
    }
    EXPECT_GT(outside_hits, 30);
    std::printf("%d queries, %d scene pairs\n", queries, pairs);
}

// A translation asks again only what an offset can change: a bound that was not finite may be finite
// where it has moved (and back), while an item's frame stays as it was. Each case from both sides,
// the flag checked against a scene read from the same items.
TEST(SceneMotion, ATranslationFindsTheLooseItemsOfTheMovedBounds) {
    // Ball-like capsules far out, whose bound's sum x + y + z + r overflows at (3e38, 3e38, 0) and
    // (2e38, 2e38, 0), and not at (1e38, 1e38, 0).
    const auto ball_at = [](float c) { return Capsule::from_dir({c, c, 0}, {0, 0, 0}, 0.5f); };
    const Capsule far_out = ball_at(3e38f);
    Capsule slanted_flagged = Capsule::from_points({0, 0, 0}, {4, 0, 1}, 0.1f);
    slanted_flagged.z_aligned = true;  // a foreign state: the flag on a slanted axis
    const Capsule plain = Capsule::from_points({0, 0, 0}, {1, 0, 0}, 0.1f);
    struct Case {
        const char *what;
        std::vector<Capsule> items;
        Vec3 offset;
        bool loose_before, loose_after;
    };
    const Case cases[] = {
        {"an overflowing bound moved back in", {far_out}, {-2e38f, -2e38f, 0}, true, false},
        {"an overflowing bound moved, still out", {far_out}, {-1e38f, -1e38f, 0}, true, true},
        {"a bound moved out until it overflows", {ball_at(1e38f)}, {1e38f, 1e38f, 0}, false, true},
        {"finite bounds moved a little", {plain}, {1, 2, 3}, false, false},
        {"a flag on a slanted axis moved", {plain, slanted_flagged}, {1, 2, 3}, true, true},
    };
    for (const Case &c : cases) {
        Scene s;
        for (const Capsule &item : c.items) add_to_shapes(item, s);
        EXPECT_EQ(s.loose_items, c.loose_before) << c.what;
        translate(s, c.offset);
        EXPECT_EQ(s.loose_items, c.loose_after) << c.what;
        expect_bounds_of_the_items(s, c.what);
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

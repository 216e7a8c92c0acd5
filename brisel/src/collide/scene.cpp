#include <brisel/collide/scene.hpp>

#include <array>
#include <bit>
#include <cmath>
#include <type_traits>

#include <brisel/bound.hpp>
#include <brisel/collide/pair.hpp>
#include <brisel/scene_limits.hpp>

#include "../soa_kernels.hpp"

namespace brisel {
namespace {

using Scene = Collider<Pointcloud>;
using enum Kind;

// ---- the walk and the prefilters ---------------------------------------------------------------

// The mask first, then each kind of the query order whose bit is set, until a cell answers true.
// cell(KindConstant<K>, collection K) is the row's cell; a kind the row does not visit answers
// false.
template <class Cell>
bool walk(const Scene &scene, Cell &&cell) {
    const std::uint16_t mask = scene.kind_mask;
    if (mask == 0) return false;
    return any_kind<order::query>(scene,
                                  [&](auto k, const auto &items) { return (mask & bit(k)) != 0 && cell(k, items); });
}

// Whether the sphere reaches some sphere of the set (contact counts): the set's own 8-wide test,
// (r_i + r)^2 >= |c - c_i|^2. Every form answers alike; which is fastest depends on the length: a
// few spheres one by one, a few blocks on the four-lane kernel inline, long sets on the widest
// kernel the processor runs.
bool reaches_any(const SpheresSoA &set, const Sphere &s) {
    if (set.len() <= 8) {
        for (std::size_t i = 0; i < set.len(); ++i)
            if (sphere_sphere_collides<Form::narrow>(set.sphere(i), s)) return true;
        return false;
    }
    if (set.cap() > 64) return set.any_collides_sphere_f32x8(s);
    return kernels::any_sphere_within(set.x(), set.y(), set.z(), set.r(), 0, set.cap(), s.center.x, s.center.y,
                                      s.center.z, s.radius);
}

// No prefilter: every item, in storage order.
template <class Items, class Test>
bool each(const Items &items, Test &&test) {
    for (const auto &item : items)
        if (test(item)) return true;
    return false;
}
template <class T, class Test>
bool each(const BroadCollection<T> &c, Test &&test) {
    return each(c.items, test);
}

// The stored spheres of a sphere set, one at a time. A row that tests "every slot" runs this too:
// the spare slots past `len` have a NaN radius, which fails every sphere test those rows use.
template <class Test>
bool each(const SpheresSoA &s, Test &&test) {
    for (std::size_t i = 0; i < s.len(); ++i)
        if (test(s.sphere(i))) return true;
    return false;
}

// Kind bounds: the bound sphere against every bound of the kind; when one is reached, the pair
// test on every item of the kind. The answer is the OR over the items, so the items whose own
// bound is reached go first (a hit ends the scan sooner), then the rest in storage order. With a
// cloud on either side, reaching is may_reach_cloud, one bound at a time.
template <bool Cloud, class C, class Test>
bool bounds_then(const C &c, const Sphere &bound, Test &&test) {
    const SpheresSoA &b = bounds_of(c);
    const auto item = [&](std::size_t i) -> decltype(auto) {
        if constexpr (std::is_same_v<C, SpheresSoA>) return c.sphere(i);
        else return (c.items[i]);
    };
    std::size_t n;
    if constexpr (std::is_same_v<C, SpheresSoA>) n = c.len();
    else n = c.items.size();
    const auto reached = [&](std::size_t i) {
        if (i >= b.len()) return false;
        if constexpr (Cloud) return may_reach_cloud(b.sphere(i), bound);
        else return sphere_sphere_collides<Form::narrow>(b.sphere(i), bound);
    };
    bool any_reached = false;
    if (Cloud || b.len() <= 16) {
        // Few bounds: the kind test and the first pass are one loop.
        for (std::size_t i = 0; i < n; ++i) {
            if (!reached(i)) continue;
            any_reached = true;
            if (test(item(i))) return true;
        }
        if (!any_reached) return false;
    } else {
        if (!reaches_any(b, bound)) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (reached(i) && test(item(i))) return true;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!reached(i) && test(item(i))) return true;
    return false;
}

// Blocks of eight items behind a test of their eight bounds (two groups of four lanes); the items
// past the last whole block one by one without a bound.
template <class T, class BlockHit, class Test>
bool blocks_then_rest(const BroadCollection<T> &c, BlockHit &&block_hit, Test &&test) {
    const std::size_t n = c.items.size();
    const std::size_t blocks = n / 8 * 8;
    for (std::size_t o = 0; o < blocks; o += 8) {
        if (!block_hit(o)) continue;
        for (std::size_t i = o; i < o + 8; ++i)
            if (test(c.items[i])) return true;
    }
    for (std::size_t i = blocks; i < n; ++i)
        if (test(c.items[i])) return true;
    return false;
}

// The sphere query's blocks: some bound i of the block has (r_i + r)^2 >= |c - c_i|^2.
template <class T, class Test>
bool sphere_blocks(const BroadCollection<T> &c, const Sphere &s, Test &&test) {
    const SpheresSoA &b = c.bounds;
    return blocks_then_rest(
        c,
        [&](std::size_t o) {
            return kernels::any_sphere_within(b.x(), b.y(), b.z(), b.r(), o, o + 8, s.center.x, s.center.y, s.center.z,
                                              s.radius);
        },
        test);
}

// The plane query's blocks: some bound i of the block reaches into the half-space,
// (n . c_i - d) - r_i <= 0.
template <class T, class Test>
bool half_space_blocks(const BroadCollection<T> &c, const Plane &h, Test &&test) {
    const SpheresSoA &b = c.bounds;
    const lanes::V4 n = lanes::splat3(h.normal.x, h.normal.y, h.normal.z);
    const auto reaches = [&](std::size_t o) {
        const lanes::V4 centre = lanes::load3(b.x() + o, b.y() + o, b.z() + o);
        return (lanes::dot(n, centre) - h.d) - lanes::load(b.r() + o) <= 0.0f;
    };
    return blocks_then_rest(c, [&](std::size_t o) { return lanes::any(reaches(o) | reaches(o + 4)); }, test);
}

// ---- the rows ------------------------------------------------------------------------------------

// The prefilter in front of a cell.
enum class Pre : std::uint8_t {
    unset,       // no cell given: a row that leaves a kind out fails the build (rows_total below)
    skip,        // the row does not visit the kind
    each,        // every item
    bounds,      // the kind's bounds against the query's bound sphere, then every item
    blocks,      // blocks of eight items behind their bounds (the sphere query)
    half_space,  // blocks of eight items behind "the bound reaches into the half-space"
    own,         // the items are their own bounds (spheres, points): the bound test is the pair test
    clouds,      // the cloud collection's own test, behind the clouds' bounds
};

// The prefilters of each query kind's row, a cell for each scene kind (the walk visits them in the
// query order). The point row is a bare point of a second scene, the cloud row a cloud of a second
// scene (its bound the one that scene keeps).
using Row = KindTable<Pre>;
namespace rows {
using enum Pre;
template <class Q>
constexpr Row prefilters{};
// clang-format off: one cell a scene kind, the kinds in the query order on every line.
template <> constexpr Row prefilters<Sphere>{
    {spheres, own}, {points, own}, {capsules, blocks}, {cuboids, blocks}, {cylinders, blocks}, {segments, bounds},
    {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, each}, {rays, each}, {pointclouds, clouds}};
template <> constexpr Row prefilters<Capsule>{
    {spheres, each}, {points, bounds}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds}, {segments, bounds},
    {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, each}, {rays, each}, {pointclouds, clouds}};
template <> constexpr Row prefilters<Cylinder>{
    {spheres, each}, {points, bounds}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds}, {segments, bounds},
    {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, each}, {rays, each}, {pointclouds, clouds}};
template <> constexpr Row prefilters<Cuboid>{
    {spheres, each}, {points, bounds}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds}, {segments, bounds},
    {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, each}, {rays, each}, {pointclouds, clouds}};
template <> constexpr Row prefilters<ConvexPolygon>{
    {spheres, each}, {points, skip}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds}, {segments, bounds},
    {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, each}, {rays, each}, {pointclouds, clouds}};
template <> constexpr Row prefilters<ConvexPolytope>{
    {spheres, each}, {points, bounds}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds}, {segments, bounds},
    {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, each}, {rays, each}, {pointclouds, clouds}};
template <> constexpr Row prefilters<Plane>{
    {spheres, each}, {points, skip}, {capsules, half_space}, {cuboids, half_space}, {cylinders, half_space},
    {segments, each}, {polygons, each}, {polytopes, each}, {planes, each}, {lines, each}, {rays, each},
    {pointclouds, each}};
template <> constexpr Row prefilters<wendle::LineSegment>{
    {spheres, bounds}, {points, skip}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds}, {segments, skip},
    {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, skip}, {rays, skip}, {pointclouds, bounds}};
template <> constexpr Row prefilters<wendle::Line>{
    {spheres, each}, {points, skip}, {capsules, each}, {cuboids, each}, {cylinders, each}, {segments, skip},
    {polygons, each}, {polytopes, each}, {planes, each}, {lines, skip}, {rays, skip}, {pointclouds, each}};
template <> constexpr Row prefilters<wendle::Ray>{
    {spheres, each}, {points, skip}, {capsules, each}, {cuboids, each}, {cylinders, each}, {segments, skip},
    {polygons, each}, {polytopes, each}, {planes, each}, {lines, skip}, {rays, skip}, {pointclouds, each}};
template <> constexpr Row prefilters<Point>{
    {spheres, own}, {points, own}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds}, {segments, skip},
    {polygons, skip}, {polytopes, bounds}, {planes, skip}, {lines, skip}, {rays, skip}, {pointclouds, bounds}};
template <> constexpr Row prefilters<Pointcloud>{
    {spheres, bounds}, {points, bounds}, {capsules, bounds}, {cuboids, bounds}, {cylinders, bounds},
    {segments, bounds}, {polygons, bounds}, {polytopes, bounds}, {planes, each}, {lines, each}, {rays, each},
    {pointclouds, clouds}};
// clang-format on

// The query kinds, a row each.
template <class... Q>
constexpr bool rows_total = (prefilters<Q>.total() && ...);
static_assert(rows_total<Sphere, Capsule, Cylinder, Cuboid, ConvexPolygon, ConvexPolytope, Plane, wendle::LineSegment,
                         wendle::Line, wendle::Ray, Point, Pointcloud>,
              "every row has one cell for every kind");
}  // namespace rows

template <class Q>
constexpr Pre prefilter(Kind k) {
    return rows::prefilters<Q>[k];
}

// Whether a cell has a point cloud on either side: such a cell reaches a bound by may_reach_cloud
// and answers by the cloud's own test.
template <class Q>
constexpr bool cloud_cell(Kind k) {
    return std::is_same_v<Q, Pointcloud> || k == pointclouds;
}

// The form of a cell's pair test: the narrow one, the query having compared bounds already, except
// that the polytope query keeps its box against the scene's spheres, and a cloud cell runs the
// cloud's own test.
template <class Q>
constexpr Form form(Kind k) {
    return cloud_cell<Q>(k) || (std::is_same_v<Q, ConvexPolytope> && k == spheres) ? Form::bounded : Form::narrow;
}

// ---- tests that only the queries use -------------------------------------------------------------

// A bare point against an item: a ball of radius 0 against a capsule, a box (inside or on its
// surface) and a cloud (its tree asked at the point); inside a cylinder or a polytope (every face
// plane; no planes: everywhere).
bool point_hits(Vec3 p, const Capsule &c) { return collides<Form::narrow>(Sphere{p, 0.0f}, c); }
bool point_hits(Vec3 p, const Cuboid &b) { return collides<Form::narrow>(Sphere{p, 0.0f}, b); }
bool point_hits(Vec3 p, const Pointcloud &c) { return collides<Form::narrow>(Sphere{p, 0.0f}, c); }
bool point_hits(Vec3 p, const Cylinder &c) { return cylinder_contains_point(c, p); }
bool point_hits(Vec3 p, const ConvexPolytope &polytope) {
    for (const HalfSpace &h : polytope.planes)
        if (!(linal::dot(h.normal, p) <= h.offset)) return false;
    return true;
}

// A cell's pair test: the matrix's, or a bare point's.
template <Form F, class Q, class T>
bool touches(const Q &q, const T &item) {
    if constexpr (std::is_same_v<Q, Point>) return point_hits(to_vec3(q), item);
    else if constexpr (std::is_same_v<T, Point>) return point_hits(to_vec3(item), q);
    else return collides<F>(q, item);
}

// The query's bound sphere; the unbounded kinds have none and their rows use none.
template <class Q>
Sphere bound_of(const Q &q) {
    if constexpr (requires { broadphase(q); }) return broadphase(q);
    else return {};
}

// Whether a scene sphere bounds its items. An unbounded scene (a plane, line or ray) has an infinite
// radius; an item with a NaN or infinite bound grown in first leaves a NaN sphere that no later
// growth changes. Neither says where the finite items are, so neither may reject anything.
bool bounds_items(const Sphere &s) { return linal::is_finite(s.center) && std::isfinite(s.radius); }

// (Plain comparisons: std::fmax is a library call on every query. A NaN may be dropped here, but a
// NaN centre makes the distance NaN, which reaches.)
float largest_coordinate(Vec3 v) {
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    const float xy = x > y ? x : y;
    return xy > z ? xy : z;
}

// Whether a shape whose bound sphere is `s` may reach some bound that the scene sphere `scene` holds
// (hold_sphere: each bound's radius by its magnitude, as the bound tests reach |r_a + r_b|). A scene
// sphere that bounds nothing, and NaN, reach.
bool scene_may_reach(const Sphere &scene, const Sphere &s) {
    if (!bounds_items(scene)) return true;
    const Vec3 d = s.center - scene.center;
    const float reach = (scene.radius + std::fabs(s.radius)) * scene_reach_slack +
                        (largest_coordinate(scene.center) + largest_coordinate(s.center)) * scene_coordinate_slack;
    return !(linal::dot(d, d) > reach * reach);
}

// The kinds a row still tests when its bound misses the scene sphere: those it tests without a
// bound, every item ("each") or the items past the sphere query's last whole block.
template <class Q>
constexpr std::uint16_t unbounded_cells() {
    std::uint16_t m = 0;
    for (Kind k : order::declared)
        if (prefilter<Q>(k) == Pre::each || prefilter<Q>(k) == Pre::blocks) m = static_cast<std::uint16_t>(m | bit(k));
    return m;
}
// The scene notes an item of these kinds as loose where holds_reach does not hold it: they are the
// kinds the rows of the queries with a bound test without one (the unbounded kinds aside, which
// leave no sphere to be outside of).
template <class... Q>
constexpr std::uint16_t cells_without_bound = (unbounded_cells<Q>() | ...);
static_assert((cells_without_bound<Sphere, Capsule, Cylinder, Cuboid, ConvexPolygon, ConvexPolytope,
                                   wendle::LineSegment, Point, Pointcloud> &
               ~unbounded_kinds) == reach_checked_kinds,
              "the scene checks the reach of exactly the kinds some row tests without a bound");
// The kinds whose own row tests some bounded kind without a bound: an item of such a kind, run as a
// query by collides_other against another scene, reaches as far as its tests read.
template <class... Q>
constexpr std::uint16_t queries_without_bound =
    (((unbounded_cells<Q>() & ~unbounded_kinds) != 0 ? bit(Scene::kind_of<Q>()) : std::uint16_t{0}) | ...);
// The loose flag's rule (item_reach) answers for exactly the kinds tested without a bound, on either
// side of a pair test; the kinds always tested behind a bound need nothing but a finite one.
static_assert((reach_checked_kinds | queries_without_bound<Sphere, Capsule, Cylinder, Cuboid, ConvexPolygon,
                                                           ConvexPolytope, wendle::LineSegment, Point, Pointcloud>) ==
                  (kinds_reaching(Reach::within_bound) | kinds_reaching(Reach::frame)),
              "item_reach names what the tests read of exactly the kinds some row tests without a bound");

// One query: every cell is its prefilter over the kind's items with the cell's pair test. A query
// with a bound asks the scene sphere first, which holds every item's bound unless the scene has a
// loose item: when the query's bound misses it, every bound test of the row misses too. So do the
// tests without a bound when the query and the items they test reach no farther than their bounds
// (holds_reach); else those are left to run.
template <class Q>
bool query(const Q &q, const Sphere &bound, const Scene &scene) {
    bool outside = false;
    if constexpr (requires { broadphase(q); }) {
        outside = !scene.loose_items && !scene_may_reach(scene.bounding_sphere, bound);
        if (outside && ((scene.kind_mask & unbounded_cells<Q>()) == 0 || holds_reach(q))) return false;
    }
    // Outside, no block of the sphere query is reached: only the items past the last whole one.
    const auto no_block = [](std::size_t) { return false; };
    return walk(scene, [&](auto k, const auto &items) {
        constexpr Pre pre = prefilter<Q>(k);
        const auto test = [&](const auto &item) { return touches<form<Q>(k)>(q, item); };
        if constexpr (pre == Pre::skip) return false;
        else if constexpr (pre == Pre::each) return each(items, test);
        else if constexpr (pre == Pre::bounds) return !outside && bounds_then<cloud_cell<Q>(k)>(items, bound, test);
        else if constexpr (pre == Pre::blocks)
            return outside ? blocks_then_rest(items, no_block, test) : sphere_blocks(items, bound, test);
        else if constexpr (pre == Pre::half_space) return half_space_blocks(items, q, test);
        else if constexpr (pre == Pre::own) return !outside && reaches_any(bounds_of(items), bound);
        else if constexpr (pre == Pre::clouds) return !outside && pointclouds_collide(items, q, bound);
        else {
            static_assert(false, "a cell of every row is given");
            return false;
        }
    });
}

unsigned kinds_held(std::uint16_t mask) { return static_cast<unsigned>(std::popcount(mask)); }

}  // namespace

// The sphere is its own bound.
[[gnu::flatten]] bool query_collider(const Sphere &s, const Scene &scene) { return query(s, s, scene); }
[[gnu::flatten]] bool query_collider(const Capsule &c, const Scene &scene) { return query(c, bound_of(c), scene); }
[[gnu::flatten]] bool query_collider(const Cylinder &c, const Scene &scene) { return query(c, bound_of(c), scene); }
[[gnu::flatten]] bool query_collider(const Cuboid &b, const Scene &scene) { return query(b, bound_of(b), scene); }
[[gnu::flatten]] bool query_collider(const ConvexPolygon &p, const Scene &scene) {
    return query(p, bound_of(p), scene);
}
[[gnu::flatten]] bool query_collider(const ConvexPolytope &p, const Scene &scene) {
    return query(p, bound_of(p), scene);
}
[[gnu::flatten]] bool query_collider(const Plane &p, const Scene &scene) { return query(p, bound_of(p), scene); }
[[gnu::flatten]] bool query_collider(const wendle::LineSegment &s, const Scene &scene) {
    return query(s, bound_of(s), scene);
}
[[gnu::flatten]] bool query_collider(const wendle::Line &l, const Scene &scene) { return query(l, bound_of(l), scene); }
[[gnu::flatten]] bool query_collider(const wendle::Ray &r, const Scene &scene) { return query(r, bound_of(r), scene); }
[[gnu::flatten]] bool query_collider(const Point &p, const Scene &scene) { return query(p, bound_of(p), scene); }

bool broad_overlaps_any(const Scene &scene, const Sphere &s) {
    const std::uint16_t mask = scene.kind_mask;
    if (mask == 0) return false;
    if ((mask & unbounded_kinds) != 0) return true;
    return any_kind<order::broad>(scene, [&](auto k, const auto &items) {
        const SpheresSoA &b = bounds_of(items);
        return (mask & bit(k)) != 0 && b.len() != 0 && b.any_collides_sphere_f32x8(s);
    });
}

bool collides_other(const Scene &scene, const Scene &other) {
    if (scene.kind_mask == 0 || other.kind_mask == 0) return false;
    const Sphere &a = scene.bounding_sphere, &b = other.bounding_sphere;
    // Each scene sphere holds every bound of its scene; an item of one reaches an item of the other
    // only where their bounds reach, so the two spheres reach past the sum of the radii by no more
    // than the slack of the bound tests. A loose item breaks that, in either scene: an item of
    // `scene` may be touched past the scene sphere, and the query of an item of `other` may reach
    // past its bound (query runs its tests without a bound then). Neither bound step answers then.
    const bool held = !scene.loose_items && !other.loose_items;
    const bool a_bounds = held && bounds_items(a), b_bounds = held && bounds_items(b);
    if (a_bounds && b_bounds && !scene_may_reach(a, b)) return false;
    // A cloud in either scene may be reached up to cloud_reach_slack past the sum of the radii: so
    // each scene sphere is widened by the slack of both radii before the items of the other scene
    // meet it (an item's radius is at most its scene's, a cloud's bound at most its scene's).
    const bool clouds = ((scene.kind_mask | other.kind_mask) & bit(pointclouds)) != 0;
    const auto widened = [&](const Sphere &s) {
        constexpr float slack = cloud_reach_slack - 1.0f;
        return clouds ? Sphere{s.center, s.radius + (a.radius + b.radius) * slack} : s;
    };
    if ((kinds_held(scene.kind_mask) > 1 || kinds_held(other.kind_mask) > 1) &&
        (a_bounds && !broad_overlaps_any(other, widened(a))) && (b_bounds && !broad_overlaps_any(scene, widened(b))))
        return false;
    const std::uint16_t mask = other.kind_mask;
    return any_kind<order::query>(other, [&](auto k, const auto &items) {
        if ((mask & bit(k)) == 0) return false;
        if constexpr (k == spheres) {
            // Sphere against sphere first, every pair at once, eight slots of `other` per step.
            if ((scene.kind_mask & bit(spheres)) != 0 &&
                each(scene.spheres, [&](const Sphere &s) { return items.any_collides_sphere_f32x8(s); }))
                return true;
            return each(items, [&](const Sphere &s) { return query_collider(s, scene); });
        } else if constexpr (k == pointclouds) {
            // Each cloud by its row, behind the bound the other scene keeps for it (computing it
            // scans every point): the cloud's tree for spheres and points, a scan of its points for
            // the rest.
            for (std::size_t i = 0; i < items.size(); ++i)
                if (query(items.items[i], items.bounds.sphere(i), scene)) return true;
            return false;
        } else {
            return each(items, [&](const auto &item) { return query_collider(item, scene); });
        }
    });
}

}  // namespace brisel

// A whole scene of obstacles: one collection per shape kind, a kind mask saying which collections
// hold anything, and one sphere enclosing every bounded item, so that scene-against-scene tests
// can reject far scenes at once and queries can skip empty kinds.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <brisel/bound.hpp>
#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/point.hpp>
#include <brisel/scene_limits.hpp>
#include <brisel/soa.hpp>
#include <brisel/sphere.hpp>
#include <linal/lanes.hpp>
#include <linal/narrow.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace brisel {

// The point-cloud kind of a scene that can hold no point clouds (the sweep's scenes).
struct NoPcl {};
inline Sphere broadphase(const NoPcl &) { return {{0.0f, 0.0f, 0.0f}, 0.0f}; }

// The twelve collections of a scene, in declared order: the order of the record's fields, of the
// serialized form ("ColliderHelper") and of the kind-mask bits (collection k sets bit 1 << k).
// Everything that walks a scene's collections walks this table: `collection<K>` finds the member,
// `kind_name` the serialized field name, and the named orders below say in which order each walk
// visits the kinds. A kind is appended, never inserted: stored states and masks follow the order.
enum class Kind : std::uint8_t {
    capsules,     // BroadCollection<Capsule>
    cuboids,      // BroadCollection<Cuboid>
    cylinders,    // BroadCollection<Cylinder>
    planes,       // std::vector<Plane>, unbounded
    polygons,     // BroadCollection<ConvexPolygon>
    polytopes,    // BroadCollection<ConvexPolytope>
    points,       // BroadCollection<Point>
    spheres,      // SpheresSoA: every sphere is its own bound
    lines,        // std::vector<wendle::Line>, unbounded
    rays,         // std::vector<wendle::Ray>, unbounded
    segments,     // BroadCollection<wendle::LineSegment>
    pointclouds,  // BroadCollection<PCL>
};

// The kind-mask bit of a collection, and the mask of several.
constexpr std::uint16_t bit(Kind k) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(k)); }
template <class... K>
constexpr std::uint16_t bits(K... k) {
    return static_cast<std::uint16_t>((bit(k) | ...));
}

// The orders in which the walks over a scene visit its kinds. Where a walk stops early or builds
// something in sequence the order is observable, so each walk names its own. Each list is checked
// below against the kinds it must name.
namespace order {
using enum Kind;
// The record's own order, every kind at its own value: mask rebuild, include, the serialized form.
// It is the list of all kinds that every other list and table is checked against.
inline constexpr std::array declared{capsules, cuboids, cylinders, planes, polygons, polytopes,
                                     points,   spheres, lines,     rays,   segments, pointclouds};
// The kinds without bounds: any of them makes the scene unbounded.
inline constexpr std::array unbounded{planes, lines, rays};
// The scene queries: the first hit ends the walk.
inline constexpr std::array query{spheres,  points,    capsules, cuboids, cylinders, segments,
                                  polygons, polytopes, planes,   lines,   rays,      pointclouds};
// The scene sphere rebuilt from the bounds: the first bound is taken, the others merged in.
inline constexpr std::array bound{spheres,  capsules, cuboids,  cylinders,  polytopes,
                                  polygons, points,   segments, pointclouds};
// The broad test of a sphere against every bound of a scene (points after polytopes).
inline constexpr std::array broad{spheres,   capsules, cuboids,  cylinders,  polygons,
                                  polytopes, points,   segments, pointclouds};
// The sweep of a scene: the order in which the receiver's collections are swept, which fixes
// the order of the swept items in the collections they share. Clouds cannot be swept.
inline constexpr std::array sweep{spheres,  capsules, cuboids, cylinders, polytopes, planes,
                                  polygons, points,   lines,   rays,      segments};
}  // namespace order

inline constexpr std::size_t KIND_COUNT = order::declared.size();

// The kinds a list names, as a mask; and whether it names none twice.
template <std::size_t N>
constexpr std::uint16_t mask_of(const std::array<Kind, N> &kinds) {
    std::uint16_t m = 0;
    for (Kind k : kinds) m = static_cast<std::uint16_t>(m | bit(k));
    return m;
}
template <std::size_t N>
constexpr bool once_each(const std::array<Kind, N> &kinds) {
    std::uint16_t seen = 0;
    for (Kind k : kinds) {
        if ((seen & bit(k)) != 0) return false;
        seen = static_cast<std::uint16_t>(seen | bit(k));
    }
    return true;
}
inline constexpr std::uint16_t all_kinds = mask_of(order::declared);
// The mask of the kinds that have no bound: planes, lines and rays.
inline constexpr std::uint16_t unbounded_kinds = mask_of(order::unbounded);

static_assert(KIND_COUNT <= 16, "every kind has a bit of the 16-bit mask");
static_assert(
    [] {
        for (std::size_t i = 0; i < KIND_COUNT; ++i)
            if (order::declared[i] != static_cast<Kind>(i)) return false;
        return true;
    }(),
    "order::declared names every kind once, each at its own value");
static_assert(once_each(order::query) && mask_of(order::query) == all_kinds, "the queries visit every kind once");
static_assert(once_each(order::bound) && once_each(order::unbounded) &&
                  (mask_of(order::bound) & unbounded_kinds) == 0 &&
                  (mask_of(order::bound) | unbounded_kinds) == all_kinds,
              "every kind is bounded or unbounded, and only one of them");
static_assert(once_each(order::broad) && mask_of(order::broad) == mask_of(order::bound),
              "the broad test visits every bounded kind once");
static_assert(once_each(order::sweep) && mask_of(order::sweep) == (all_kinds & ~bit(Kind::pointclouds)),
              "the sweep visits every kind but the clouds once");

// A value for each kind, given as {kind, value} cells in any order. Cells left out read as T's
// zero value; `total()` says whether every kind has exactly one cell, and each table asserts it
// where it is made, so that a kind a table leaves out (or names twice) fails the build.
template <class T>
class KindTable {
public:
    struct Cell {
        Kind kind;
        T value;
    };
    consteval KindTable(std::initializer_list<Cell> cells) {
        for (const Cell &c : cells) {
            values_[static_cast<std::size_t>(c.kind)] = c.value;
            ++given_[static_cast<std::size_t>(c.kind)];
        }
    }
    constexpr const T &operator[](Kind k) const { return values_[static_cast<std::size_t>(k)]; }
    constexpr bool total() const {
        for (std::uint8_t n : given_)
            if (n != 1) return false;
        return true;
    }

private:
    std::array<T, KIND_COUNT> values_{};
    std::array<std::uint8_t, KIND_COUNT> given_{};
};

// The serialized field name of each collection.
inline constexpr KindTable<std::string_view> kind_names{
    {Kind::capsules, "capsules"}, {Kind::cuboids, "cuboids"},   {Kind::cylinders, "cylinders"},
    {Kind::planes, "planes"},     {Kind::polygons, "polygons"}, {Kind::polytopes, "polytopes"},
    {Kind::points, "points"},     {Kind::spheres, "spheres"},   {Kind::lines, "lines"},
    {Kind::rays, "rays"},         {Kind::segments, "segments"}, {Kind::pointclouds, "pointclouds"}};
static_assert(kind_names.total(), "every kind has a name");
constexpr std::string_view kind_name(Kind k) { return kind_names[k]; }

// The kinds that some row of the scene queries tests without a bound in front of the pair test
// (collide/scene.cpp checks its rows against this): a query outside the scene sphere answers for
// their items only where holds_reach holds them. (The unbounded kinds are tested so too, but they
// leave the scene without a sphere to be outside of.)
inline constexpr std::uint16_t reach_checked_kinds =
    bits(Kind::spheres, Kind::capsules, Kind::cuboids, Kind::cylinders);

// What the pair tests of an item of each kind read beyond its bound sphere where a query tests it
// without a bound in front: as an item of the scene (reach_checked_kinds), or as the query that
// collides_other runs for an item of the other scene against this one (collide/scene.cpp checks
// both against this table). It is the one rule of the loose flag (Collider::loose_items), which
// every road that stores items (adding, including, every motion, a state read, scaling) asks of
// each item as it stands there.
enum class Reach : std::uint8_t {
    behind_bound,  // every row tests it behind a bound: a finite bound holds it
    within_bound,  // tested without a bound somewhere, but never past its bound: a sphere is its own
                   // bound, and a polygon's tests reject by its bound sphere first
    frame,         // tested without a bound somewhere, reading its frame: held where frame_holds_reach
                   // holds it
    unbounded,     // no bound at all: the scene sphere is unbounded then and rejects nothing
};
inline constexpr KindTable<Reach> item_reach{
    {Kind::capsules, Reach::frame},        {Kind::cuboids, Reach::frame},
    {Kind::cylinders, Reach::frame},       {Kind::planes, Reach::unbounded},
    {Kind::polygons, Reach::within_bound}, {Kind::polytopes, Reach::frame},
    {Kind::points, Reach::behind_bound},   {Kind::spheres, Reach::within_bound},
    {Kind::lines, Reach::unbounded},       {Kind::rays, Reach::unbounded},
    {Kind::segments, Reach::behind_bound}, {Kind::pointclouds, Reach::behind_bound}};
static_assert(item_reach.total(), "every kind says what its tests read beyond its bound");

// The kinds whose items' tests reach as `r` says.
constexpr std::uint16_t kinds_reaching(Reach r) {
    std::uint16_t m = 0;
    for (Kind k : order::declared)
        if (item_reach[k] == r) m = static_cast<std::uint16_t>(m | bit(k));
    return m;
}
static_assert(kinds_reaching(Reach::unbounded) == unbounded_kinds, "the kinds without a bound are the unbounded ones");

template <Kind K>
using KindConstant = std::integral_constant<Kind, K>;

// ---- the scene sphere ---------------------------------------------------------------------------------

// Grows the radius of `s`, keeping its centre, until it holds the ball of `b` (radius |r|: the pair
// tests reach |r_a + r_b|, which no more than the two magnitudes reach), measured in double and
// rounded up. Left as it is where it holds already, and where either sphere is not finite (an
// unbounded scene, or a NaN bound that no bound test reaches).
void hold_sphere_measured(Sphere &s, const Sphere &b);
inline void hold_sphere(Sphere &s, const Sphere &b) {
    // Most bounds lie well inside: the single-precision reach settles them by hold_quick_margin
    // before anything is measured in double (compared squared, without a root). NaN fails it and is
    // left to the measure.
    const float dx = b.center.x - s.center.x, dy = b.center.y - s.center.y, dz = b.center.z - s.center.z;
    const float room = s.radius * (1.0f - hold_quick_margin) - std::fabs(b.radius);
    if (room >= 0.0f && (dx * dx + dy * dy) + dz * dz <= (room * room) * (1.0f - hold_quick_margin)) return;
    hold_sphere_measured(s, b);
}

// A bound that is not finite holds nothing (the scene sphere skips it, see hold_sphere).
inline bool finite_bound(const Sphere &b) { return linal::is_finite(b.center) && std::isfinite(b.radius); }

// A bound whose values add up to a finite sum: one test for the four, as a NaN or an infinity stays
// one in the sum. (A finite bound whose sum overflows counts as not finite: only as far out as 1e38.)
inline bool finite_sum(const Sphere &b) { return std::isfinite(((b.center.x + b.center.y) + b.center.z) + b.radius); }

// The "no sphere yet" of an empty scene: every value exactly 0.
inline bool all_zero(const Sphere &s) {
    return s.radius == 0.0f && s.center.x == 0.0f && s.center.y == 0.0f && s.center.z == 0.0f;
}

// What the written growth step did to the scene sphere.
enum class Growth : std::uint8_t {
    kept,      // s holds n by the step's own test (or a NaN, or an infinite s): unchanged
    replaced,  // n holds s: s is n
    grown,     // the sphere between them, s and n both on its boundary
};

namespace detail {
// The written growth step, which also gives the distance between the centres it measured.
inline Growth grow_step(Sphere &s, const Sphere &n, float &d) {
    const float dx = n.center.x - s.center.x;
    const float dy = n.center.y - s.center.y;
    const float dz = n.center.z - s.center.z;
    d = std::sqrt((dx * dx + dy * dy) + dz * dz);
    // Written as "grow only when r < r' + d": a NaN anywhere, or an infinite scene radius, keeps s.
    if (!(s.radius < n.radius + d)) return Growth::kept;
    if (s.radius + d <= n.radius) {
        s = n;
        return Growth::replaced;
    }
    const float grown = (s.radius + (n.radius + d)) * 0.5f;
    if (d > EPSILON) {
        const float k = (grown - s.radius) / d;
        s.center = {s.center.x + dx * k, s.center.y + dy * k, s.center.z + dz * k};
    }
    s.radius = grown;
    return Growth::grown;
}

// Whether `outer` holds `inner` (its radius by magnitude) whose centre lies `d` from its own, d as
// the growth step measured it: settled in single precision by hold_quick_margin, which is above d's
// rounding (about 3.5 unit roundoffs) and the test's own; else measured in double.
inline void hold_at(Sphere &outer, const Sphere &inner, float d) {
    if (!(outer.radius * (1.0f - hold_quick_margin) >= std::fabs(inner.radius) + d)) hold_sphere_measured(outer, inner);
}

// After a growth step both spheres sit on the new boundary, where no single-precision check
// settles, and the rounding leaves either out as often as not: both are measured in double, and the
// radius takes the larger need rounded up, without a branch on which one (if either) it must grow
// for. A growth of finite spheres is finite; one that is not is left as it is.
inline void hold_grown(Sphere &s, const Sphere &a, const Sphere &b) {
    namespace lanes = linal::lanes;
    const lanes::D2 x = lanes::widen2(a.center.x, b.center.x) - static_cast<double>(s.center.x);
    const lanes::D2 y = lanes::widen2(a.center.y, b.center.y) - static_cast<double>(s.center.y);
    const lanes::D2 z = lanes::widen2(a.center.z, b.center.z) - static_cast<double>(s.center.z);
    const lanes::D2 need =
        lanes::sqrt((x * x + y * y) + z * z) + lanes::widen2(std::fabs(a.radius), std::fabs(b.radius));
    const float up = linal::narrow_up(need[0] > need[1] ? need[0] : need[1]);
    s.radius = up > s.radius ? up : s.radius;
}
}  // namespace detail

// The written growth step alone: the least sphere holding both, in single precision, where `s`
// does not hold `n` already (a NaN anywhere, or an infinite `s`, keeps `s`).
inline Growth grow_bounding_sphere(Sphere &s, const Sphere &n) {
    float d;
    return detail::grow_step(s, n, d);
}

// Grows the scene sphere `s` to enclose `n`, where `written` is the radius of the written sphere
// around `s`'s centre: the sphere the written growth steps alone have made, which `s` holds. An
// all-zero `s` stands for "no sphere yet" and is replaced by `n`, but only while the scene holds no
// bounded item: once it does, a zero sphere is a real sphere of radius 0 at the origin (a point
// there) and must stay enclosed.
//
// The written step grows the written sphere, and `s` takes its centre and its radius wherever that
// holds both `s` as it was and `n`, measured in double; where the rounding leaves one out, the radius
// is rounded outward until it holds them. What the step did says which one its rounding can have
// left out: the new bound where it kept the sphere, the old sphere where the bound replaced it, both
// where it grew. So the written sphere follows the written steps alone, and no measure lies on the
// path from one step to the next: a scene built item by item waits only for the written steps.
inline void merge_scene_sphere(Sphere &s, float &written, const Sphere &n, bool holds_bounded_item) {
    if (!holds_bounded_item && all_zero(s)) {
        s = n;
        // Its ball reaches as far as the radius's magnitude.
        if (s.radius < 0.0f && finite_bound(s)) s.radius = -s.radius;
        written = s.radius;
        return;
    }
    const Sphere before = s;
    Sphere grown{s.center, written};
    float d;
    const Growth step = detail::grow_step(grown, n, d);
    written = grown.radius;
    switch (step) {
    case Growth::kept: detail::hold_at(s, n, d); return;
    case Growth::replaced:
        s = grown;
        detail::hold_at(s, before, d);
        if (s.radius < 0.0f) hold_sphere_measured(s, n);
        return;
    case Growth::grown:
        s = grown;
        detail::hold_grown(s, before, n);
        return;
    }
}

// One growth of `s` by `n` as a scene makes it, from a sphere that is its own written sphere.
inline void merge_bounding_sphere(Sphere &s, const Sphere &n, bool holds_bounded_item) {
    float written = s.radius;
    merge_scene_sphere(s, written, n, holds_bounded_item);
}

// ---- what a bound holds of its item ---------------------------------------------------------------

// Whether a box's axes are within bound_frame_tolerance of orthonormal. Most are settled in single
// precision, every Gram entry within the tolerance by frame_quick_margin; the rest are measured in
// double, which decides at the tolerance.
bool near_orthonormal_measured(const std::array<Vec3, 3> &a);
inline bool near_orthonormal(const std::array<Vec3, 3> &a) {
    namespace lanes = linal::lanes;
    constexpr float within = static_cast<float>(bound_frame_tolerance) - frame_quick_margin;
    // The Gram entries four at a time, each rounded as (a_i.x a_j.x + a_i.y a_j.y) + a_i.z a_j.z: the
    // diagonal (0,0) (1,1) (2,2), and beside each axis the next one, (0,1) (1,2) (2,0); the fourth
    // lane repeats the first.
    const lanes::F4 x{a[0].x, a[1].x, a[2].x, a[0].x}, y{a[0].y, a[1].y, a[2].y, a[0].y},
        z{a[0].z, a[1].z, a[2].z, a[0].z};
    const lanes::F4 xn{a[1].x, a[2].x, a[0].x, a[1].x}, yn{a[1].y, a[2].y, a[0].y, a[1].y},
        zn{a[1].z, a[2].z, a[0].z, a[1].z};
    const lanes::F4 diagonal = (x * x + y * y) + z * z, beside = (x * xn + y * yn) + z * zn;
    const lanes::M4 quick = (lanes::abs(diagonal - 1.0f) <= within) & (lanes::abs(beside) <= within);
    return lanes::mask(quick) == 0xfu || near_orthonormal_measured(a);
}

// Whether a cylinder's rdv * |dir|^2 is within bound_frame_tolerance of 1: in single precision by
// frame_quick_margin, else measured in double.
bool inverse_length_measured(const Cylinder &c);
inline bool inverse_length_holds(const Cylinder &c) {
    constexpr float within = static_cast<float>(bound_frame_tolerance) - frame_quick_margin;
    const float l = (c.dir.x * c.dir.x + c.dir.y * c.dir.y) + c.dir.z * c.dir.z;
    return std::fabs(c.rdv * l - 1.0f) <= within || inverse_length_measured(c);
}

// Whether the pair tests that a scene query runs without a bound (a box, capsule, cylinder, polygon
// or polytope against the scene's spheres; a sphere against the capsules, boxes and cylinders past
// the last block of eight) touch this shape only where the other shape reaches its bound sphere,
// both radii by magnitude. What the tests read beyond the bound breaks that: a negative radius of
// an axis shape (its bound 0.5 L + R falls short of 0.5 L + |R|), a z-aligned flag on an axis with
// x or y (the test reads a segment off the bound's centre), an rdv far from 1 / |dir|^2 (the
// cylinder's split into axial and radial parts), and box axes far from orthonormal (proj onto them
// stretches the box; an aligned box reads no axes). Kinds not listed answer false: a query of such
// a kind outside the scene sphere still runs its tests without a bound.
template <class T>
bool holds_reach(const T &) {
    return false;
}
// What holds_reach asks of a shape besides a finite bound (a scene's items have theirs in its bound
// sets already): of every kind whose item_reach is Reach::frame.
inline bool frame_holds_reach(const Capsule &c) { return c.radius >= 0.0f && (!c.z_aligned || axis_z_aligned(c.dir)); }
inline bool frame_holds_reach(const Cylinder &c) {
    if (!(c.radius >= 0.0f) || (c.z_aligned && !axis_z_aligned(c.dir))) return false;
    // An rdv of 0 reads every point at t = 0, beside the axis, which the bound holds.
    return c.rdv == 0.0f || inverse_length_holds(c);
}
inline bool frame_holds_reach(const Cuboid &b) { return b.axis_aligned || near_orthonormal(b.axes); }
// The polytope query tests the scene's spheres against its box before its planes.
inline bool frame_holds_reach(const ConvexPolytope &p) { return frame_holds_reach(p.obb); }

inline bool holds_reach(const Sphere &s) { return finite_bound(s); }
inline bool holds_reach(const Capsule &c) { return finite_bound(broadphase(c)) && frame_holds_reach(c); }
inline bool holds_reach(const Cylinder &c) { return finite_bound(broadphase(c)) && frame_holds_reach(c); }
inline bool holds_reach(const Cuboid &b) { return finite_bound(broadphase(b)) && frame_holds_reach(b); }
// The narrow test rejects by the bounds first.
inline bool holds_reach(const ConvexPolygon &p) { return finite_bound(broadphase(p)); }
inline bool holds_reach(const ConvexPolytope &p) { return finite_bound(broadphase(p)) && frame_holds_reach(p); }

template <class PCL>
struct Collider {
    BroadCollection<Capsule> capsules;
    BroadCollection<Cuboid> cuboids;
    BroadCollection<Cylinder> cylinders;
    std::vector<Plane> planes;
    BroadCollection<ConvexPolygon> polygons;
    BroadCollection<ConvexPolytope> polytopes;
    BroadCollection<Point> points;
    SpheresSoA spheres;
    std::vector<wendle::Line> lines;
    std::vector<wendle::Ray> rays;
    BroadCollection<wendle::LineSegment> segments;
    BroadCollection<PCL> pointclouds;
    Sphere bounding_sphere{{0.0f, 0.0f, 0.0f}, 0.0f};
    // The radius of the written sphere around bounding_sphere's centre (merge_scene_sphere): what the
    // written growth steps alone have made since the scene sphere was last set whole, at most its
    // radius. Never serialized.
    float written_radius = 0.0f;
    // A bit for every collection that holds an item: set as items come in, ORed by include, made
    // anew from the collections when a state is read.
    std::uint16_t kind_mask = 0;
    // Whether some item may be touched outside the scene sphere, so that a query outside it must
    // still walk the items: an item whose bound is not finite (no growth holds it; grown in first, it
    // leaves a NaN scene sphere, and include then keeps the receiver's sphere, which holds none of the
    // other scene's items), or an item whose tests read a frame (item_reach) that frame_holds_reach
    // does not hold. Follows the items wherever they change, by that one rule on every road (item_held);
    // never serialized, and made anew from the items when a state is read.
    bool loose_items = false;

    // The collections as members, in the order of Kind.
    static constexpr auto members() {
        return std::tuple{&Collider::capsules, &Collider::cuboids,   &Collider::cylinders, &Collider::planes,
                          &Collider::polygons, &Collider::polytopes, &Collider::points,    &Collider::spheres,
                          &Collider::lines,    &Collider::rays,      &Collider::segments,  &Collider::pointclouds};
    }
    static_assert(std::tuple_size_v<decltype(members())> == KIND_COUNT, "a member for every kind");
    // Collection K's type, and the kind whose collection holds items of type T.
    template <Kind K>
    using Member =
        std::remove_cvref_t<decltype(std::declval<Collider &>().*std::get<static_cast<std::size_t>(K)>(members()))>;
    template <class T>
    static constexpr Kind kind_of() {
        constexpr auto found = []<std::size_t... I>(std::index_sequence<I...>) {
            std::pair<Kind, int> k{Kind{}, 0};
            ((std::is_same_v<typename Member<order::declared[I]>::value_type, T>
                  ? (k = {order::declared[I], k.second + 1}, 0)
                  : 0),
             ...);
            return k;
        }(std::make_index_sequence<KIND_COUNT>{});
        static_assert(found.second == 1, "one collection holds the items of T");
        return found.first;
    }
    static_assert(
        [] {
            return []<std::size_t... I>(std::index_sequence<I...>) {
                return ((std::is_same_v<Member<order::declared[I]>,
                                        std::vector<typename Member<order::declared[I]>::value_type>>
                             ? bit(order::declared[I])
                             : 0) |
                        ...);
            }(std::make_index_sequence<KIND_COUNT>{}) == unbounded_kinds;
        }(),
        "the unbounded kinds are those whose collection keeps no bounds");

    // Whether some bounded collection holds an item, as the kind mask says.
    bool holds_bounded_item() const;

    // Grows the scene sphere by one bound: call it before the bound's item is stored.
    void merge_sphere(const Sphere &bound) {
        merge_scene_sphere(bounding_sphere, written_radius, bound, holds_bounded_item());
    }

    void make_unbounded() { set_sphere({bounding_sphere.center, std::numeric_limits<float>::infinity()}); }
    // The scene sphere set whole, as its own written sphere.
    void set_sphere(const Sphere &s) {
        bounding_sphere = s;
        written_radius = s.radius;
    }

    // Moves every item and bound of `other` after this scene's own, ORs the masks and the loose
    // flags and grows the scene sphere by other's.
    void include(Collider &&other);
    // A bit for every non-empty collection.
    void rebuild_kind_mask();
    // The scene sphere of a scene read back: unbounded when it holds planes, lines or rays; else
    // the bounds in the bound order, the first taken as is and the others merged in.
    void rebuild_bounding_sphere();
    // A tighter scene sphere than growth item by item gives: from the bounds' centroid, eight
    // steps towards the farthest reach of any bound (by 1/2, 1/3, ... 1/9), the radius each time
    // the largest reach from the new centre, so the result encloses every bound whatever the
    // steps did. Unbounded when the scene holds planes, lines, rays or a cloud kept unbounded; all
    // zero when it holds no bound. Allocates nothing.
    void refine_bounding();
    // Grows the scene sphere, keeping its centre, until it holds every bound (hold_sphere): after a
    // motion has moved its centre and the bounds, each rounding on its own. Answers whether every
    // bound has a finite sum, which find_loose_items asks.
    bool hold_bounds();
    // Notes whether an item is loose (see loose_items) as it is added.
    template <class T>
    void note_item(const T &item, const Sphere &bound) {
        loose_items = loose_items || !finite_sum(bound) || !item_held(item);
    }
    // The same over all of them, once the items have moved or a state is read, given whether every
    // bound has a finite sum (hold_bounds answers it).
    void find_loose_items(bool bounds_are_finite);
    // find_loose_items after a translation: it moves no axis and re-derives no flag, so where no item
    // was loose before, every item's frame still holds and only the moved bounds' sums are asked. (A
    // loose scene is looked at whole: a bound whose sum overflowed may be finite where it has moved.)
    void find_loose_items_translated(bool bounds_are_finite) {
        if (loose_items) find_loose_items(bounds_are_finite);
        else loose_items = !bounds_are_finite;
    }

private:
    // Whether an item's tests reach no farther than its bound, its bound being finite: the kinds whose
    // tests read a frame (item_reach) answer by frame_holds_reach, the others by the bound alone. (The
    // bound's own finiteness is asked of the bound sets: here only what the frame asks besides.)
    template <class T>
    static bool item_held(const T &item) {
        if constexpr (item_reach[kind_of<T>()] == Reach::frame) return frame_holds_reach(item);
        else return true;
    }

    // f(bound) for each bound in the bound order: the first `len` slots of each bound set.
    template <class F>
    void for_each_bound(F &&f) const;
};

// Collection K of a scene (const when the scene is).
template <Kind K, class C>
constexpr auto &collection(C &scene) {
    return scene.*std::get<static_cast<std::size_t>(K)>(std::remove_const_t<C>::members());
}

// f(KindConstant<K>{}, collection<K>(scene)) for each kind K of `Order`, in that order.
template <auto Order, class C, class F>
void for_each_kind(C &scene, F &&f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(KindConstant<Order[I]>{}, collection<Order[I]>(scene)), ...);
    }(std::make_index_sequence<Order.size()>{});
}

// The same, stopping at the first kind for which f answers true; true then.
template <auto Order, class C, class F>
bool any_kind(C &scene, F &&f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (f(KindConstant<Order[I]>{}, collection<Order[I]>(scene)) || ...);
    }(std::make_index_sequence<Order.size()>{});
}

// The bound spheres of a collection: a sphere set is its own.
template <class T>
const SpheresSoA &bounds_of(const BroadCollection<T> &c) {
    return c.bounds;
}
inline const SpheresSoA &bounds_of(const SpheresSoA &s) { return s; }

// Whether the exponent bits of a lane's value are all set: an infinity or a NaN.
inline linal::lanes::M4 not_finite(linal::lanes::F4 v) {
    constexpr std::int32_t exponent = 0x7f800000;
    return (linal::lanes::bits(v) & exponent) == exponent;
}

// hold_sphere over the stored spheres of a set, four at a time: the quick check settles four lanes
// at once and the lanes it leaves are measured one by one. The radius ends at the largest need
// rounded up, whatever the order, as hold_sphere one by one leaves it. Answers whether every bound
// has a finite sum (finite_sum), asked on the same lanes: the sums' tests are ORed, so no float
// chain runs from one block to the next.
inline bool hold_set(Sphere &s, const SpheresSoA &set) {
    namespace lanes = linal::lanes;
    const std::size_t n = set.len();
    lanes::M4 bad{0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const lanes::V4 c = lanes::load3(set.x() + i, set.y() + i, set.z() + i);
        const lanes::F4 r = lanes::load(set.r() + i);
        bad |= not_finite(((c.x + c.y) + c.z) + r);
        const lanes::V4 d = c - lanes::splat3(s.center.x, s.center.y, s.center.z);
        const lanes::F4 room = lanes::splat(s.radius * (1.0f - hold_quick_margin)) - lanes::abs(r);
        const lanes::M4 held = (room >= 0.0f) & (lanes::dot(d, d) <= (room * room) * (1.0f - hold_quick_margin));
        for (unsigned left = ~lanes::mask(held) & 0xfu; left != 0; left &= left - 1)
            hold_sphere_measured(s, set.sphere(i + static_cast<std::size_t>(std::countr_zero(left))));
    }
    bool finite = !lanes::any(bad);
    for (; i < n; ++i) {
        finite = finite && finite_sum(set.sphere(i));
        hold_sphere(s, set.sphere(i));
    }
    return finite;
}

namespace detail {
template <class T>
void move_all(BroadCollection<T> &to, BroadCollection<T> &from) {
    to.append(from);
}
inline void move_all(SpheresSoA &to, SpheresSoA &from) { to.append(from); }
template <class T>
void move_all(std::vector<T> &to, std::vector<T> &from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}
}  // namespace detail

template <class PCL>
bool Collider<PCL>::holds_bounded_item() const {
    return (kind_mask & ~unbounded_kinds) != 0;
}

template <class PCL>
void Collider<PCL>::include(Collider &&other) {
    const bool held = holds_bounded_item();
    for_each_kind<order::declared>(
        *this, [&](auto k, auto &mine) { detail::move_all(mine, collection<decltype(k)::value>(other)); });
    kind_mask = static_cast<std::uint16_t>(kind_mask | other.kind_mask);
    loose_items = loose_items || other.loose_items;
    if (other.bounding_sphere.radius == std::numeric_limits<float>::infinity()) make_unbounded();
    else merge_scene_sphere(bounding_sphere, written_radius, other.bounding_sphere, held);
    other = Collider{};
}

template <class PCL>
void Collider<PCL>::rebuild_kind_mask() {
    std::uint16_t m = 0;
    for_each_kind<order::declared>(*this, [&](auto k, const auto &c) {
        if (!c.empty()) m |= bit(decltype(k)::value);
    });
    kind_mask = m;
}

template <class PCL>
void Collider<PCL>::rebuild_bounding_sphere() {
    set_sphere({{0.0f, 0.0f, 0.0f}, 0.0f});
    // The written growth over every bound, then one pass that grows the radius where its rounding
    // left a bound out: the written sphere stays wherever it holds them all. That pass also tells
    // whether every bound is finite, which the loose flag asks; an unbounded sphere holds every
    // bound already, and the pass only asks that.
    if (any_kind<order::unbounded>(*this, [](auto, const auto &c) { return !c.empty(); })) {
        make_unbounded();
    } else {
        bool first = true;
        for_each_bound([&](const Sphere &b) {
            if (first) bounding_sphere = b;
            else grow_bounding_sphere(bounding_sphere, b);
            first = false;
        });
    }
    find_loose_items(hold_bounds());
}

template <class PCL>
bool Collider<PCL>::hold_bounds() {
    bool finite = true;
    for_each_kind<order::bound>(
        *this, [&](auto, const auto &c) { finite = hold_set(bounding_sphere, bounds_of(c)) && finite; });
    written_radius = bounding_sphere.radius;
    return finite;
}

template <class PCL>
void Collider<PCL>::find_loose_items(bool bounds_are_finite) {
    bool loose = !bounds_are_finite;
    for_each_kind<order::bound>(*this, [&](auto k, const auto &c) {
        if constexpr (item_reach[decltype(k)::value] == Reach::frame)
            for (const auto &item : c.items) loose = loose || !item_held(item);
    });
    loose_items = loose;
}

template <class PCL>
template <class F>
void Collider<PCL>::for_each_bound(F &&f) const {
    for_each_kind<order::bound>(*this, [&](auto, const auto &c) {
        const SpheresSoA &s = bounds_of(c);
        for (std::size_t i = 0; i < s.len(); ++i) f(s.sphere(i));
    });
}

template <class PCL>
void Collider<PCL>::refine_bounding() {
    // A point cloud whose placement stretches a shape's reach has an unbounded bound of its own.
    bool unbounded_cloud = false;
    for (std::size_t i = 0; i < pointclouds.bounds.len(); ++i)
        unbounded_cloud =
            unbounded_cloud || pointclouds.bounds.sphere(i).radius == std::numeric_limits<float>::infinity();
    if (unbounded_cloud || any_kind<order::unbounded>(*this, [](auto, const auto &c) { return !c.empty(); })) {
        set_sphere({{0.0f, 0.0f, 0.0f}, std::numeric_limits<float>::infinity()});
        return;
    }
    std::uint32_t n = 0;
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for_each_bound([&](const Sphere &b) {
        sum = sum + b.center;
        ++n;
    });
    if (n == 0) {
        set_sphere({{0.0f, 0.0f, 0.0f}, 0.0f});
        return;
    }
    const float count = static_cast<float>(n);
    Vec3 c{sum.x / count, sum.y / count, sum.z / count};
    float radius = 0.0f;
    for (int k = 0; k < 8; ++k) {
        float best = 0.0f;
        Vec3 far = c;
        for_each_bound([&](const Sphere &b) {
            const Vec3 away = b.center - c;
            const float d = linal::length(away);
            const float reach = b.radius + d;
            if (reach > best) {
                best = reach;
                // Coinciding centres have no direction: the reach is taken along x.
                far = d > EPSILON ? b.center + away * (b.radius / d) : c + Vec3{b.radius, 0.0f, 0.0f};
            }
        });
        c = c + (far - c) * (1.0f / static_cast<float>(k + 2));
        radius = 0.0f;
        for_each_bound([&](const Sphere &b) { radius = std::fmax(radius, b.radius + linal::length(b.center - c)); });
    }
    bounding_sphere = {c, radius};
    // The largest reach rounds to nearest, and can fall short of a bound.
    hold_bounds();
}

// Adding one shape: its bound grows the scene sphere first, then the bound and the item are stored,
// then the kind's bit is set. Planes, lines and rays make the scene unbounded.
template <class PCL>
void add_to_shapes(const Sphere &s, Collider<PCL> &c) {
    c.merge_sphere(s);
    c.note_item(s, s);
    c.spheres.push(s);
    c.kind_mask |= bit(Kind::spheres);
}

namespace detail {
template <Kind K, class T, class PCL>
void add_bounded(const T &item, Collider<PCL> &c) {
    const Sphere bound = scene_bound(item);
    c.merge_sphere(bound);
    c.note_item(item, bound);
    collection<K>(c).push(item, bound);
    c.kind_mask |= bit(K);
}
template <Kind K, class T, class PCL>
void add_unbounded(const T &item, Collider<PCL> &c) {
    c.make_unbounded();
    collection<K>(c).push_back(item);
    c.kind_mask |= bit(K);
}
}  // namespace detail

template <class PCL>
void add_to_shapes(const Capsule &s, Collider<PCL> &c) {
    detail::add_bounded<Kind::capsules>(s, c);
}
template <class PCL>
void add_to_shapes(const Cuboid &s, Collider<PCL> &c) {
    detail::add_bounded<Kind::cuboids>(s, c);
}
template <class PCL>
void add_to_shapes(const Cylinder &s, Collider<PCL> &c) {
    detail::add_bounded<Kind::cylinders>(s, c);
}
template <class PCL>
void add_to_shapes(const ConvexPolygon &s, Collider<PCL> &c) {
    detail::add_bounded<Kind::polygons>(s, c);
}
template <class PCL>
void add_to_shapes(const ConvexPolytope &s, Collider<PCL> &c) {
    detail::add_bounded<Kind::polytopes>(s, c);
}
template <class PCL>
void add_to_shapes(const wendle::LineSegment &s, Collider<PCL> &c) {
    detail::add_bounded<Kind::segments>(s, c);
}
template <class PCL>
void add_to_shapes(const Plane &s, Collider<PCL> &c) {
    detail::add_unbounded<Kind::planes>(s, c);
}
template <class PCL>
void add_to_shapes(const wendle::Line &s, Collider<PCL> &c) {
    detail::add_unbounded<Kind::lines>(s, c);
}
template <class PCL>
void add_to_shapes(const wendle::Ray &s, Collider<PCL> &c) {
    detail::add_unbounded<Kind::rays>(s, c);
}

// A scene without point clouds turned into one that can hold them: every field is kept and the
// point-cloud collection starts empty.
template <class PCL>
Collider<PCL> with_pointclouds(Collider<NoPcl> &&s) {
    Collider<PCL> out;
    for_each_kind<order::declared>(out, [&](auto k, auto &c) {
        if constexpr (decltype(k)::value != Kind::pointclouds) c = std::move(collection<decltype(k)::value>(s));
    });
    out.bounding_sphere = s.bounding_sphere;
    out.written_radius = s.written_radius;
    out.kind_mask = s.kind_mask;
    out.loose_items = s.loose_items;
    return out;
}

}  // namespace brisel

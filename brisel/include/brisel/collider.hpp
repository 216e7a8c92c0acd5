// A whole scene of obstacles: one collection per shape kind, a kind mask saying which collections
// hold anything, and one sphere enclosing every bounded item, so that scene-against-scene tests
// can reject far scenes at once and queries can skip empty kinds.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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
#include <brisel/soa.hpp>
#include <brisel/sphere.hpp>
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
// visits the kinds.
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
inline constexpr std::size_t KIND_COUNT = 12;

inline constexpr std::array<std::string_view, KIND_COUNT> kind_names = {
    "capsules", "cuboids", "cylinders", "planes", "polygons", "polytopes",
    "points",   "spheres", "lines",     "rays",   "segments", "pointclouds"};
constexpr std::string_view kind_name(Kind k) { return kind_names[static_cast<std::size_t>(k)]; }

// The kind-mask bit of a collection, and the mask of several.
constexpr std::uint16_t bit(Kind k) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(k)); }
template <class... K>
constexpr std::uint16_t bits(K... k) {
    return static_cast<std::uint16_t>((bit(k) | ...));
}

// The orders in which the walks over a scene visit its kinds. Where a walk stops early or builds
// something in sequence the order is observable, so each walk names its own.
namespace order {
using enum Kind;
// The record's own order: mask rebuild, include, the serialized form.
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
// the order of the swept items in the collections they share.
inline constexpr std::array sweep{spheres,  capsules, cuboids, cylinders, polytopes, planes,
                                  polygons, points,   lines,   rays,      segments};
}  // namespace order

inline constexpr std::uint16_t unbounded_kinds = bits(Kind::planes, Kind::lines, Kind::rays);

template <Kind K>
using KindConstant = std::integral_constant<Kind, K>;

// Grows `s` to enclose `n`. An all-zero `s` stands for "no sphere yet" and is replaced by `n`, but
// only while the scene holds no bounded item: once it does, a zero sphere is a real sphere of
// radius 0 at the origin (a point there) and must stay enclosed. The single-precision growth is
// kept wherever it holds both spheres; where its rounding leaves one out, the radius is rounded
// outward until it holds them (hold_sphere).
void merge_bounding_sphere(Sphere &s, const Sphere &n, bool holds_bounded_item);

// The written growth step alone: the least sphere holding both, in single precision, where `s`
// does not hold `n` already (a NaN anywhere, or an infinite `s`, keeps `s`).
void grow_bounding_sphere(Sphere &s, const Sphere &n);

// Grows the radius of `s`, keeping its centre, until it holds the ball of `b` (radius |r|: the pair
// tests reach |r_a + r_b|, which no more than the two magnitudes reach), measured in double and
// rounded up. Left as it is where it holds already, and where either sphere is not finite (an
// unbounded scene, or a NaN bound that no bound test reaches).
void hold_sphere_measured(Sphere &s, const Sphere &b);
inline void hold_sphere(Sphere &s, const Sphere &b) {
    // Most bounds lie well inside: the single-precision reach, which rounds by a few ulps, settles
    // them before anything is measured in double (compared squared, without a root). NaN fails it
    // and is left to the measure.
    const float dx = b.center.x - s.center.x, dy = b.center.y - s.center.y, dz = b.center.z - s.center.z;
    const float room = s.radius * (1.0f - 0x1p-20f) - std::fabs(b.radius);
    if (room >= 0.0f && (dx * dx + dy * dy) + dz * dz <= (room * room) * (1.0f - 0x1p-20f)) return;
    hold_sphere_measured(s, b);
}

// ---- what a bound holds of its item ---------------------------------------------------------------

// A bound that is not finite holds nothing (the scene sphere skips it, see hold_sphere).
inline bool finite_bound(const Sphere &b) { return linal::is_finite(b.center) && std::isfinite(b.radius); }

// How far from orthonormal a box's axes (|a_i . a_j - [i == j]|), and how far from 1 a cylinder's
// rdv * |dir|^2, may be for its bound to hold it: 2^-18, four times what a motion that keeps lengths
// to 1e-6 (keeps_lengths) leaves. The pair tests then reach past the bound by at most 1.5 * 2^-18
// (a box) and 2 * 2^-18 (a cylinder) of the reach, below the relative 2^-16 by which a query's
// bound must miss the scene sphere before a query skips anything (scene.cpp).
inline constexpr double bound_frame_tolerance = 0x1p-18;

inline bool near_orthonormal(const std::array<Vec3, 3> &a) {
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            const double dot =
                (double(a[i].x) * double(a[j].x) + double(a[i].y) * double(a[j].y)) + double(a[i].z) * double(a[j].z);
            if (!(std::fabs(dot - (i == j ? 1.0 : 0.0)) <= bound_frame_tolerance)) return false;
        }
    return true;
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
// sets already).
inline bool frame_holds_reach(const Sphere &) { return true; }
inline bool frame_holds_reach(const Capsule &c) { return c.radius >= 0.0f && (!c.z_aligned || axis_z_aligned(c.dir)); }
inline bool frame_holds_reach(const Cylinder &c) {
    if (!(c.radius >= 0.0f) || (c.z_aligned && !axis_z_aligned(c.dir))) return false;
    // An rdv of 0 reads every point at t = 0, beside the axis, which the bound holds.
    const double l =
        (double(c.dir.x) * double(c.dir.x) + double(c.dir.y) * double(c.dir.y)) + double(c.dir.z) * double(c.dir.z);
    return c.rdv == 0.0f || std::fabs(double(c.rdv) * l - 1.0) <= bound_frame_tolerance;
}
inline bool frame_holds_reach(const Cuboid &b) { return b.axis_aligned || near_orthonormal(b.axes); }

inline bool holds_reach(const Sphere &s) { return finite_bound(s); }
inline bool holds_reach(const Capsule &c) { return finite_bound(broadphase(c)) && frame_holds_reach(c); }
inline bool holds_reach(const Cylinder &c) { return finite_bound(broadphase(c)) && frame_holds_reach(c); }
inline bool holds_reach(const Cuboid &b) { return finite_bound(broadphase(b)) && frame_holds_reach(b); }
// The narrow test rejects by the bounds first.
inline bool holds_reach(const ConvexPolygon &p) { return finite_bound(broadphase(p)); }
// The polytope query tests the scene's spheres against its box first.
inline bool holds_reach(const ConvexPolytope &p) { return holds_reach(p.obb); }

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
    std::uint16_t kind_mask = 0;
    // Whether some item may be touched outside the scene sphere, so that a query outside it must
    // still walk the items: an item whose bound is not finite (no growth holds it; grown in first, it
    // leaves a NaN scene sphere, and include then keeps the receiver's sphere, which holds none of the
    // other scene's items), or a sphere, capsule, box, cylinder or polytope that holds_reach does not
    // hold (the kinds that some rows test without a bound, as the scene's items or as the queries of
    // another scene's items against this one: a polytope tests spheres by its box). Follows the items
    // wherever they change; never serialized, and made anew from the items when a state is read.
    bool loose_items = false;

    // The collections as members, in the order of Kind.
    static constexpr auto members() {
        return std::tuple{&Collider::capsules, &Collider::cuboids,   &Collider::cylinders, &Collider::planes,
                          &Collider::polygons, &Collider::polytopes, &Collider::points,    &Collider::spheres,
                          &Collider::lines,    &Collider::rays,      &Collider::segments,  &Collider::pointclouds};
    }
    static_assert(std::tuple_size_v<decltype(members())> == KIND_COUNT);

    bool holds_bounded_item() const;

    // Grows the scene sphere by one bound: call it before the bound's item is stored.
    void merge_sphere(const Sphere &bound) { merge_bounding_sphere(bounding_sphere, bound, holds_bounded_item()); }

    void make_unbounded() { bounding_sphere.radius = std::numeric_limits<float>::infinity(); }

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
    // motion has moved its centre and the bounds, each rounding on its own.
    void hold_bounds();
    // Notes whether an item is loose (see loose_items): as it is added, and over all of them once
    // the items have moved.
    template <class T>
    void note_item(const T &item, const Sphere &bound) {
        loose_items = loose_items || !finite_bound(bound) || !item_held(item);
    }
    void find_loose_items();

private:
    // The kinds that some row tests without a bound answer by holds_reach; the others have a bound
    // test in front of every pair test and need only a finite bound. (The bound's own finiteness is
    // asked of the bound sets: here only what holds_reach asks besides.)
    template <class T>
    static bool item_held(const T &item) {
        if constexpr (std::is_same_v<T, Sphere> || std::is_same_v<T, Capsule> || std::is_same_v<T, Cuboid> ||
                      std::is_same_v<T, Cylinder>)
            return frame_holds_reach(item);
        else if constexpr (std::is_same_v<T, ConvexPolytope>) return frame_holds_reach(item.obb);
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
    return any_kind<order::bound>(*this, [](auto, const auto &c) { return !c.empty(); });
}

template <class PCL>
void Collider<PCL>::include(Collider &&other) {
    const bool held = holds_bounded_item();
    for_each_kind<order::declared>(
        *this, [&](auto k, auto &mine) { detail::move_all(mine, collection<decltype(k)::value>(other)); });
    kind_mask = static_cast<std::uint16_t>(kind_mask | other.kind_mask);
    loose_items = loose_items || other.loose_items;
    if (other.bounding_sphere.radius == std::numeric_limits<float>::infinity()) make_unbounded();
    else merge_bounding_sphere(bounding_sphere, other.bounding_sphere, held);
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
    find_loose_items();
    bounding_sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    if (any_kind<order::unbounded>(*this, [](auto, const auto &c) { return !c.empty(); })) {
        make_unbounded();
        return;
    }
    // The written growth over every bound, then one pass that grows the radius where its rounding
    // left a bound out: the written sphere stays wherever it holds them all.
    bool first = true;
    for_each_bound([&](const Sphere &b) {
        if (first) bounding_sphere = b;
        else grow_bounding_sphere(bounding_sphere, b);
        first = false;
    });
    hold_bounds();
}

template <class PCL>
void Collider<PCL>::hold_bounds() {
    for_each_bound([&](const Sphere &b) { hold_sphere(bounding_sphere, b); });
}

template <class PCL>
void Collider<PCL>::find_loose_items() {
    // Summed as numbers, a NaN or an infinity anywhere in the bounds stays one: one test at the end
    // instead of a branch a coordinate.
    float sum = 0.0f;
    for_each_bound([&](const Sphere &b) { sum += ((b.center.x + b.center.y) + b.center.z) + b.radius; });
    bool loose = !std::isfinite(sum - sum);
    for_each_kind<order::bound>(*this, [&](auto, const auto &c) {
        if constexpr (requires { c.items; })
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
        bounding_sphere = {{0.0f, 0.0f, 0.0f}, std::numeric_limits<float>::infinity()};
        return;
    }
    std::uint32_t n = 0;
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for_each_bound([&](const Sphere &b) {
        sum = sum + b.center;
        ++n;
    });
    if (n == 0) {
        bounding_sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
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
    const Sphere bound = broadphase(item);
    c.merge_sphere(bound);
    c.note_item(item, bound);
    collection<K>(c).push(item);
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
    out.kind_mask = s.kind_mask;
    out.loose_items = s.loose_items;
    return out;
}

}  // namespace brisel

// A whole scene of obstacles: one collection per shape kind, a kind mask saying which collections
// hold anything, and one sphere enclosing every bounded item, so that scene-against-scene tests
// can reject far scenes at once and queries can skip empty kinds.
#pragma once

#include <cstdint>
#include <limits>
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

// Kind mask bits, in the order of the scene's collections.
namespace kind {
inline constexpr std::uint16_t capsules = 0x1;
inline constexpr std::uint16_t cuboids = 0x2;
inline constexpr std::uint16_t cylinders = 0x4;
inline constexpr std::uint16_t planes = 0x8;
inline constexpr std::uint16_t polygons = 0x10;
inline constexpr std::uint16_t polytopes = 0x20;
inline constexpr std::uint16_t points = 0x40;
inline constexpr std::uint16_t spheres = 0x80;
inline constexpr std::uint16_t lines = 0x100;
inline constexpr std::uint16_t rays = 0x200;
inline constexpr std::uint16_t segments = 0x400;
inline constexpr std::uint16_t pointclouds = 0x800;
inline constexpr std::uint16_t unbounded = planes | lines | rays;
}  // namespace kind

// Grows `s` to enclose `n`. An all-zero `s` stands for "no sphere yet" and is replaced by `n`, but
// only while the scene holds no bounded item: once it does, a zero sphere is a real sphere of
// radius 0 at the origin (a point there) and must stay enclosed.
void merge_bounding_sphere(Sphere &s, const Sphere &n, bool holds_bounded_item);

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

    bool holds_bounded_item() const {
        return !capsules.empty() || !cuboids.empty() || !cylinders.empty() || !polygons.empty() ||
               !polytopes.empty() || !points.empty() || !spheres.empty() || !segments.empty() ||
               !pointclouds.empty();
    }

    // Grows the scene sphere by one bound: call it before the bound's item is stored.
    void merge_sphere(const Sphere &bound) {
        merge_bounding_sphere(bounding_sphere, bound, holds_bounded_item());
    }

    void make_unbounded() { bounding_sphere.radius = std::numeric_limits<float>::infinity(); }

    // Moves every item and bound of `other` after this scene's own, ORs the masks and grows the
    // scene sphere by other's.
    void include(Collider &&other) {
        const bool held = holds_bounded_item();
        capsules.append(other.capsules);
        cuboids.append(other.cuboids);
        cylinders.append(other.cylinders);
        polygons.append(other.polygons);
        polytopes.append(other.polytopes);
        points.append(other.points);
        spheres.append(other.spheres);
        segments.append(other.segments);
        pointclouds.append(other.pointclouds);
        move_all(planes, other.planes);
        move_all(lines, other.lines);
        move_all(rays, other.rays);
        kind_mask = static_cast<std::uint16_t>(kind_mask | other.kind_mask);
        if (other.bounding_sphere.radius == std::numeric_limits<float>::infinity())
            make_unbounded();
        else
            merge_bounding_sphere(bounding_sphere, other.bounding_sphere, held);
        other = Collider{};
    }

    // A bit for every non-empty collection.
    void rebuild_kind_mask() {
        std::uint16_t m = 0;
        if (!capsules.empty()) m |= kind::capsules;
        if (!cuboids.empty()) m |= kind::cuboids;
        if (!cylinders.empty()) m |= kind::cylinders;
        if (!planes.empty()) m |= kind::planes;
        if (!polygons.empty()) m |= kind::polygons;
        if (!polytopes.empty()) m |= kind::polytopes;
        if (!points.empty()) m |= kind::points;
        if (!spheres.empty()) m |= kind::spheres;
        if (!lines.empty()) m |= kind::lines;
        if (!rays.empty()) m |= kind::rays;
        if (!segments.empty()) m |= kind::segments;
        if (!pointclouds.empty()) m |= kind::pointclouds;
        kind_mask = m;
    }

    // The scene sphere of a scene read back: unbounded when it holds planes, lines or rays; else
    // the bounds in a fixed order, the first taken as is and the others merged in.
    void rebuild_bounding_sphere() {
        bounding_sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
        if (!planes.empty() || !lines.empty() || !rays.empty()) {
            make_unbounded();
            return;
        }
        bool first = true;
        auto visit = [&](const SpheresSoA &s) {
            for (std::size_t i = 0; i < s.len(); ++i) {
                if (first) bounding_sphere = s.sphere(i);
                else merge_bounding_sphere(bounding_sphere, s.sphere(i), true);
                first = false;
            }
        };
        visit(spheres);
        visit(capsules.bounds);
        visit(cuboids.bounds);
        visit(cylinders.bounds);
        visit(polytopes.bounds);
        visit(polygons.bounds);
        visit(points.bounds);
        visit(segments.bounds);
        visit(pointclouds.bounds);
    }

private:
    template <class T>
    static void move_all(std::vector<T> &to, std::vector<T> &from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        from.clear();
    }
};

// Adding one shape: its bound grows the scene sphere first, then the bound and the item are stored,
// then the kind's bit is set. Planes, lines and rays make the scene unbounded.
template <class PCL>
void add_to_shapes(const Sphere &s, Collider<PCL> &c) {
    c.merge_sphere(s);
    c.spheres.push(s);
    c.kind_mask |= kind::spheres;
}

namespace detail {
template <class T, class PCL>
void add_bounded(const T &item, BroadCollection<T> &to, std::uint16_t bit, Collider<PCL> &c) {
    c.merge_sphere(broadphase(item));
    to.push(item);
    c.kind_mask |= bit;
}
template <class T, class PCL>
void add_unbounded(const T &item, std::vector<T> &to, std::uint16_t bit, Collider<PCL> &c) {
    c.make_unbounded();
    to.push_back(item);
    c.kind_mask |= bit;
}
}  // namespace detail

template <class PCL>
void add_to_shapes(const Capsule &s, Collider<PCL> &c) { detail::add_bounded(s, c.capsules, kind::capsules, c); }
template <class PCL>
void add_to_shapes(const Cuboid &s, Collider<PCL> &c) { detail::add_bounded(s, c.cuboids, kind::cuboids, c); }
template <class PCL>
void add_to_shapes(const Cylinder &s, Collider<PCL> &c) { detail::add_bounded(s, c.cylinders, kind::cylinders, c); }
template <class PCL>
void add_to_shapes(const ConvexPolygon &s, Collider<PCL> &c) { detail::add_bounded(s, c.polygons, kind::polygons, c); }
template <class PCL>
void add_to_shapes(const ConvexPolytope &s, Collider<PCL> &c) { detail::add_bounded(s, c.polytopes, kind::polytopes, c); }
template <class PCL>
void add_to_shapes(const wendle::LineSegment &s, Collider<PCL> &c) { detail::add_bounded(s, c.segments, kind::segments, c); }
template <class PCL>
void add_to_shapes(const Plane &s, Collider<PCL> &c) { detail::add_unbounded(s, c.planes, kind::planes, c); }
template <class PCL>
void add_to_shapes(const wendle::Line &s, Collider<PCL> &c) { detail::add_unbounded(s, c.lines, kind::lines, c); }
template <class PCL>
void add_to_shapes(const wendle::Ray &s, Collider<PCL> &c) { detail::add_unbounded(s, c.rays, kind::rays, c); }

// A scene without point clouds turned into one that can hold them: every field is kept and the
// point-cloud collection starts empty.
template <class PCL>
Collider<PCL> with_pointclouds(Collider<NoPcl> &&s) {
    Collider<PCL> out;
    out.capsules = std::move(s.capsules);
    out.cuboids = std::move(s.cuboids);
    out.cylinders = std::move(s.cylinders);
    out.planes = std::move(s.planes);
    out.polygons = std::move(s.polygons);
    out.polytopes = std::move(s.polytopes);
    out.points = std::move(s.points);
    out.spheres = std::move(s.spheres);
    out.lines = std::move(s.lines);
    out.rays = std::move(s.rays);
    out.segments = std::move(s.segments);
    out.bounding_sphere = s.bounding_sphere;
    out.kind_mask = s.kind_mask;
    return out;
}

}  // namespace brisel

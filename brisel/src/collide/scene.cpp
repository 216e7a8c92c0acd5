#include <brisel/collide/scene.hpp>

#include <bit>
#include <cmath>

#include <brisel/bound.hpp>
#include <brisel/collide/pair.hpp>

#include "../lanes.hpp"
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
    return any_kind<order::query>(scene, [&](auto k, const auto &items) {
        return (mask & bit(k)) != 0 && cell(k, items);
    });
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
bool each_sphere(const SpheresSoA &s, Test &&test) {
    for (std::size_t i = 0; i < s.len(); ++i)
        if (test(s.sphere(i))) return true;
    return false;
}

// Kind bounds: the bound sphere against every bound of the kind; when one is reached, the pair
// test on every item of the kind. The answer is the OR over the items, so the items whose own
// bound is reached go first (a hit ends the scan sooner), then the rest in storage order.
template <class C, class Test>
bool bounds_then(const C &c, const Sphere &bound, Test &&test) {
    const SpheresSoA &b = bounds_of(c);
    const auto item = [&](std::size_t i) -> decltype(auto) {
        if constexpr (std::is_same_v<C, SpheresSoA>)
            return c.sphere(i);
        else
            return (c.items[i]);
    };
    std::size_t n;
    if constexpr (std::is_same_v<C, SpheresSoA>)
        n = c.len();
    else
        n = c.items.size();
    const auto reached = [&](std::size_t i) { return i < b.len() && sphere_sphere_collides<Form::narrow>(b.sphere(i), bound); };
    bool any_reached = false;
    if (b.len() <= 16) {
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
            return kernels::any_sphere_within(b.x(), b.y(), b.z(), b.r(), o, o + 8, s.center.x, s.center.y,
                                              s.center.z, s.radius);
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

// ---- tests that only the queries use -------------------------------------------------------------

// A point in a polytope: inside every face plane (no planes: everywhere).
bool point_in_polytope(Vec3 p, const ConvexPolytope &polytope) {
    for (const HalfSpace &h : polytope.planes)
        if (!(linal::dot(h.normal, p) <= h.offset)) return false;
    return true;
}

// A point against a capsule is a sphere of radius 0 against it (the closest axis point, from the
// z components alone for a z-aligned capsule); likewise against the scene's spheres and points.
Sphere as_sphere(Vec3 p) { return {p, 0.0f}; }

}  // namespace

[[gnu::flatten]] bool query_collider(const Sphere &s, const Scene &scene) {
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return reaches_any(items, s);
        else if constexpr (k == points) return reaches_any(items.bounds, s);
        else if constexpr (k == capsules) return sphere_blocks(items, s, [&](const Capsule &c) { return sphere_capsule_collides<Form::narrow>(s, c); });
        else if constexpr (k == cuboids) return sphere_blocks(items, s, [&](const Cuboid &b) { return sphere_cuboid_collides<Form::narrow>(s, b); });
        else if constexpr (k == cylinders) return sphere_blocks(items, s, [&](const Cylinder &c) { return sphere_cylinder_collides<Form::narrow>(s, c); });
        else if constexpr (k == segments) return bounds_then(items, s, [&](const auto &l) { return sphere_line_collides<Form::narrow>(s, l); });
        // The polygon test keeps its own bound check.
        else if constexpr (k == polygons) return bounds_then(items, s, [&](const ConvexPolygon &p) { return sphere_polygon_collides<Form::narrow>(s, p); });
        // By face planes alone, without the polytope's box.
        else if constexpr (k == polytopes) return bounds_then(items, s, [&](const ConvexPolytope &p) { return sphere_polytope_collides<Form::narrow>(s, p); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return sphere_plane_collides<Form::narrow>(s, h); });
        else if constexpr (k == lines || k == rays) return each(items, [&](const auto &l) { return sphere_line_collides<Form::narrow>(s, l); });
        else return pointclouds_collide(items, s, s);
    });
}

[[gnu::flatten]] bool query_collider(const Capsule &c, const Scene &scene) {
    const Sphere bound = broadphase(c);
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return each_sphere(items, [&](const Sphere &s) { return sphere_capsule_collides<Form::narrow>(s, c); });
        else if constexpr (k == points) return bounds_then(items, bound, [&](const Point &p) { return sphere_capsule_collides<Form::narrow>(as_sphere(to_vec3(p)), c); });
        else if constexpr (k == capsules) return bounds_then(items, bound, [&](const Capsule &o) { return capsule_capsule_collides<Form::narrow>(c, o); });
        else if constexpr (k == cuboids) return bounds_then(items, bound, [&](const Cuboid &b) { return capsule_cuboid_collides<Form::narrow>(c, b); });
        else if constexpr (k == cylinders) return bounds_then(items, bound, [&](const Cylinder &o) { return capsule_cylinder_collides<Form::narrow>(c, o); });
        else if constexpr (k == segments) return bounds_then(items, bound, [&](const auto &l) { return capsule_line_collides<Form::narrow>(c, l); });
        // The polygon test keeps its own bound check.
        else if constexpr (k == polygons) return bounds_then(items, bound, [&](const ConvexPolygon &p) { return capsule_polygon_collides<Form::narrow>(c, p); });
        // By face planes alone, without the polytope's box.
        else if constexpr (k == polytopes) return bounds_then(items, bound, [&](const ConvexPolytope &p) { return capsule_polytope_collides<Form::narrow>(c, p); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return capsule_plane_collides<Form::narrow>(c, h); });
        else if constexpr (k == lines || k == rays) return each(items, [&](const auto &l) { return capsule_line_collides<Form::narrow>(c, l); });
        else return pointclouds_collide(items, c, bound);
    });
}

[[gnu::flatten]] bool query_collider(const Cylinder &c, const Scene &scene) {
    const Sphere bound = broadphase(c);
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return each_sphere(items, [&](const Sphere &s) { return sphere_cylinder_collides<Form::narrow>(s, c); });
        else if constexpr (k == points) return bounds_then(items, bound, [&](const Point &p) { return cylinder_contains_point(c, to_vec3(p)); });
        else if constexpr (k == capsules) return bounds_then(items, bound, [&](const Capsule &o) { return capsule_cylinder_collides<Form::narrow>(o, c); });
        else if constexpr (k == cuboids) return bounds_then(items, bound, [&](const Cuboid &b) { return cuboid_cylinder_collides<Form::narrow>(b, c); });
        else if constexpr (k == cylinders) return bounds_then(items, bound, [&](const Cylinder &o) { return cylinder_cylinder_collides<Form::narrow>(c, o); });
        else if constexpr (k == segments) return bounds_then(items, bound, [&](const auto &l) { return cylinder_line_collides<Form::narrow>(c, l); });
        else if constexpr (k == polygons) return bounds_then(items, bound, [&](const ConvexPolygon &p) { return cylinder_polygon_collides<Form::narrow>(c, p); });
        else if constexpr (k == polytopes) return bounds_then(items, bound, [&](const ConvexPolytope &p) { return cylinder_polytope_collides<Form::narrow>(c, p); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return cylinder_plane_collides<Form::narrow>(c, h); });
        else if constexpr (k == lines || k == rays) return each(items, [&](const auto &l) { return cylinder_line_collides<Form::narrow>(c, l); });
        else return pointclouds_collide(items, c, bound);
    });
}

[[gnu::flatten]] bool query_collider(const Cuboid &b, const Scene &scene) {
    const Sphere bound = broadphase(b);
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return each_sphere(items, [&](const Sphere &s) { return sphere_cuboid_collides<Form::narrow>(s, b); });
        // Inside the box or on its surface.
        else if constexpr (k == points) return bounds_then(items, bound, [&](const Point &p) { return point_dist_sq(b, to_vec3(p)) <= 0.0f; });
        else if constexpr (k == capsules) return bounds_then(items, bound, [&](const Capsule &c) { return capsule_cuboid_collides<Form::narrow>(c, b); });
        else if constexpr (k == cuboids) return bounds_then(items, bound, [&](const Cuboid &o) { return cuboid_cuboid_collides<Form::narrow>(b, o); });
        else if constexpr (k == cylinders) return bounds_then(items, bound, [&](const Cylinder &c) { return cuboid_cylinder_collides<Form::narrow>(b, c); });
        else if constexpr (k == segments) return bounds_then(items, bound, [&](const auto &l) { return cuboid_line_collides<Form::narrow>(b, l); });
        // The polygon test keeps its own bound check.
        else if constexpr (k == polygons) return bounds_then(items, bound, [&](const ConvexPolygon &p) { return cuboid_polygon_collides<Form::narrow>(b, p); });
        // By face planes alone, without the polytope's box.
        else if constexpr (k == polytopes) return bounds_then(items, bound, [&](const ConvexPolytope &p) { return cuboid_polytope_collides<Form::narrow>(b, p); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return cuboid_plane_collides<Form::narrow>(b, h); });
        else if constexpr (k == lines || k == rays) return each(items, [&](const auto &l) { return cuboid_line_collides<Form::narrow>(b, l); });
        else return pointclouds_collide(items, b, bound);
    });
}

[[gnu::flatten]] bool query_collider(const ConvexPolygon &g, const Scene &scene) {
    const Sphere bound = broadphase(g);
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return each_sphere(items, [&](const Sphere &s) { return sphere_polygon_collides<Form::narrow>(s, g); });
        else if constexpr (k == points) return false;
        else if constexpr (k == capsules) return bounds_then(items, bound, [&](const Capsule &c) { return capsule_polygon_collides<Form::narrow>(c, g); });
        else if constexpr (k == cuboids) return bounds_then(items, bound, [&](const Cuboid &b) { return cuboid_polygon_collides<Form::narrow>(b, g); });
        else if constexpr (k == cylinders) return bounds_then(items, bound, [&](const Cylinder &c) { return cylinder_polygon_collides<Form::narrow>(c, g); });
        else if constexpr (k == segments) return bounds_then(items, bound, [&](const auto &l) { return polygon_line_collides<Form::narrow>(g, l); });
        else if constexpr (k == polygons) return bounds_then(items, bound, [&](const ConvexPolygon &o) { return polygon_polygon_collides<Form::narrow>(g, o); });
        else if constexpr (k == polytopes) return bounds_then(items, bound, [&](const ConvexPolytope &p) { return polytope_polygon_collides<Form::narrow>(p, g); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return polygon_plane_collides<Form::narrow>(g, h); });
        else if constexpr (k == lines || k == rays) return each(items, [&](const auto &l) { return polygon_line_collides<Form::narrow>(g, l); });
        else return pointclouds_collide(items, g, bound);
    });
}

[[gnu::flatten]] bool query_collider(const ConvexPolytope &q, const Scene &scene) {
    const Sphere bound = broadphase(q);
    return walk(scene, [&](auto k, const auto &items) {
        // The sphere test with the polytope's box.
        if constexpr (k == spheres) return each_sphere(items, [&](const Sphere &s) { return sphere_polytope_collides<Form::bounded>(s, q); });
        else if constexpr (k == points) return bounds_then(items, bound, [&](const Point &p) { return point_in_polytope(to_vec3(p), q); });
        // By face planes alone, without the polytope's box.
        else if constexpr (k == capsules) return bounds_then(items, bound, [&](const Capsule &c) { return capsule_polytope_collides<Form::narrow>(c, q); });
        else if constexpr (k == cuboids) return bounds_then(items, bound, [&](const Cuboid &b) { return cuboid_polytope_collides<Form::narrow>(b, q); });
        else if constexpr (k == cylinders) return bounds_then(items, bound, [&](const Cylinder &c) { return cylinder_polytope_collides<Form::narrow>(c, q); });
        else if constexpr (k == segments) return bounds_then(items, bound, [&](const auto &l) { return polytope_line_collides<Form::narrow>(q, l); });
        else if constexpr (k == polygons) return bounds_then(items, bound, [&](const ConvexPolygon &p) { return polytope_polygon_collides<Form::narrow>(q, p); });
        // Face planes of each against the other's vertices, without the boxes.
        else if constexpr (k == polytopes) return bounds_then(items, bound, [&](const ConvexPolytope &o) { return polytope_polytope_collides<Form::narrow>(q, o); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return polytope_plane_collides<Form::narrow>(q, h); });
        else if constexpr (k == lines || k == rays) return each(items, [&](const auto &l) { return polytope_line_collides<Form::narrow>(q, l); });
        else return pointclouds_collide(items, q, bound);
    });
}

[[gnu::flatten]] bool query_collider(const Plane &h, const Scene &scene) {
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return each_sphere(items, [&](const Sphere &s) { return sphere_plane_collides<Form::narrow>(s, h); });
        else if constexpr (k == points) return false;
        else if constexpr (k == capsules) return half_space_blocks(items, h, [&](const Capsule &c) { return capsule_plane_collides<Form::narrow>(c, h); });
        else if constexpr (k == cuboids) return half_space_blocks(items, h, [&](const Cuboid &b) { return cuboid_plane_collides<Form::narrow>(b, h); });
        else if constexpr (k == cylinders) return half_space_blocks(items, h, [&](const Cylinder &c) { return cylinder_plane_collides<Form::narrow>(c, h); });
        else if constexpr (k == segments || k == lines || k == rays) return each(items, [&](const auto &l) { return line_plane_collides<Form::narrow>(l, h); });
        else if constexpr (k == polygons) return each(items, [&](const ConvexPolygon &p) { return polygon_plane_collides<Form::narrow>(p, h); });
        else if constexpr (k == polytopes) return each(items, [&](const ConvexPolytope &p) { return polytope_plane_collides<Form::narrow>(p, h); });
        else if constexpr (k == planes) return each(items, [&](const Plane &o) { return plane_plane_collides<Form::narrow>(h, o); });
        else return each(items, [&](const Pointcloud &c) { return plane_pointcloud_collides<Form::narrow>(h, c); });
    });
}

[[gnu::flatten]] bool query_collider(const wendle::LineSegment &seg, const Scene &scene) {
    const Sphere bound = broadphase(seg);
    return walk(scene, [&](auto k, const auto &items) {
        // The scene's spheres are their own bounds.
        if constexpr (k == spheres) return bounds_then(items, bound, [&](const Sphere &s) { return sphere_line_collides<Form::narrow>(s, seg); });
        else if constexpr (k == points || k == segments || k == lines || k == rays) return false;
        else if constexpr (k == capsules) return bounds_then(items, bound, [&](const Capsule &c) { return capsule_line_collides<Form::narrow>(c, seg); });
        else if constexpr (k == cuboids) return bounds_then(items, bound, [&](const Cuboid &b) { return cuboid_line_collides<Form::narrow>(b, seg); });
        else if constexpr (k == cylinders) return bounds_then(items, bound, [&](const Cylinder &c) { return cylinder_line_collides<Form::narrow>(c, seg); });
        else if constexpr (k == polygons) return bounds_then(items, bound, [&](const ConvexPolygon &p) { return polygon_line_collides<Form::narrow>(p, seg); });
        else if constexpr (k == polytopes) return bounds_then(items, bound, [&](const ConvexPolytope &p) { return polytope_line_collides<Form::narrow>(p, seg); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return line_plane_collides<Form::narrow>(seg, h); });
        else return bounds_then(items, bound, [&](const Pointcloud &c) { return line_pointcloud_collides<Form::narrow>(seg, c); });
    });
}

namespace {

// The line and the ray: no prefilter anywhere, and never against points or another line kind.
template <class L>
[[gnu::flatten]] bool line_query(const L &l, const Scene &scene) {
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return each_sphere(items, [&](const Sphere &s) { return sphere_line_collides<Form::narrow>(s, l); });
        else if constexpr (k == points || k == segments || k == lines || k == rays) return false;
        else if constexpr (k == capsules) return each(items, [&](const Capsule &c) { return capsule_line_collides<Form::narrow>(c, l); });
        else if constexpr (k == cuboids) return each(items, [&](const Cuboid &b) { return cuboid_line_collides<Form::narrow>(b, l); });
        else if constexpr (k == cylinders) return each(items, [&](const Cylinder &c) { return cylinder_line_collides<Form::narrow>(c, l); });
        else if constexpr (k == polygons) return each(items, [&](const ConvexPolygon &p) { return polygon_line_collides<Form::narrow>(p, l); });
        else if constexpr (k == polytopes) return each(items, [&](const ConvexPolytope &p) { return polytope_line_collides<Form::narrow>(p, l); });
        else if constexpr (k == planes) return each(items, [&](const Plane &h) { return line_plane_collides<Form::narrow>(l, h); });
        else return each(items, [&](const Pointcloud &c) { return line_pointcloud_collides<Form::narrow>(l, c); });
    });
}

}  // namespace

[[gnu::flatten]] bool query_collider(const wendle::Line &l, const Scene &scene) { return line_query(l, scene); }
[[gnu::flatten]] bool query_collider(const wendle::Ray &r, const Scene &scene) { return line_query(r, scene); }

[[gnu::flatten]] bool query_collider(const Point &point, const Scene &scene) {
    const Vec3 p = to_vec3(point);
    const Sphere bound = as_sphere(p);
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres) return reaches_any(items, bound);
        // Only an identical point.
        else if constexpr (k == points) return reaches_any(items.bounds, bound);
        else if constexpr (k == capsules) return bounds_then(items, bound, [&](const Capsule &c) { return sphere_capsule_collides<Form::narrow>(bound, c); });
        // Inside the box or on its surface.
        else if constexpr (k == cuboids) return bounds_then(items, bound, [&](const Cuboid &b) { return point_dist_sq(b, p) <= 0.0f; });
        else if constexpr (k == cylinders) return bounds_then(items, bound, [&](const Cylinder &c) { return cylinder_contains_point(c, p); });
        else if constexpr (k == polytopes) return bounds_then(items, bound, [&](const ConvexPolytope &q) { return point_in_polytope(p, q); });
        // The point tree of each cloud, asked at the point mapped into the cloud's frame.
        else if constexpr (k == pointclouds) return bounds_then(items, bound, [&](const Pointcloud &c) { return sphere_pointcloud_collides<Form::narrow>(bound, c); });
        else return false;
    });
}

bool broad_overlaps_any(const Scene &scene, const Sphere &s) {
    const std::uint16_t mask = scene.kind_mask;
    if (mask == 0) return false;
    if ((mask & unbounded_kinds) != 0) return true;
    return any_kind<order::broad>(scene, [&](auto k, const auto &items) {
        const SpheresSoA &b = bounds_of(items);
        return (mask & bit(k)) != 0 && b.len() != 0 && b.any_collides_sphere_f32x8(s);
    });
}

namespace {

// A cloud of the other scene against every obstacle of `scene`: the kinds in the query order, each
// behind the test of its bounds against the cloud's bound, the cloud's own tests on the items (its
// tree for spheres and points, a scan of its points for the rest).
// `bound` is the cloud's bound as its own scene keeps it (computing it scans every point).
bool cloud_pass(const Pointcloud &cloud, const Sphere &bound, const Scene &scene) {
    return walk(scene, [&](auto k, const auto &items) {
        if constexpr (k == spheres)
            return reaches_any(items, bound) && each_sphere(items, [&](const Sphere &s) { return sphere_pointcloud_collides<Form::narrow>(s, cloud); });
        else if constexpr (k == points)
            return reaches_any(items.bounds, bound) &&
                   each(items, [&](const Point &p) { return sphere_pointcloud_collides<Form::narrow>(as_sphere(to_vec3(p)), cloud); });
        else if constexpr (k == planes || k == lines || k == rays)
            return each(items, [&](const auto &item) { return collides<Form::narrow>(cloud, item); });
        else if constexpr (k == pointclouds)
            return pointclouds_collide(items, cloud, bound);
        else
            return reaches_any(items.bounds, bound) && each(items, [&](const auto &item) { return collides<Form::narrow>(cloud, item); });
    });
}

unsigned kinds_held(std::uint16_t mask) { return static_cast<unsigned>(std::popcount(mask)); }

// Whether a scene sphere bounds its items. An unbounded scene (a plane, line or ray) has an infinite
// radius; an item with a NaN or infinite bound grown in first leaves a NaN sphere that no later
// growth changes. Neither says where the finite items are, so neither may reject anything.
bool bounds_items(const Sphere &s) {
    return linal::is_finite(s.center) && std::isfinite(s.radius);
}

}  // namespace

bool collides_other(const Scene &scene, const Scene &other) {
    if (scene.kind_mask == 0 || other.kind_mask == 0) return false;
    const Sphere &a = scene.bounding_sphere, &b = other.bounding_sphere;
    const bool a_bounds = bounds_items(a), b_bounds = bounds_items(b);
    if (a_bounds && b_bounds && !sphere_sphere_collides<Form::narrow>(a, b)) return false;
    if ((kinds_held(scene.kind_mask) > 1 || kinds_held(other.kind_mask) > 1) &&
        (a_bounds && !broad_overlaps_any(other, a)) && (b_bounds && !broad_overlaps_any(scene, b)))
        return false;
    const std::uint16_t mask = other.kind_mask;
    return any_kind<order::query>(other, [&](auto k, const auto &items) {
        if ((mask & bit(k)) == 0) return false;
        if constexpr (k == spheres) {
            // Sphere against sphere first, every pair at once, eight slots of `other` per step.
            if ((scene.kind_mask & bit(spheres)) != 0 &&
                each_sphere(scene.spheres, [&](const Sphere &s) { return items.any_collides_sphere_f32x8(s); }))
                return true;
            return each_sphere(items, [&](const Sphere &s) { return query_collider(s, scene); });
        } else if constexpr (k == pointclouds) {
            for (std::size_t i = 0; i < items.size(); ++i)
                if (cloud_pass(items.items[i], items.bounds.sphere(i), scene)) return true;
            return false;
        } else {
            return each(items, [&](const auto &item) { return query_collider(item, scene); });
        }
    });
}

}  // namespace brisel

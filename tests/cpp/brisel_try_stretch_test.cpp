// The swept scene: nothing with a cloud stored; where each receiver item's pieces go, in which
// order, with which mask and scene sphere; the scene sphere encloses every item; every obstacle,
// wherever it is on its way, is found by a query of the swept scene; the serialized form of a
// swept scene round-trips byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include <brisel/collide/pair.hpp>
#include <brisel/collide/scene.hpp>
#include <brisel/stretch.hpp>
#include <brisel/structure_serde.hpp>

#include "brisel_scene_gen.hpp"

using namespace brisel;
using gen::Gen;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

using Scene = Collider<Pointcloud>;
constexpr float inf = std::numeric_limits<float>::infinity();

Collider<NoPcl> swept(const Scene &s, Vec3 t) {
    auto r = try_stretch(s, t);
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : Collider<NoPcl>{};
}

void expect_sphere(const Sphere &s, float x, float y, float z, float r) {
    EXPECT_FLOAT_EQ(s.center.x, x);
    EXPECT_FLOAT_EQ(s.center.y, y);
    EXPECT_FLOAT_EQ(s.center.z, z);
    EXPECT_FLOAT_EQ(s.radius, r);
}

TEST(TryStretch, EmptySceneGivesAnEmptyScene) {
    const Collider<NoPcl> r = swept(Scene{}, {1, 2, 3});
    EXPECT_EQ(r.kind_mask, 0);
    expect_sphere(r.bounding_sphere, 0, 0, 0, 0);
}

TEST(TryStretch, NothingWithACloudStored) {
    Scene s;
    add_to_shapes(Sphere{{0, 0, 0}, 1}, s);
    add_to_shapes(*Pointcloud::make(std::vector<Vec3>{{0, 0, 0}}, 0.0f, 1.0f, 0.1f), s);
    EXPECT_FALSE(try_stretch(s, {1, 0, 0}).has_value());
    Scene empty_cloud;
    add_to_shapes(*Pointcloud::make(std::vector<Vec3>{}, 0.0f, 1.0f, 0.1f), empty_cloud);
    EXPECT_FALSE(try_stretch(empty_cloud, {0, 0, 0}).has_value());
}

TEST(TryStretch, SpheresAndPoints) {
    Scene s;
    add_to_shapes(Sphere{{0, 0, 0}, 1}, s);
    const Collider<NoPcl> moved = swept(s, {2, 0, 0});
    EXPECT_EQ(moved.kind_mask, 0x1);
    ASSERT_EQ(moved.capsules.size(), 1u);
    EXPECT_EQ(moved.capsules.items[0].dir.x, 2.0f);
    EXPECT_EQ(moved.capsules.items[0].radius, 1.0f);
    expect_sphere(moved.bounding_sphere, 1, 0, 0, 2);
    const Collider<NoPcl> still = swept(s, {0, 0, 0});
    EXPECT_EQ(still.kind_mask, 0x80);
    expect_sphere(still.bounding_sphere, 0, 0, 0, 1);

    Scene p;
    p.points.push(Point{1, 2, 3});
    p.rebuild_kind_mask();
    const Collider<NoPcl> seg = swept(p, {0, 0, 2});
    EXPECT_EQ(seg.kind_mask, 0x400);
    ASSERT_EQ(seg.segments.size(), 1u);
    EXPECT_EQ(seg.segments.items[0].end.z, 5.0f);
    expect_sphere(seg.bounding_sphere, 1, 2, 4, 1);
}

TEST(TryStretch, UnboundedKindsMakeAnUnboundedScene) {
    Scene s;
    add_to_shapes(Plane{{0, 0, 1}, 0}, s);
    const Collider<NoPcl> r = swept(s, {0, 0, 1});
    EXPECT_EQ(r.planes.at(0).d, 1.0f);
    EXPECT_EQ(r.kind_mask, 0x8);
    expect_sphere(r.bounding_sphere, 0, 0, 0, inf);
    add_to_shapes(Sphere{{5, 5, 5}, 1}, s);
    EXPECT_EQ(swept(s, {0, 0, 1}).bounding_sphere.radius, inf);

    Scene l;
    add_to_shapes(Line{{0, 0, 0}, {1, 0, 0}}, l);
    const Collider<NoPcl> along = swept(l, {3, 0, 0});
    EXPECT_EQ(along.kind_mask, 0x100);
    EXPECT_EQ(along.bounding_sphere.radius, inf);
    const Collider<NoPcl> across = swept(l, {0, 1, 0});
    EXPECT_EQ(across.kind_mask, 0x10);
    EXPECT_NEAR(across.bounding_sphere.radius, 1e12f, 1e7f);
    Scene r2;
    add_to_shapes(Ray{{0, 0, 0}, {1, 0, 0}}, r2);
    EXPECT_EQ(swept(r2, {-1, 0, 0}).rays.at(0).origin.x, -1.0f);
    EXPECT_EQ(swept(r2, {0, 0, 1}).kind_mask, 0x10);
}

TEST(TryStretch, HullsRouteTheirPiecesInOrder) {
    const Capsule k = Capsule::from_points({0, 0, 0}, {1, 0, 0}, 0.5f);
    const Cylinder y = Cylinder::from_points({0, 0, 5}, {1, 0, 5}, 0.25f);
    Scene cyl;
    add_to_shapes(y, cyl);
    const Collider<NoPcl> c = swept(cyl, {0, 2, 0});
    EXPECT_EQ(c.kind_mask, 0x21);
    EXPECT_EQ(c.capsules.size(), 4u);
    EXPECT_EQ(c.polytopes.size(), 1u);
    EXPECT_TRUE(c.cylinders.empty());

    Scene both;
    add_to_shapes(y, both);  // added first, swept after the capsules
    add_to_shapes(k, both);
    add_to_shapes(Sphere{{9, 9, 9}, 1}, both);
    const Collider<NoPcl> r = swept(both, {0, 2, 0});
    ASSERT_EQ(r.capsules.size(), 9u);
    EXPECT_EQ(r.capsules.items[0].p1.x, 9.0f);    // the sphere's
    EXPECT_EQ(r.capsules.items[1].radius, 0.5f);  // the capsule's four
    EXPECT_EQ(r.capsules.items[4].radius, 0.5f);
    EXPECT_EQ(r.capsules.items[5].radius, 0.25f);  // then the cylinder's
    EXPECT_EQ(r.capsules.items[8].radius, 0.25f);
    // The bounds sit at the items' positions.
    for (std::size_t i = 0; i < r.capsules.size(); ++i) {
        const Sphere b = broadphase(r.capsules.items[i]);
        EXPECT_EQ(r.capsules.bounds.sphere(i).center.x, b.center.x);
        EXPECT_EQ(r.capsules.bounds.sphere(i).radius, b.radius);
    }
    ASSERT_EQ(r.polytopes.size(), 2u);
    EXPECT_EQ(r.polytopes.items[0].planes.at(0).offset, 0.5f);  // the capsule's slab first
}

// ---- random scenes -----------------------------------------------------------------------------

// In double: the scene sphere holds the bound, up to rounding.
bool encloses(const Sphere &s, const Sphere &b) {
    const double dx = double(b.center.x) - s.center.x, dy = double(b.center.y) - s.center.y,
                 dz = double(b.center.z) - s.center.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) + b.radius <= double(s.radius) * (1 + 1e-5) + 1e-4;
}

// The scene's obstacles, each moved by d.
Capsule moved(Capsule c, Vec3 d) {
    c.p1 = c.p1 + d;
    return c;
}
Cylinder moved(Cylinder c, Vec3 d) {
    c.p1 = c.p1 + d;
    return c;
}
Cuboid moved(Cuboid c, Vec3 d) {
    c.center = c.center + d;
    return c;
}
Sphere moved(Sphere s, Vec3 d) {
    s.center = s.center + d;
    return s;
}
LineSegment moved(LineSegment s, Vec3 d) { return {s.start + d, s.end + d}; }
Plane moved(Plane p, Vec3 d) { return {p.normal, p.d + linal::dot(p.normal, d)}; }
ConvexPolytope moved(ConvexPolytope p, Vec3 d) {
    transform(p, linal::Mat3::identity(), d);
    return p;
}
ConvexPolygon moved(ConvexPolygon p, Vec3 d) {
    p.center = p.center + d;
    for (Vec3 &v : p.vertices_3d) v = v + d;
    return p;
}

// The sphere test of a polytope is conservative near edges; these contacts are real: the centre
// inside every face plane, or a vertex inside the sphere.
bool surely_touches(const Sphere &s, const ConvexPolytope &p) {
    bool centre_inside = !p.planes.empty();
    for (const HalfSpace &h : p.planes) centre_inside &= linal::dot(h.normal, s.center) <= h.offset;
    if (centre_inside) return true;
    for (const Vec3 &v : p.vertices)
        if (collides(s, Sphere{v, 0.0f})) return true;
    return false;
}

// Lines and rays are left out: a sphere beside one of their strips (not over it) is measured
// against edges 1e12 long, and far from the strip's frame origin single precision keeps no detail
// of where along such an edge it lies; their sweeps are tested on their own below.
Scene bounded_scene(Gen &g) {
    return gen::random_scene(g, {.clouds = false, .lines_and_rays = false, .plane_chance = 0.1});
}

Vec3 random_translation(Gen &g, const Scene &s) {
    if (g.rng.chance(0.1)) return {0, 0, 0};
    // Sometimes along an item's own axis, to reach the extended results.
    if (g.rng.chance(0.2) && !s.capsules.empty()) return s.capsules.items[0].dir * float(g.rng.uniform(-2, 2));
    if (g.rng.chance(0.2) && !s.cuboids.empty()) return s.cuboids.items[0].axes[1] * float(g.rng.uniform(-2, 2));
    return gen::narrow(g.rng.direction() * g.rng.uniform(0.01, 3.0));
}

TEST(TryStretchRandom, SceneSphereMaskAndBoundsFollowTheItems) {
    Gen g(31);
    g.extent = 3.0;
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        const Scene s = bounded_scene(g);
        const Collider<NoPcl> r = swept(s, random_translation(g, s));
        Collider<NoPcl> rebuilt = r;
        rebuilt.rebuild_kind_mask();
        EXPECT_EQ(r.kind_mask, rebuilt.kind_mask);
        EXPECT_EQ(r.kind_mask & (bit(Kind::points) | bit(Kind::pointclouds)), 0);
        if (r.bounding_sphere.radius == inf) continue;
        for_each_kind<order::bound>(r, [&](auto, const auto &items) {
            const SpheresSoA &b = bounds_of(items);
            for (std::size_t i = 0; i < b.len(); ++i) EXPECT_TRUE(encloses(r.bounding_sphere, b.sphere(i))) << round;
        });
    }
}

// Every obstacle, anywhere on its way, is inside the swept scene: a sphere that touches it there
// (with a margin) is found by the swept scene's sphere query.
TEST(TryStretchRandom, EveryObstacleOnItsWayIsFound) {
    Gen g(32);
    g.extent = 3.0;
    int found = 0;
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        const Scene s = bounded_scene(g);
        const Vec3 t = random_translation(g, s);
        const Scene r = with_pointclouds<Pointcloud>(swept(s, t));
        for (int probe = 0; probe < 10; ++probe) {
            const Sphere q = g.sphere();
            const Sphere inner{q.center, q.radius - 2e-3f};
            bool touches = false;
            std::string which;
            for (double f : {0.0, 0.3, 0.5, 0.8, 1.0}) {
                const Vec3 d = t * float(f);
                for_each_kind<order::declared>(s, [&](auto k, const auto &items) {
                    if constexpr (k == Kind::spheres) {
                        for (std::size_t i = 0; i < items.len(); ++i)
                            touches |= collides(inner, moved(items.sphere(i), d));
                    } else if constexpr (k == Kind::points) {
                        for (const Point &p : items.items) touches |= collides(inner, Sphere{to_vec3(p) + d, 0.0f});
                    } else if constexpr (k == Kind::planes) {
                        for (const Plane &p : items) touches |= collides(inner, moved(p, d));
                    } else if constexpr (k == Kind::polytopes) {
                        for (const ConvexPolytope &p : items.items) touches |= surely_touches(inner, moved(p, d));
                    } else if constexpr (requires { items.items; } && k != Kind::pointclouds) {
                        for (const auto &item : items.items)
                            if (collides(inner, moved(item, d))) {
                                touches = true;
                                which += std::string(kind_name(k)) + " at " + std::to_string(f) + "; ";
                            }
                    }
                });
            }
            if (touches) {
                ++found;
                EXPECT_TRUE(query_collider(q, r)) << "round " << round << " probe " << probe << ": " << which << " t "
                                                  << t.x << " " << t.y << " " << t.z;
            }
        }
    }
    EXPECT_GT(found, 300);
}

// Lines and rays in random directions go to the polygons as strips, in their order, and the swept
// scene finds a small sphere anywhere on each of them near its origin, at the start, at the end and
// between.
TEST(TryStretchRandom, LinesAndRaysAreFoundAlongTheirWay) {
    Gen g(34);
    g.extent = 3.0;
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        Scene s;
        const int lines = g.rng.integer(1, 3), rays = g.rng.integer(0, 3);
        for (int i = 0; i < lines; ++i) add_to_shapes(g.line(), s);
        for (int i = 0; i < rays; ++i) add_to_shapes(g.ray(), s);
        const Vec3 t = gen::narrow(g.rng.direction() * g.rng.uniform(0.01, 3.0));
        const Collider<NoPcl> r = swept(s, t);
        ASSERT_EQ(r.polygons.size(), std::size_t(lines + rays));
        EXPECT_TRUE(r.lines.empty() && r.rays.empty());
        const Scene q = with_pointclouds<Pointcloud>(Collider<NoPcl>(r));
        // Lines first, then rays, each strip framed at the middle of its origin's path.
        std::vector<std::pair<Vec3, Vec3>> pieces;
        for (const Line &l : s.lines) pieces.push_back({l.origin, l.dir});
        for (const Ray &l : s.rays) pieces.push_back({l.origin, l.dir});
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const auto [o, d] = pieces[i];
            const ConvexPolygon &strip = r.polygons.items[i];
            EXPECT_EQ(strip.center.x, (o + t * 0.5f).x);
            const bool ray = i >= std::size_t(lines);
            for (double f : {0.0, 0.4, 1.0})
                for (double k = ray ? 0.0 : -2.0; k <= 2.0; k += 0.25) {
                    const Vec3 x = gen::narrow(oracle::widen(o) + oracle::widen(d) * k + oracle::widen(t) * f);
                    EXPECT_TRUE(query_collider(Sphere{x, 1e-3f}, q)) << round << " " << i << " f " << f << " k " << k;
                }
        }
    }
}

// Far along them, up to 1e6 times their direction out, the swept scene still finds the lines and
// rays it was made from at the start and at the end, with a sphere of radius 2^-18 (1 + |p| + |t|).
TEST(TryStretchRandom, LinesAndRaysAreFoundFarAlongThemselves) {
    Gen g(36);
    for (int round = 0; round < 200 && !HasFailure(); ++round) {
        Scene s;
        const Line line{gen::narrow(g.rng.point(100)), gen::narrow(g.rng.direction() * g.rng.uniform(0.1, 10))};
        const Ray ray{gen::narrow(g.rng.point(100)), gen::narrow(g.rng.direction() * g.rng.uniform(0.1, 10))};
        add_to_shapes(line, s);
        add_to_shapes(ray, s);
        const Vec3 t = gen::narrow(g.rng.direction() * std::pow(10.0, g.rng.uniform(-3, 1.5)));
        const Scene q = with_pointclouds<Pointcloud>(swept(s, t));
        for (const auto &[o, d, lo] : {std::tuple{line.origin, line.dir, -1e6}, std::tuple{ray.origin, ray.dir, 0.0}})
            for (int j = 0; j < 8; ++j) {
                const double k = g.rng.uniform(lo, 1e6);
                for (double f : {0.0, 1.0}) {
                    const oracle::D3 x =
                        oracle::widen(o) + oracle::widen(d) * k + (oracle::widen(o + t) - oracle::widen(o)) * f;
                    const double r = std::ldexp(1.0, -18) * (1 + oracle::norm(x) + oracle::norm(oracle::widen(t)));
                    EXPECT_TRUE(query_collider(Sphere{gen::narrow(x), float(r)}, q))
                        << round << " k " << k << " f " << f;
                }
            }
    }
}

// A scene swept nearly along its items (a polygon's edge, and lines, rays and segments along that
// edge; the translation's part across is 1e-7 to 1e-3 of its length): their single-precision cross
// products with the translation cancel, yet the swept scene finds a small sphere on each item, at
// the start, at the end and between.
TEST(TryStretchRandom, ItemsSweptNearlyAlongThemselvesAreFound) {
    Gen g(35);
    int hulls = 0;
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        const ConvexPolygon p = g.polygon();
        const oracle::D3 along = oracle::unit(g.edge(p));
        const Vec3 t = g.nearly_along(along);
        const Vec3 dir = gen::narrow(along * g.rng.uniform(0.3, 2.0));
        const Vec3 o = gen::narrow(g.rng.point(2.0));
        const Line line{o, dir};
        const Ray ray{o + Vec3{0.5f, 0, 0}, dir};
        const LineSegment segment{o - Vec3{0, 0.5f, 0}, o - Vec3{0, 0.5f, 0} + dir};
        Scene s;
        add_to_shapes(p, s);
        add_to_shapes(line, s);
        add_to_shapes(ray, s);
        add_to_shapes(segment, s);
        const Collider<NoPcl> r = swept(s, t);
        hulls += int(r.polygons.size() + r.polytopes.size());
        const Scene q = with_pointclouds<Pointcloud>(Collider<NoPcl>(r));
        std::vector<Vec3> pts(p.vertices_3d.begin(), p.vertices_3d.end());
        for (float a : {0.0f, 0.5f, 1.0f}) {
            pts.push_back(line.origin + line.dir * (a * 2.0f - 1.0f));
            pts.push_back(ray.origin + ray.dir * (a * 2.0f));
            pts.push_back(segment.start + (segment.end - segment.start) * a);
        }
        for (double f : {0.0, 0.5, 1.0})
            for (const Vec3 &v : pts) {
                const Vec3 x = gen::narrow(oracle::widen(v) + oracle::widen(t) * f);
                EXPECT_TRUE(query_collider(Sphere{x, 1e-4f}, q)) << round << " f " << f;
            }
    }
    EXPECT_GT(hulls, 300);
}

TEST(TryStretchRandom, SweptScenesRoundTripByteForByte) {
    Gen g(33);
    g.extent = 3.0;
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        Scene s = bounded_scene(g);
        if (g.rng.chance(0.3)) add_to_shapes(g.line(), s);
        if (g.rng.chance(0.3)) add_to_shapes(g.ray(), s);
        const Collider<NoPcl> r = swept(s, random_translation(g, s));
        const pickle::Bytes state = to_state(r);
        const auto back = from_state<Scene>(state);
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(to_state(*back), state) << round;
        EXPECT_EQ(to_state(with_pointclouds<Pointcloud>(Collider<NoPcl>(r))), state) << round;
        EXPECT_EQ(back->kind_mask, r.kind_mask);
    }
}

}  // namespace

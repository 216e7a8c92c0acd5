// Random scenes for the scene-query and swept-scene tests: a few items of every kind, kinds left
// out at random, point clouds often placed by a rigid motion.
#pragma once

#include <vector>

#include <brisel/collider.hpp>
#include <brisel/pointcloud.hpp>
#include <linal/affine3.hpp>
#include <linal/narrow.hpp>

#include "brisel_collide_gen.hpp"

namespace gen {

// A cloud of a few points; when placed, its points live in its own frame and its world bound is
// what a scene's prefilter sees.
inline brisel::Pointcloud random_cloud(Gen &g) {
    std::vector<brisel::Vec3> pts;
    const int n = g.rng.integer(1, 24);
    const D3 centre = g.rng.point(g.extent);
    for (int i = 0; i < n; ++i) pts.push_back(narrow(centre + g.rng.point(0.8)));
    brisel::Pointcloud c = *brisel::Pointcloud::make(pts, 0.0f, 1.0f, float(g.rng.uniform(0.0, 0.3)));
    if (g.rng.chance(0.6)) {
        const auto r = g.rng.rotation();
        const linal::Mat3 m{narrow(r[0]), narrow(r[1]), narrow(r[2])};
        c.inverse_transform = brisel::Affine3{m, narrow(g.rng.point(2.0))};
    }
    return c;
}

// The points of a cloud where it sits in the world, in double precision.
inline std::vector<D3> world_points(const brisel::Pointcloud &c) {
    const linal::DAffine3 to_world =
        c.inverse_transform ? linal::inverse(linal::DAffine3{linal::widen(c.inverse_transform->matrix3),
                                                             linal::widen(c.inverse_transform->translation)})
                            : linal::DAffine3::identity();
    std::vector<D3> out;
    for (std::size_t i = 0; i < c.spheres.len(); ++i) {
        const linal::DVec3 p =
            linal::transform_point3(to_world, linal::DVec3{c.spheres.x()[i], c.spheres.y()[i], c.spheres.z()[i]});
        out.push_back({p.x, p.y, p.z});
    }
    return out;
}

struct SceneMix {
    bool clouds = true;
    bool lines_and_rays = true;  // the unbounded line kinds, each with the plane's chance
    double plane_chance = 0.15;
};

inline brisel::Collider<brisel::Pointcloud> random_scene(Gen &g, SceneMix mix = {}) {
    using namespace brisel;
    Collider<Pointcloud> s;
    const auto some = [&](auto make) {
        const int n = g.rng.chance(0.3) ? 0 : g.rng.integer(1, 3);
        for (int i = 0; i < n; ++i) make();
    };
    some([&] { add_to_shapes(g.sphere(), s); });
    some([&] { add_to_shapes(g.capsule(), s); });
    some([&] { add_to_shapes(g.cuboid(), s); });
    some([&] { add_to_shapes(g.cylinder(), s); });
    some([&] { add_to_shapes(g.polygon(), s); });
    some([&] { add_to_shapes(g.polytope().record, s); });
    some([&] { add_to_shapes(g.segment(), s); });
    if (mix.clouds) some([&] { add_to_shapes(random_cloud(g), s); });
    some([&] {
        s.points.push(Point{float(g.rng.uniform(-2, 2)), float(g.rng.uniform(-2, 2)), float(g.rng.uniform(-2, 2))});
    });
    if (g.rng.chance(mix.plane_chance)) add_to_shapes(g.plane(), s);
    if (mix.lines_and_rays && g.rng.chance(mix.plane_chance)) add_to_shapes(g.line(), s);
    if (mix.lines_and_rays && g.rng.chance(mix.plane_chance)) add_to_shapes(g.ray(), s);
    s.rebuild_kind_mask();
    return s;
}

}  // namespace gen

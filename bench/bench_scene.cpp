// Scene queries side by side with two loops over the same items, in the scene's storage order,
// each stopping at the first hit: the brute force, which runs the query's own pair tests (the
// narrow forms) on every item with no broad phase and so gives the same answers, and the loop of
// each pair's bounded test (what calling `collides` item by item gives). For a sphere and a
// capsule query against scenes of 10 to 10,000 mixed obstacles (spheres, capsules, boxes,
// cylinders, a few polytopes and segments) at constant density, on queries that hit and that
// miss; the same against a scene holding one cloud of 10,000 points; and the sweep of a
// 1,000-obstacle scene beside sweeping its items one by one.
//
// Every row is the mean time of one call over a loop of prepared queries. Building a
// 1,000-obstacle scene item by item is timed too.
//
// With --export=DIR nothing is timed: each scene that the sphere queries run on is written to DIR
// as its state (NAME.state, NAME the row's name up to the query kind, with '-' for '/') and each
// pool of query spheres as text, one "x y z r" line per sphere (NAME-hit.txt, NAME-miss.txt), so
// that bench.py times Collider.collides from Python on the very scenes and spheres timed here.
//
//     ./build/bench/bench_scene --benchmark_filter=sphere
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <brisel/collide/pair.hpp>
#include <brisel/collide/scene.hpp>
#include <brisel/stretch.hpp>
#include <brisel/structure_serde.hpp>

#include "../tests/cpp/brisel_collide_gen.hpp"

namespace {

using namespace brisel;
using gen::Gen;
using Scene = Collider<Pointcloud>;

constexpr std::size_t POOL = 1024;

// n obstacles in a cube whose side grows with the cube root of n (about one per 8 unit cubes).
Scene mixed_scene(std::size_t n, std::uint64_t seed) {
    Gen g(seed);
    g.extent = std::cbrt(double(n)) * 1.0;
    Scene s;
    for (std::size_t i = 0; i < n; ++i) {
        switch (i % 10) {
        case 0:
        case 1:
        case 2: add_to_shapes(g.sphere(), s); break;
        case 3:
        case 4: add_to_shapes(g.capsule(), s); break;
        case 5:
        case 6: add_to_shapes(g.cuboid(), s); break;
        case 7: add_to_shapes(g.cylinder(), s); break;
        case 8: add_to_shapes(g.segment(), s); break;
        default: add_to_shapes(g.polytope().record, s); break;
        }
    }
    return s;
}

// The loops over every item, in storage order, until one test hits.
template <Form F, class Q>
bool every_item(const Q &q, const Scene &s) {
    return any_kind<order::declared>(s, [&](auto k, const auto &items) {
        if constexpr (k == Kind::spheres) {
            for (std::size_t i = 0; i < items.len(); ++i)
                if (collides<F>(q, items.sphere(i))) return true;
            return false;
        } else if constexpr (k == Kind::points) {
            for (const Point &p : items.items)
                if (collides<F>(Sphere{to_vec3(p), 0.0f}, q)) return true;
            return false;
        } else if constexpr (requires { items.items; }) {
            for (const auto &item : items.items)
                if (collides<F>(q, item)) return true;
            return false;
        } else {
            for (const auto &item : items)
                if (collides<F>(q, item)) return true;
            return false;
        }
    });
}

// Where --export writes the scenes and the sphere pools; empty: time, do not export.
std::string export_dir;

void export_scene(const std::string &name, const Scene &scene, const std::vector<Sphere> &hits,
                  const std::vector<Sphere> &misses) {
    std::string file = name;
    for (char &c : file)
        if (c == '/') c = '-';
    const std::string base = export_dir + "/" + file;
    const pickle::Bytes state = to_state(scene);
    std::ofstream(base + ".state", std::ios::binary)
        .write(reinterpret_cast<const char *>(state.data()), static_cast<std::streamsize>(state.size()));
    for (auto [label, pool] : {std::pair{"hit", &hits}, std::pair{"miss", &misses}}) {
        std::ofstream out(base + "-" + label + ".txt");
        char line[128];
        for (const Sphere &q : *pool) {
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g\n", q.center.x, q.center.y, q.center.z, q.radius);
            out << line;
        }
    }
}

// Queries spread over the scene's cube, sorted by the scene's answer.
template <class Q, class Make>
void register_pair(const std::string &name, std::shared_ptr<const Scene> scene, double extent, Make make) {
    Gen g(7);
    g.extent = extent;
    auto hits = std::make_shared<std::vector<Q>>(), misses = std::make_shared<std::vector<Q>>();
    for (int attempt = 0; attempt < 200000 && (hits->size() < POOL || misses->size() < POOL); ++attempt) {
        Q q = make(g);
        auto &pool = query_collider(q, *scene) ? *hits : *misses;
        if (pool.size() < POOL) pool.push_back(std::move(q));
    }
    if constexpr (std::is_same_v<Q, Sphere>) {
        if (!export_dir.empty()) {
            export_scene(name, *scene, *hits, *misses);
            return;
        }
    }
    for (auto [label, pool] : {std::pair{"hit", hits}, std::pair{"miss", misses}}) {
        if (pool->empty()) continue;
        using Run = bool (*)(const Q &, const Scene &);
        const std::pair<const char *, Run> runs[] = {
            {"scene", [](const Q &q, const Scene &s) { return query_collider(q, s); }},
            {"brute_force", every_item<Form::narrow, Q>},
            {"collides_each", every_item<Form::bounded, Q>}};
        for (const auto &[peer, run] : runs)
            benchmark::RegisterBenchmark((name + "/" + label + "/" + peer).c_str(), [scene, pool,
                                                                                     run](benchmark::State &state) {
                std::size_t i = 0;
                for (auto _ : state) {
                    benchmark::DoNotOptimize(run((*pool)[i], *scene));
                    if (++i == pool->size()) i = 0;
                }
            })->MinTime(0.1);
    }
}

void register_all() {
    const auto sphere = [](Gen &g) {
        return Sphere{gen::narrow(g.rng.point(g.extent)), float(g.rng.uniform(0.1, 0.6))};
    };
    const auto capsule = [](Gen &g) {
        return Capsule::from_dir(gen::narrow(g.rng.point(g.extent)),
                                 gen::narrow(g.rng.direction() * g.rng.uniform(0.2, 1.5)),
                                 float(g.rng.uniform(0.1, 0.4)));
    };
    for (std::size_t n : {10, 100, 1000, 10000}) {
        auto scene = std::make_shared<const Scene>(mixed_scene(n, 1000 + n));
        const double extent = std::cbrt(double(n)) * 1.0;
        register_pair<Sphere>("sphere/" + std::to_string(n), scene, extent, sphere);
        register_pair<Capsule>("capsule/" + std::to_string(n), scene, extent, capsule);
    }

    // One cloud of 10,000 points at unit spacing, placed by a rigid motion.
    {
        Gen g(5);
        std::vector<Vec3> pts;
        for (int i = 0; i < 10000; ++i) pts.push_back(gen::narrow(g.rng.point(11.0)));
        Pointcloud cloud = *Pointcloud::make(pts, 0.0f, 2.0f, 0.05f);
        cloud.inverse_transform = Affine3::from_translation({1, 2, 3});
        Scene s;
        add_to_shapes(cloud, s);
        auto scene = std::make_shared<const Scene>(std::move(s));
        register_pair<Sphere>("cloud10000/sphere", scene, 12.0, sphere);
        register_pair<Capsule>("cloud10000/capsule", scene, 12.0, capsule);
    }
}

// The sweep of a 1,000-obstacle scene, beside sweeping its items one by one into plain lists.
void sweep_scene(benchmark::State &state) {
    const Scene s = mixed_scene(1000, 77);
    const Vec3 t{0.5f, -1.0f, 0.25f};
    for (auto _ : state) benchmark::DoNotOptimize(try_stretch(s, t));
}
BENCHMARK(sweep_scene)->Name("try_stretch/1000/scene")->Unit(benchmark::kMicrosecond);

// The sweep of 200 spheres in a cube of 20 m (every one becomes a capsule), as bench.py times it from
// Python, beside the scene sphere it rebuilds from the swept bounds: that rebuild's share of the
// sweep.
Scene sphere_scene(std::size_t n, std::uint64_t seed) {
    Gen g(seed);
    g.extent = 10.0;
    Scene s;
    for (std::size_t i = 0; i < n; ++i)
        add_to_shapes(Sphere{gen::narrow(g.rng.point(g.extent)), float(g.rng.uniform(0.1, 1.0))}, s);
    return s;
}
const Vec3 sphere_move{0.3f, -0.4f, 0.5f};

void sweep_spheres(benchmark::State &state) {
    const Scene s = sphere_scene(200, 7);
    for (auto _ : state) benchmark::DoNotOptimize(try_stretch(s, sphere_move));
}
BENCHMARK(sweep_spheres)->Name("try_stretch/200_spheres/scene")->Unit(benchmark::kMicrosecond);

void rebuild_swept(benchmark::State &state) {
    Collider<NoPcl> swept = *try_stretch(sphere_scene(200, 7), sphere_move);
    for (auto _ : state) {
        swept.rebuild_bounding_sphere();
        benchmark::DoNotOptimize(swept.bounding_sphere);
    }
}
BENCHMARK(rebuild_swept)->Name("try_stretch/200_spheres/rebuild_bounding_sphere")->Unit(benchmark::kMicrosecond);

void sweep_items(benchmark::State &state) {
    const Scene s = mixed_scene(1000, 77);
    const Vec3 t{0.5f, -1.0f, 0.25f};
    for (auto _ : state) {
        std::vector<std::variant<Sphere, Capsule>> spheres;
        std::vector<std::variant<Capsule, AxialHull>> capsules;
        std::vector<std::variant<Cuboid, ConvexPolytope>> cuboids;
        std::vector<std::variant<Cylinder, AxialHull>> cylinders;
        std::vector<ConvexPolytope> polytopes;
        std::vector<std::variant<wendle::LineSegment, ConvexPolygon>> segments;
        for (std::size_t i = 0; i < s.spheres.len(); ++i) spheres.push_back(stretch(s.spheres.sphere(i), t));
        for (const auto &c : s.capsules.items) capsules.push_back(stretch(c, t));
        for (const auto &c : s.cuboids.items) cuboids.push_back(stretch(c, t));
        for (const auto &c : s.cylinders.items) cylinders.push_back(stretch(c, t));
        for (const auto &p : s.polytopes.items) polytopes.push_back(stretch(p, t));
        for (const auto &l : s.segments.items) segments.push_back(stretch(l, t));
        benchmark::DoNotOptimize(spheres.data());
        benchmark::DoNotOptimize(polytopes.data());
    }
}
BENCHMARK(sweep_items)->Name("try_stretch/1000/items_one_by_one")->Unit(benchmark::kMicrosecond);

// A 1,000-obstacle scene (the one the sphere/1000 rows query) built item by item, each kind in
// turn, as Collider.add builds it from Python.
void build_scene(benchmark::State &state) {
    const Scene s = mixed_scene(1000, 2000);
    for (auto _ : state) {
        Scene built;
        for (std::size_t i = 0; i < s.spheres.len(); ++i) add_to_shapes(s.spheres.sphere(i), built);
        for (const auto &c : s.capsules.items) add_to_shapes(c, built);
        for (const auto &c : s.cuboids.items) add_to_shapes(c, built);
        for (const auto &c : s.cylinders.items) add_to_shapes(c, built);
        for (const auto &p : s.polytopes.items) add_to_shapes(p, built);
        for (const auto &l : s.segments.items) add_to_shapes(l, built);
        benchmark::DoNotOptimize(built.kind_mask);
    }
}
BENCHMARK(build_scene)->Name("build/1000/add_to_shapes")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        constexpr std::string_view flag = "--export=";
        if (std::string_view(argv[i]).starts_with(flag)) {
            export_dir = argv[i] + flag.size();
            register_all();
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

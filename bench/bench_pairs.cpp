// Time per pair test, for every code of the pair matrix, on random configurations that the test
// answers true (hit) and false (miss). Where a test has a bound pre-test, its bounded form (what a
// shape's `collides` runs) sits beside its narrow form (what a scene query runs after its own broad
// phase); for point clouds the bounded form asks the point tree and the narrow form scans.
//
//     ./build/bench/bench_pairs --benchmark_filter=K1
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include <brisel/collide/pair.hpp>

#include "../tests/cpp/brisel_collide_gen.hpp"

namespace {

using namespace brisel;
using gen::Gen;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

// Each code keeps at most this many hit pairs and this many miss pairs; a row cycles through its
// pool, so every stored configuration is timed in turn.
constexpr std::size_t POOL = 512;

// Random pairs, sorted by the test's own answer into a pool of hits and a pool of misses.
template <class A, class B, class MA, class MB, class F>
void add(const std::string &code, MA make_a, MB make_b, F test, double extent = 1.6, std::uint64_t seed = 1) {
    // The same seed and extent give the same draws, so a code's pools are the same on every run;
    // polygon codes pass an extent of 0.7 and cloud codes 4.0 in place of the default 1.6.
    Gen g(seed);
    g.extent = extent;
    auto hits = std::make_shared<std::vector<std::pair<A, B>>>();
    auto misses = std::make_shared<std::vector<std::pair<A, B>>>();
    // Drawing stops once both pools are full or after 400,000 attempts, so a test that rarely
    // answers one way leaves that pool short or empty.
    for (int attempt = 0; attempt < 400000 && (hits->size() < POOL || misses->size() < POOL); ++attempt) {
        A a = make_a(g);
        B b = make_b(g);
        // The test's own answer sorts the pair, so hit rows time only true answers and miss rows
        // only false ones; a pair whose pool is already full is dropped.
        auto &pool = test(a, b) ? *hits : *misses;
        if (pool.size() < POOL) pool.emplace_back(std::move(a), std::move(b));
    }
    // A pool with no pair registers no row, so a code may report only hit or only miss.
    for (auto [label, pool] : {std::pair{"hit", hits}, std::pair{"miss", misses}}) {
        if (pool->empty()) continue;
        // The lambda holds the pool's shared_ptr and the test by value, so each pool lives on
        // after add returns, for as long as its row is registered.
        benchmark::RegisterBenchmark((code + "/" + label).c_str(), [pool, test](benchmark::State &state) {
            std::size_t i = 0;
            for (auto _ : state) {
                const auto &[a, b] = (*pool)[i];
                benchmark::DoNotOptimize(test(a, b));
                // The index wraps at the pool's real size rather than POOL, because a short pool
                // can hold fewer than 512 pairs.
                if (++i == pool->size()) i = 0;
            }
        })->MinTime(0.1);
    }
}

// Four clouds of 1,000 points at about unit spacing in [-5, 5]^3, shared by every pool (a cloud's
// tree is too large to copy per configuration). The tree is built for radii up to 2.5, which holds
// every bound sphere of the shapes below, so the bounded forms ask the tree, not a scan.
struct CloudRef {
    // Pairs store only this pointer into the function-static vector of clouds(), which is built
    // once and never changed, so the pointer stays valid for the whole run.
    const Pointcloud *cloud;
};
const std::vector<Pointcloud> &clouds() {
    // The four clouds are built on the first call, the first time a cloud code draws a pair, from
    // seed 99, a stream apart from the pools' own seeds.
    static const std::vector<Pointcloud> c = [] {
        std::vector<Pointcloud> out;
        Gen g(99);
        for (int k = 0; k < 4; ++k) {
            std::vector<Vec3> pts;
            for (int i = 0; i < 1000; ++i) pts.push_back(gen::narrow(g.rng.point(5.0)));
            out.push_back(*Pointcloud::make(pts, 0.0f, 2.5f, 0.05f));
        }
        return out;
    }();
    return c;
}
// The cloud's index comes from the same generator as the shapes, so which cloud a pair gets is as
// reproducible as the pair itself.
CloudRef any_cloud(Gen &g) { return {&clouds()[g.rng.integer(0, 3)]}; }

void register_all() {
    using namespace gen::make;
    using P = ConvexPolytope;
    using G = ConvexPolygon;
    // B is the bounded form, with its bound pre-test, and N the narrow form; rows named with
    // _narrow use N.
    constexpr Form B = Form::bounded, N = Form::narrow;

    add<Sphere, Sphere>("R1", sphere, sphere, sphere_sphere_collides<B>);
    add<Sphere, Capsule>("R2", sphere, capsule, sphere_capsule_collides<B>);
    add<Sphere, Cuboid>("R3", sphere, cuboid, sphere_cuboid_collides<B>);
    add<Sphere, Cylinder>("R4", sphere, cylinder, sphere_cylinder_collides<B>);
    add<Sphere, Plane>("R5", sphere, plane, sphere_plane_collides<B>);
    add<Sphere, P>("R6", sphere, polytope, [](auto &a, auto &b) { return sphere_polytope_collides<B>(a, b); });
    add<Sphere, P>("R6_narrow", sphere, polytope, [](auto &a, auto &b) { return sphere_polytope_collides<N>(a, b); });
    add<Capsule, Capsule>("R7", capsule, capsule, capsule_capsule_collides<B>);
    add<Capsule, Capsule>("R7_narrow", capsule, capsule, capsule_capsule_collides<N>);
    add<Capsule, Plane>("R8", capsule, plane, capsule_plane_collides<B>);
    add<Cylinder, Cylinder>("R9", cylinder, cylinder, cylinder_cylinder_collides<B>);
    add<Cylinder, Cylinder>("R9_narrow", cylinder, cylinder, cylinder_cylinder_collides<N>);
    add<Cylinder, Plane>("R10", cylinder, plane, cylinder_plane_collides<B>);
    add<Cuboid, Plane>("R11", cuboid, plane, cuboid_plane_collides<B>);
    // The second plane is a fresh draw whose normal is negated before it is stored.
    add<Plane, Plane>(
        "R12", plane,
        [](Gen &g) {
            Plane p = g.plane();
            p.normal = -p.normal;
            return p;
        },
        plane_plane_collides<B>);
    add<P, Plane>("R13", polytope, plane, [](auto &a, auto &b) { return polytope_plane_collides<B>(a, b); });
    add<P, P>("R14", polytope, polytope, [](auto &a, auto &b) { return polytope_polytope_collides<B>(a, b); });
    add<P, P>("R14_narrow", polytope, polytope, [](auto &a, auto &b) { return polytope_polytope_collides<N>(a, b); });
    add<Cylinder, P>("R15", cylinder, polytope, [](auto &a, auto &b) { return cylinder_polytope_collides<B>(a, b); });
    add<Cylinder, P>("R15_narrow", cylinder, polytope,
                     [](auto &a, auto &b) { return cylinder_polytope_collides<N>(a, b); });

    add<Capsule, Cuboid>("K1", capsule, cuboid, capsule_cuboid_collides<B>);
    add<Capsule, Cuboid>("K1_narrow", capsule, cuboid, capsule_cuboid_collides<N>);
    // The test takes the cuboid first, so the pair's order is swapped in the call; the unary +
    // turns the captureless lambda into a plain function pointer.
    add<Cylinder, Cuboid>(
        "K2", cylinder, cuboid, +[](const Cylinder &a, const Cuboid &b) { return cuboid_cylinder_collides<B>(b, a); });
    add<Cylinder, Cuboid>(
        "K2_narrow", cylinder, cuboid,
        +[](const Cylinder &a, const Cuboid &b) { return cuboid_cylinder_collides<N>(b, a); });
    add<Cylinder, Capsule>(
        "K3", cylinder, capsule,
        +[](const Cylinder &a, const Capsule &b) { return capsule_cylinder_collides<B>(b, a); });
    add<Cylinder, Capsule>(
        "K3_narrow", cylinder, capsule,
        +[](const Cylinder &a, const Capsule &b) { return capsule_cylinder_collides<N>(b, a); });
    // As with K2 and K3, the test wants the capsule first, so the pool's polytope and capsule are
    // passed in reverse.
    add<P, Capsule>("K4", polytope, capsule, [](auto &a, auto &b) { return capsule_polytope_collides<B>(b, a); });
    add<P, Capsule>("K4_narrow", polytope, capsule,
                    [](auto &a, auto &b) { return capsule_polytope_collides<N>(b, a); });
    add<Cuboid, Cuboid>("K5", cuboid, cuboid, cuboid_cuboid_collides<B>);
    add<Cuboid, Cuboid>("K5_narrow", cuboid, cuboid, cuboid_cuboid_collides<N>);
    add<P, Cuboid>("K6", polytope, cuboid, [](auto &a, auto &b) { return cuboid_polytope_collides<B>(b, a); });
    add<P, Cuboid>("K6_narrow", polytope, cuboid, [](auto &a, auto &b) { return cuboid_polytope_collides<N>(b, a); });

    add<Sphere, G>("P1", sphere, polygon, [](auto &a, auto &b) { return sphere_polygon_collides<B>(a, b); }, 0.7);
    add<Capsule, G>("P2", capsule, polygon, [](auto &a, auto &b) { return capsule_polygon_collides<B>(a, b); }, 0.7);
    add<G, Cuboid>("P3", polygon, cuboid, [](auto &a, auto &b) { return cuboid_polygon_collides<B>(b, a); }, 0.7);
    add<Cylinder, G>("P4", cylinder, polygon, [](auto &a, auto &b) { return cylinder_polygon_collides<B>(a, b); }, 0.7);
    add<Cylinder, G>(
        "P4_narrow", cylinder, polygon, [](auto &a, auto &b) { return cylinder_polygon_collides<N>(a, b); }, 0.7);
    add<G, P>("P5", polygon, polytope, [](auto &a, auto &b) { return polytope_polygon_collides<B>(b, a); }, 0.7);
    add<G, G>("P6", polygon, polygon, [](auto &a, auto &b) { return polygon_polygon_collides<B>(a, b); }, 0.7);
    add<G, Line>("P7_line", polygon, line, [](auto &a, auto &b) { return polygon_line_collides<B>(a, b); }, 0.7);
    add<G, Ray>("P7_ray", polygon, ray, [](auto &a, auto &b) { return polygon_line_collides<B>(a, b); }, 0.7);
    add<G, LineSegment>(
        "P7_segment", polygon, segment, [](auto &a, auto &b) { return polygon_line_collides<B>(a, b); }, 0.7);
    add<G, Plane>("P8", polygon, plane, [](auto &a, auto &b) { return polygon_plane_collides<B>(a, b); }, 0.7);

    // L is a template parameter that no argument fixes, so each call must name it explicitly; one
    // call registers six codes for a line kind, each named with its kind as a suffix.
    const auto lines = [&]<class L>(const char *kind, auto make) {
        const std::string k = kind;
        add<Sphere, L>("L1_" + k, sphere, make, [](auto &a, auto &b) { return sphere_line_collides<B>(a, b); });
        add<Capsule, L>("L2_" + k, capsule, make, [](auto &a, auto &b) { return capsule_line_collides<B>(a, b); });
        add<Cuboid, L>("L3_" + k, cuboid, make, [](auto &a, auto &b) { return cuboid_line_collides<B>(a, b); });
        add<Cylinder, L>("L4_" + k, cylinder, make, [](auto &a, auto &b) { return cylinder_line_collides<B>(a, b); });
        add<P, L>("L5_" + k, polytope, make, [](auto &a, auto &b) { return polytope_line_collides<B>(a, b); });
        // The plane is drawn first, but the test takes the line first, hence b before a.
        add<Plane, L>("L678_" + k, plane, make, [](auto &a, auto &b) { return line_plane_collides<B>(b, a); });
    };
    // operator() is called with an explicit template argument, the only way to set L on a
    // templated lambda.
    lines.template operator()<Line>("line", line);
    lines.template operator()<Ray>("ray", ray);
    lines.template operator()<LineSegment>("segment", segment);

    // Clouds: shapes placed among the points.
    const auto cloud = [](Gen &g) { return any_cloud(g); };
    // on adapts a test taken as (shape, cloud) to the pool's (CloudRef, shape) order,
    // dereferencing the stored pointer.
    const auto on = [](auto f) { return [f](const CloudRef &c, const auto &b) { return f(b, *c.cloud); }; };
    // The sphere comes first in this pair, so the cloud is unwrapped in place instead of through
    // on.
    add<Sphere, CloudRef>(
        "C1", sphere, cloud, [](auto &a, auto &b) { return sphere_pointcloud_collides<B>(a, *b.cloud); }, 4.0);
    add<CloudRef, Plane>("C2_plane", cloud, plane, on(plane_pointcloud_collides<B>), 4.0);
    add<CloudRef, Line>("C2_line", cloud, line, on([](auto &a, auto &b) { return line_pointcloud_collides<B>(a, b); }),
                        4.0);
    add<CloudRef, LineSegment>("C2_segment", cloud, segment,
                               on([](auto &a, auto &b) { return line_pointcloud_collides<B>(a, b); }), 4.0);
    add<CloudRef, G>("C2_polygon", cloud, polygon,
                     on([](auto &a, auto &b) { return polygon_pointcloud_collides<B>(a, b); }), 4.0);
    add<CloudRef, Cuboid>("C2_cuboid", cloud, cuboid, on(cuboid_pointcloud_collides<B>), 4.0);
    // Each cloud code with a _narrow twin draws the same pairs as its bounded row, since both
    // start from seed 1 with the same makers, so the two rows differ only in the form.
    add<CloudRef, Cuboid>("C2_cuboid_narrow", cloud, cuboid, on(cuboid_pointcloud_collides<N>), 4.0);
    add<CloudRef, Capsule>("C2_capsule", cloud, capsule, on(capsule_pointcloud_collides<B>), 4.0);
    add<CloudRef, Capsule>("C2_capsule_narrow", cloud, capsule, on(capsule_pointcloud_collides<N>), 4.0);
    add<CloudRef, Cylinder>("C2_cylinder", cloud, cylinder, on(cylinder_pointcloud_collides<B>), 4.0);
    add<CloudRef, Cylinder>("C2_cylinder_narrow", cloud, cylinder, on(cylinder_pointcloud_collides<N>), 4.0);
    add<CloudRef, P>("C2_polytope", cloud, polytope, on(polytope_pointcloud_collides<B>), 4.0);
    add<CloudRef, P>("C2_polytope_narrow", cloud, polytope, on(polytope_pointcloud_collides<N>), 4.0);
}

}  // namespace

// Initialize runs before register_all, but the filter is applied only when rows run, so every pool
// and all four clouds are built whatever the filter selects.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

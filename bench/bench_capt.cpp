// Point clouds as users build and ask them: every cloud is made by Pointcloud::make for a robot's
// sphere radii, 0.04 to 0.08 m (whatever the constructor does with the asked range, narrowing it
// to a budget included), and asked through the sphere's pair test with the cloud. Two kinds of
// cloud fill one room of 4 x 5 x 2.5 m: points on its surfaces (floor, four walls, a table top),
// as a depth camera gives them, spaced 8 to 80 mm apart from 10^6 down to 10^4 points, so the
// radii are several spacings; and points filling its volume, 37 to 170 mm apart.
//
// Queries (see Mode) have radii uniform in [0.04, 0.08]. Fresh rows walk through 2^22 queries
// made before timing (64 MB a mode, read in order): a row on a large cloud never meets a query
// twice, so neither the query nor the tree's path to it is warm from an earlier one. Pool rows
// cycle the first 4096 of them, warm after one pass (what a bench that reuses a small pool
// measures). Before a row is timed, the cloud's answers are checked against a brute-force scan of
// its points: the whole pool and 1024 fresh queries spread over the rest.
//
// Rows run cloud by cloud (the build first, then its queries), so one cloud is held at a time:
// the largest take a GB. Peak and kept memory count every allocation of this process.
//
//     ./build/bench/bench_capt --benchmark_filter=room/1000000
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "brisel/collide/sphere.hpp"
#include "brisel/pointcloud.hpp"
#include "brisel/soa.hpp"

// ---- allocation counting ----------------------------------------------------------------------

namespace {
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

void count_alloc(void *p) {
    if (!p) return;
    const long long now = g_current.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
}
void count_free(void *p) {
    if (p) g_current.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
void *alloc(std::size_t n) {
    void *p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    count_alloc(p);
    return p;
}
void *alloc_aligned(std::size_t n, std::align_val_t a) {
    const std::size_t al = static_cast<std::size_t>(a);
    void *p = std::aligned_alloc(al, (n + al - 1) / al * al);
    if (!p) throw std::bad_alloc();
    count_alloc(p);
    return p;
}
void release(void *p) {
    count_free(p);
    std::free(p);
}
}  // namespace

void *operator new(std::size_t n) { return alloc(n); }
void *operator new[](std::size_t n) { return alloc(n); }
void *operator new(std::size_t n, std::align_val_t a) { return alloc_aligned(n, a); }
void *operator new[](std::size_t n, std::align_val_t a) { return alloc_aligned(n, a); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
void operator delete(void *p, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, std::align_val_t) noexcept { release(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { release(p); }

// ---- the room, its clouds and the queries -----------------------------------------------------

namespace {

using brisel::Pointcloud;
using brisel::Vec3;

constexpr float R_MIN = 0.04f, R_MAX = 0.08f;
constexpr Vec3 ROOM{4.0f, 5.0f, 2.5f};

// The room's surfaces as rectangles origin + s u + t v, s and t in [0, 1].
struct Rect {
    Vec3 origin, u, v;
    float area() const { return linal::length(u) * linal::length(v); }
};
constexpr Rect SURFACES[] = {
    {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}},  // floor
    {{0.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 2.5f}},  // the four walls
    {{4.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 2.5f}},
    {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.5f}},
    {{0.0f, 5.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.5f}},
    {{1.4f, 2.6f, 0.75f}, {1.2f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.0f}},  // table top
};

// A counter-based generator: the i-th draw of a stream, eight uniforms in [0, 1) of 16 bits each
// from two splitmix64 words.
std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
struct Draw {
    std::array<float, 8> u;
};
Draw draw(std::uint64_t stream, std::uint64_t i) {
    Draw d;
    for (std::uint64_t w = 0; w < 2; ++w) {
        const std::uint64_t bits = splitmix((stream << 48) ^ (2 * i + w));
        for (std::uint64_t k = 0; k < 4; ++k) d.u[4 * w + k] = static_cast<float>(bits >> (16 * k) & 0xFFFF) * 0x1p-16f;
    }
    return d;
}

// A point on the room's surfaces, uniform by area, from three uniforms.
Vec3 on_surface(float pick, float s, float t) {
    static const auto cumulative = [] {
        std::array<float, std::size(SURFACES)> c{};
        float total = 0.0f;
        for (std::size_t k = 0; k < c.size(); ++k) c[k] = total += SURFACES[k].area();
        for (float &x : c) x /= total;
        return c;
    }();
    std::size_t k = 0;
    while (k + 1 < cumulative.size() && pick >= cumulative[k]) ++k;
    const Rect &r = SURFACES[k];
    return r.origin + r.u * s + r.v * t;
}

enum Kind : int { room, volume };
const char *const KIND_NAMES[] = {"room", "volume"};

std::vector<Vec3> cloud_points(Kind kind, std::size_t n) {
    std::vector<Vec3> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Draw d = draw(1 + kind, i);
        p[i] =
            kind == room ? on_surface(d.u[0], d.u[1], d.u[2]) : Vec3{d.u[0] * ROOM.x, d.u[1] * ROOM.y, d.u[2] * ROOM.z};
    }
    return p;
}

// Where the query centres fall.
enum Mode : int {
    anywhere,      // uniform over the room's volume: mostly free space, the planner's many misses
    near_surface,  // within 10 cm (per axis) of a uniform point of the room's surfaces, where the
                   // surface clouds are densest and a robot working at a table or on the floor is
};
const char *const MODE_NAMES[] = {"anywhere", "near_surface"};

struct Query {
    Vec3 c;
    float r;
};

Query query(Mode mode, std::uint64_t i) {
    const Draw d = draw(16 + mode, i);
    const float r = R_MIN + (R_MAX - R_MIN) * d.u[0];
    if (mode == anywhere) return {{d.u[1] * ROOM.x, d.u[2] * ROOM.y, d.u[3] * ROOM.z}, r};
    const Vec3 s = on_surface(d.u[1], d.u[2], d.u[3]);
    const auto offset = [](float u) { return 0.1f * (2.0f * u - 1.0f); };
    return {{s.x + offset(d.u[4]), s.y + offset(d.u[5]), s.z + offset(d.u[6])}, r};
}

constexpr std::size_t FRESH = std::size_t{1} << 22, POOL = 4096, SAMPLES = 1024;
constexpr std::size_t SAMPLE_STRIDE = FRESH / SAMPLES;

// The queries of a mode, made once: the pool is the first POOL of them.
const std::vector<Query> &queries(Mode mode) {
    static std::array<std::vector<Query>, 2> made;
    if (made[mode].empty())
        for (std::uint64_t i = 0; i < FRESH; ++i) made[mode].push_back(query(mode, i));
    return made[mode];
}

// ---- one cloud at a time ----------------------------------------------------------------------

struct Cloud {
    Kind kind;
    std::size_t n;
    std::vector<float> xs, ys, zs;  // the points as lanes, for the brute-force scans
    std::optional<Pointcloud> cloud;
    std::array<std::vector<char>, 2> pool_answers, sample_answers;  // by Mode, from brute force
};

bool brute(const Cloud &c, const Query &q) {
    const float R2 = q.r * q.r;
    const std::size_t n = c.xs.size(), blocks = n / 8 * 8;
    for (std::size_t o = 0; o < blocks; o += 8) {
        int hit = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const float dx = c.xs[o + j] - q.c.x, dy = c.ys[o + j] - q.c.y, dz = c.zs[o + j] - q.c.z;
            hit |= static_cast<int>(R2 >= (dx * dx + dy * dy) + dz * dz);
        }
        if (hit) return true;
    }
    for (std::size_t i = blocks; i < n; ++i) {
        const float dx = c.xs[i] - q.c.x, dy = c.ys[i] - q.c.y, dz = c.zs[i] - q.c.z;
        if (R2 >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

std::unique_ptr<Cloud> g_cloud;

// The points of a cloud (the previous cloud dropped first); the cloud itself is built by the
// build row, or on first use.
Cloud &points_of(Kind kind, std::size_t n) {
    if (!g_cloud || g_cloud->kind != kind || g_cloud->n != n) {
        g_cloud.reset();
        auto c = std::make_unique<Cloud>();
        c->kind = kind;
        c->n = n;
        for (const Vec3 &p : cloud_points(kind, n)) {
            c->xs.push_back(p.x);
            c->ys.push_back(p.y);
            c->zs.push_back(p.z);
        }
        g_cloud = std::move(c);
    }
    return *g_cloud;
}

Pointcloud build(const Cloud &c) {
    std::vector<Vec3> p(c.n);
    for (std::size_t i = 0; i < c.n; ++i) p[i] = {c.xs[i], c.ys[i], c.zs[i]};
    return *Pointcloud::make(p, R_MIN, R_MAX, 0.0f);
}

Cloud &cloud_of(Kind kind, std::size_t n) {
    Cloud &c = points_of(kind, n);
    if (!c.cloud) c.cloud = build(c);
    return c;
}

// The brute-force answers of the pool and of the fresh sample, made once per cloud and mode.
const Cloud &answered(Kind kind, std::size_t n, Mode mode) {
    Cloud &c = cloud_of(kind, n);
    if (c.pool_answers[mode].empty()) {
        const auto &qs = queries(mode);
        for (std::size_t i = 0; i < POOL; ++i) c.pool_answers[mode].push_back(brute(c, qs[i]));
        for (std::size_t s = 0; s < SAMPLES; ++s)
            c.sample_answers[mode].push_back(brute(c, qs[s * SAMPLE_STRIDE + POOL / 2]));
    }
    return c;
}

bool ask(const Pointcloud &cloud, const Query &q) {
    return brisel::sphere_pointcloud_collides<brisel::Form::bounded>(brisel::Sphere{q.c, q.r}, cloud);
}

// Whether the cloud answers the pool and the sample as brute force does; the pool's hit rate.
std::optional<double> checked(const Cloud &c, Mode mode) {
    const auto &qs = queries(mode);
    std::size_t hits = 0;
    for (std::size_t i = 0; i < POOL; ++i) {
        const bool want = c.pool_answers[mode][i] != 0;
        if (ask(*c.cloud, qs[i]) != want) return std::nullopt;
        hits += want;
    }
    for (std::size_t s = 0; s < SAMPLES; ++s)
        if (ask(*c.cloud, qs[s * SAMPLE_STRIDE + POOL / 2]) != (c.sample_answers[mode][s] != 0)) return std::nullopt;
    return static_cast<double>(hits) / static_cast<double>(POOL);
}

// ---- rows -------------------------------------------------------------------------------------

void BM_Build(benchmark::State &state, Kind kind, std::size_t n) {
    Cloud &c = points_of(kind, n);
    c.cloud.reset();
    c.pool_answers = {};
    c.sample_answers = {};
    long long kept = 0, peak = 0;
    for (auto _ : state) {
        const long long before = g_current.load();
        g_peak.store(before);
        c.cloud.emplace(build(c));
        peak = g_peak.load() - before;
        kept = g_current.load() - before;
    }
    const Pointcloud &p = *c.cloud;
    const double dn = static_cast<double>(n);
    state.counters["r_lo"] = p.r_range[0];
    state.counters["r_hi"] = p.r_range[1];
    state.counters["afforded_per_point"] = static_cast<double>(p.tree.afforded(0).size()) / dn;
    state.counters["kept_B_per_point"] = static_cast<double>(kept) / dn;
    state.counters["peak_B_per_point"] = static_cast<double>(peak) / dn;
}

// One query a call: fresh or from the pool.
void BM_Collides(benchmark::State &state, Kind kind, std::size_t n, Mode mode, bool fresh) {
    const Cloud &c = answered(kind, n, mode);
    const auto rate = checked(c, mode);
    if (!rate) return state.SkipWithError("answer differs from brute force");
    const Pointcloud &cloud = *c.cloud;
    const Query *qs = queries(mode).data();
    const std::size_t mask = (fresh ? FRESH : POOL) - 1;
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ask(cloud, qs[i++ & mask]));
    state.counters["hit_rate"] = *rate;
}

// Eight consecutive queries a call, the way one cloud asks another's tree.
void BM_CollidesSimd(benchmark::State &state, Kind kind, std::size_t n, Mode mode, bool fresh) {
    const Cloud &c = answered(kind, n, mode);
    const Pointcloud &cloud = *c.cloud;
    using Batch = std::array<std::array<float, 8>, 4>;
    const auto &qs = queries(mode);
    const auto batch = [&](std::size_t b) {
        Batch x;
        for (std::size_t l = 0; l < 8; ++l) {
            const Query &q = qs[8 * b + l];
            x[0][l] = q.c.x, x[1][l] = q.c.y, x[2][l] = q.c.z, x[3][l] = q.r;
        }
        return x;
    };
    const auto ask8 = [&](const Batch &x) { return cloud.tree_collides_simd(x[0], x[1], x[2], x[3]); };
    for (std::size_t b = 0; b < POOL / 8; ++b) {
        bool want = false;
        for (std::size_t l = 0; l < 8; ++l) want = want || c.pool_answers[mode][8 * b + l] != 0;
        if (ask8(batch(b)) != want) return state.SkipWithError("answer differs from brute force");
    }
    // The batches made before timing, as the queries are.
    std::vector<Batch> batches;
    for (std::size_t b = 0; b < (fresh ? FRESH : POOL) / 8; ++b) batches.push_back(batch(b));
    const std::size_t mask = batches.size() - 1;
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ask8(batches[i++ & mask]));
    state.counters["ns_per_lane"] = benchmark::Counter(static_cast<double>(state.iterations()) * 8.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A scan of every point (8 lanes a step, stopping at the first hit) for fresh queries: what a
// query costs when nothing narrows the search.
void BM_Scan(benchmark::State &state, Kind kind, std::size_t n) {
    const Cloud &c = points_of(kind, n);
    const Query *qs = queries(anywhere).data();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(brute(c, qs[i++ & (FRESH - 1)]));
}

// ---- sphere sets ------------------------------------------------------------------------------

brisel::SpheresSoA sphere_set(std::size_t n) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 100.0f), ur(0.1f, 1.0f);
    brisel::SpheresSoA s;
    for (std::size_t i = 0; i < n; ++i) s.push(u(rng), u(rng), u(rng), ur(rng));
    return s;
}

// Queries far from every sphere: the whole set is scanned. Second argument 1: baseline kernel.
void BM_SoaAnyCollides(benchmark::State &state) {
    const auto s = sphere_set(static_cast<std::size_t>(state.range(0)));
    const brisel::Isa isa = state.range(1) ? brisel::Isa::baseline : brisel::best_isa();
    float x = -50.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(s.any_collides_sphere_f32x8(x, 0.0f, 0.0f, 1.0f, isa));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SoaScalarScan(benchmark::State &state) {
    const auto s = sphere_set(static_cast<std::size_t>(state.range(0)));
    float x = -50.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        bool hit = false;
        for (std::size_t i = 0; i < s.len(); ++i) {
            const float dx = x - s.x()[i], dy = 0.0f - s.y()[i], dz = 0.0f - s.z()[i];
            const float r = 1.0f + s.r()[i];
            if (r * r >= (dx * dx + dy * dy) + dz * dz) {
                hit = true;
                break;
            }
        }
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SoaAnyCollides)->ArgsProduct({benchmark::CreateRange(16, 65536, 4), {0, 1}});
BENCHMARK(BM_SoaScalarScan)->RangeMultiplier(4)->Range(16, 65536);

int main(int argc, char **argv) {
    // Cloud by cloud: its build, then every query row on it, so that one cloud is held at a time.
    for (const Kind kind : {room, volume})
        for (const std::size_t n : {10'000u, 100'000u, 1'000'000u}) {
            const std::string cloud = std::string(KIND_NAMES[kind]) + "/" + std::to_string(n);
            benchmark::RegisterBenchmark(("build/" + cloud).c_str(), BM_Build, kind, n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            for (const Mode mode : {anywhere, near_surface})
                for (const bool fresh : {true, false}) {
                    const std::string tail = cloud + "/" + MODE_NAMES[mode] + (fresh ? "/fresh" : "/pool");
                    benchmark::RegisterBenchmark(("collides/" + tail).c_str(), BM_Collides, kind, n, mode, fresh);
                    benchmark::RegisterBenchmark(("collides_simd/" + tail).c_str(), BM_CollidesSimd, kind, n, mode,
                                                 fresh);
                }
            benchmark::RegisterBenchmark(("scan/" + cloud).c_str(), BM_Scan, kind, n);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

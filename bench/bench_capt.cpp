// The point tree side by side with brute-force scans of the same points, and the sphere set's
// 8-wide test side by side with a scalar scan. Peak memory of construction is measured by counting
// every allocation of this process.
//
// Every query row is the mean time of one call over a loop of 4096 prepared queries (8-lane rows:
// 512 batches), all warm: the tree of 1,000 points fits the first-level cache, 10,000 the second,
// 100,000 only the last. The rows differ in where the queries fall (see Mode); the rows marked
// `baseline` run the SSE2 kernels on a processor that has wider ones, for the ratio. Before it is
// timed, a row checks every answer of its loop against a brute-force scan of the points, so that
// a faster kernel cannot be a wrong one.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "brisel/capt.hpp"
#include "brisel/soa.hpp"

// ---- allocation counting ----------------------------------------------------------------------

namespace {
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

void count_alloc(void* p) {
    if (!p) return;
    const long long now = g_current.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
void count_free(void* p) {
    if (p) g_current.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
void* alloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    count_alloc(p);
    return p;
}
void* alloc_aligned(std::size_t n, std::align_val_t a) {
    const std::size_t al = static_cast<std::size_t>(a);
    void* p = std::aligned_alloc(al, (n + al - 1) / al * al);
    if (!p) throw std::bad_alloc();
    count_alloc(p);
    return p;
}
void release(void* p) {
    count_free(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return alloc(n); }
void* operator new[](std::size_t n) { return alloc(n); }
void* operator new(std::size_t n, std::align_val_t a) { return alloc_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return alloc_aligned(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

// ---- fixtures ---------------------------------------------------------------------------------

namespace {

using brisel::Capt;
using brisel::Point3;

// Uniform points at unit mean spacing (a cube of side cbrt(n)), so the leaves afford about the same
// number of points whatever n is. Two radius regimes (the second benchmark argument): effective
// radii near the spacing, [0.25, 1], where every leaf affords its neighbourhood, and radii of a few
// spacings, [2, 4], where interior cells are smaller than r_min and a leaf affords its own point.
struct Regime {
    float r_min, r_max;
};
constexpr Regime REGIMES[] = {{0.25f, 1.0f}, {2.0f, 4.0f}};

struct Cloud {
    std::vector<Point3> points;
    std::vector<float> xs, ys, zs;  // the same points as lanes, for the brute-force scans
    float side;
};

const Cloud& cloud(std::size_t n) {
    static std::vector<std::pair<std::size_t, Cloud>> cache;
    for (auto& [k, c] : cache)
        if (k == n) return c;
    Cloud c;
    c.side = std::cbrt(static_cast<float>(n));
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(0.0f, c.side);
    for (std::size_t i = 0; i < n; ++i) {
        const Point3 p{u(rng), u(rng), u(rng)};
        c.points.push_back(p);
        c.xs.push_back(p[0]);
        c.ys.push_back(p[1]);
        c.zs.push_back(p[2]);
    }
    cache.emplace_back(n, std::move(c));
    return cache.back().second;
}

const Capt& tree(std::size_t n, std::size_t regime) {
    static std::vector<std::pair<std::size_t, Capt>> cache;
    const std::size_t key = n * 4 + regime;
    for (auto& [k, t] : cache)
        if (k == key) return t;
    const Regime g = REGIMES[regime];
    cache.emplace_back(key, *Capt::try_with_point_radius(cloud(n).points, g.r_min, g.r_max, 0.0f));
    return cache.back().second;
}

struct Query {
    Point3 c;
    float r;
};

// Where the queries fall. Radii are uniform over the regime's range in every mode.
enum Mode : int {
    uniform,     // centres uniform over the cloud's cube: a fresh path and leaf every time
    anchored,    // runs of eight within one spacing of a common anchor (the spheres of one robot
                 // link); the anchors uniform
    trajectory,  // the anchor walks in steps of a quarter spacing (a robot moving through the
                 // cloud); each centre within one spacing of it: consecutive queries share paths
    free_space,  // like uniform, over the cube grown by r_max, kept only when no point is within
                 // reach: the collision-free checks that dominate motion planning
};

bool brute_wide(const Cloud& c, const Point3& q, float r);

std::vector<Query> queries(const Cloud& c, std::size_t count, std::size_t regime, Mode mode) {
    std::mt19937 rng(7);
    const Regime g = REGIMES[regime];
    std::uniform_real_distribution<float> u(0.0f, c.side), ur(g.r_min, g.r_max), near(-1.0f, 1.0f),
        step(-0.25f, 0.25f), wide(-g.r_max, c.side + g.r_max);
    std::vector<Query> q;
    Point3 anchor{u(rng), u(rng), u(rng)};
    while (q.size() < count) {
        const std::size_t i = q.size();
        if (mode == anchored && i % 8 == 0) anchor = {u(rng), u(rng), u(rng)};
        if (mode == trajectory)
            for (float& a : anchor) a = std::clamp(a + step(rng), 0.0f, c.side);
        switch (mode) {
            case uniform: q.push_back({{u(rng), u(rng), u(rng)}, ur(rng)}); break;
            case anchored:
            case trajectory:
                q.push_back({{anchor[0] + near(rng), anchor[1] + near(rng), anchor[2] + near(rng)},
                             ur(rng)});
                break;
            case free_space: {
                const Query x{{wide(rng), wide(rng), wide(rng)}, ur(rng)};
                if (!brute_wide(c, x.c, x.r)) q.push_back(x);
                break;
            }
        }
    }
    return q;
}

bool brute_scalar(const Cloud& c, const Point3& q, float r) {
    const float R2 = r * r;
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
        const float dx = c.xs[i] - q[0], dy = c.ys[i] - q[1], dz = c.zs[i] - q[2];
        if (R2 >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

bool brute_wide(const Cloud& c, const Point3& q, float r) {
    const float R2 = r * r;
    const std::size_t n = c.xs.size(), blocks = n / 8 * 8;
    for (std::size_t o = 0; o < blocks; o += 8) {
        int hit = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const float dx = c.xs[o + j] - q[0], dy = c.ys[o + j] - q[1], dz = c.zs[o + j] - q[2];
            hit |= static_cast<int>(R2 >= (dx * dx + dy * dy) + dz * dz);
        }
        if (hit) return true;
    }
    for (std::size_t i = blocks; i < n; ++i) {
        const float dx = c.xs[i] - q[0], dy = c.ys[i] - q[1], dz = c.zs[i] - q[2];
        if (R2 >= (dx * dx + dy * dy) + dz * dz) return true;
    }
    return false;
}

constexpr std::size_t QUERIES = 4096;

// A row's queries and their answers by brute force, made once per points, regime and mode. Every
// radius lies in the regime's range and every centre is finite, where the tree is exact.
struct Workload {
    std::vector<Query> queries;
    std::vector<char> answers;
    double hit_rate;
};

const Workload& workload(std::size_t n, std::size_t regime, Mode mode) {
    static std::vector<std::pair<std::size_t, Workload>> cache;
    const std::size_t key = (n * 4 + regime) * 4 + static_cast<std::size_t>(mode);
    for (auto& [k, w] : cache)
        if (k == key) return w;
    const Cloud& c = cloud(n);
    Workload w{queries(c, QUERIES, regime, mode), {}, 0.0};
    std::size_t hits = 0;
    for (const Query& q : w.queries) {
        w.answers.push_back(brute_wide(c, q.c, q.r));
        hits += w.answers.back() != 0;
    }
    w.hit_rate = static_cast<double>(hits) / static_cast<double>(QUERIES);
    cache.emplace_back(key, std::move(w));
    return cache.back().second;
}

// Arguments: points, regime, Mode, and 1 to run the baseline kernels.
void BM_CaptCollides(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::size_t regime = static_cast<std::size_t>(state.range(1));
    const Capt& t = tree(n, regime);
    const Workload& w = workload(n, regime, static_cast<Mode>(state.range(2)));
    const auto& qs = w.queries;
    // The best kernels through the tree's own choice (what callers get); the baseline ones by name.
    const bool baseline = state.range(3) != 0;
    const auto ask = [&](const Query& q) {
        return baseline ? t.collides(q.c, q.r, brisel::Isa::baseline) : t.collides(q.c, q.r);
    };
    for (std::size_t i = 0; i < QUERIES; ++i)
        if (ask(qs[i]) != (w.answers[i] != 0)) return state.SkipWithError("answer differs from brute force");
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ask(qs[i++ & (QUERIES - 1)]));
    state.counters["hit_rate"] = w.hit_rate;
}

// Arguments as BM_CaptCollides; the lanes of a batch are eight consecutive queries of the mode.
void BM_CaptCollidesSimd(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::size_t regime = static_cast<std::size_t>(state.range(1));
    const Capt& t = tree(n, regime);
    const Workload& w = workload(n, regime, static_cast<Mode>(state.range(2)));
    const bool baseline = state.range(3) != 0;
    std::vector<std::array<std::array<float, 8>, 4>> batches(QUERIES / 8);
    std::vector<bool> answers(batches.size());
    for (std::size_t b = 0; b < batches.size(); ++b)
        for (std::size_t l = 0; l < 8; ++l) {
            const Query& q = w.queries[8 * b + l];
            batches[b][0][l] = q.c[0], batches[b][1][l] = q.c[1], batches[b][2][l] = q.c[2];
            batches[b][3][l] = q.r;
            answers[b] = answers[b] || w.answers[8 * b + l] != 0;
        }
    const auto ask = [&](const std::array<std::array<float, 8>, 4>& b) {
        return baseline ? t.collides_simd(b[0], b[1], b[2], b[3], brisel::Isa::baseline)
                        : t.collides_simd(b[0], b[1], b[2], b[3]);
    };
    for (std::size_t b = 0; b < batches.size(); ++b)
        if (ask(batches[b]) != answers[b]) return state.SkipWithError("answer differs from brute force");
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ask(batches[i++ & (batches.size() - 1)]));
    state.counters["ns_per_lane"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 8.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: points, regime; uniform queries, every point scanned by Scan.
template <bool (*Scan)(const Cloud&, const Point3&, float)>
void BM_Brute(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const Cloud& c = cloud(n);
    const auto qs = queries(c, QUERIES, static_cast<std::size_t>(state.range(1)), uniform);
    std::size_t i = 0;
    for (auto _ : state) {
        const Query& q = qs[i++ & (QUERIES - 1)];
        benchmark::DoNotOptimize(Scan(c, q.c, q.r));
    }
}

void BM_CaptBuild(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const Cloud& c = cloud(n);
    const Regime g = REGIMES[state.range(1)];
    long long peak = 0;
    std::size_t afforded = 0;
    for (auto _ : state) {
        const long long before = g_current.load();
        g_peak.store(before);
        auto t = Capt::try_with_point_radius(c.points, g.r_min, g.r_max, 0.0f);
        peak = g_peak.load() - before;
        afforded = t->afforded(0).size();
        benchmark::DoNotOptimize(t);
    }
    const double stored = static_cast<double>(afforded) * 3 * sizeof(float);
    state.counters["afforded_per_point"] = static_cast<double>(afforded) / static_cast<double>(n);
    state.counters["afforded_MB"] = stored / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_over_afforded"] = static_cast<double>(peak) / stored;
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
void BM_SoaAnyCollides(benchmark::State& state) {
    const auto s = sphere_set(static_cast<std::size_t>(state.range(0)));
    const brisel::Isa isa = state.range(1) ? brisel::Isa::baseline : brisel::best_isa();
    float x = -50.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(s.any_collides_sphere_f32x8(x, 0.0f, 0.0f, 1.0f, isa));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SoaScalarScan(benchmark::State& state) {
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

BENCHMARK(BM_CaptCollides)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}, {uniform, anchored, trajectory, free_space}, {0}})
    ->ArgsProduct({{10000}, {0, 1}, {uniform, anchored, trajectory, free_space}, {1}})
    ->ArgNames({"points", "regime", "mode", "baseline"});
BENCHMARK(BM_CaptCollidesSimd)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}, {uniform, anchored, free_space}, {0}})
    ->ArgsProduct({{10000}, {0, 1}, {uniform, anchored, free_space}, {1}})
    ->ArgNames({"points", "regime", "mode", "baseline"});
BENCHMARK(BM_Brute<brute_scalar>)->Name("BM_BruteScalar")->ArgsProduct({{1000, 10000, 100000}, {0, 1}});
BENCHMARK(BM_Brute<brute_wide>)->Name("BM_BruteWide")->ArgsProduct({{1000, 10000, 100000}, {0, 1}});
BENCHMARK(BM_CaptBuild)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SoaAnyCollides)->ArgsProduct({benchmark::CreateRange(16, 65536, 4), {0, 1}});
BENCHMARK(BM_SoaScalarScan)->RangeMultiplier(4)->Range(16, 65536);

BENCHMARK_MAIN();

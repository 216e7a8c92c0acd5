// The pickle machine on the math classes' states: the direct writer, the reader's fast path for
// that exact layout, and the general machine on the same stream (PROTO 2 instead of 3 sends it
// there), side by side in one run. Also one record state written and read through the framework.
#include <benchmark/benchmark.h>

#include <pickle/pickle.hpp>

namespace {

const double vec3[] = {1.0, 2.0, 3.0};

void BM_WriteVec3State(benchmark::State &state) {
    std::uint8_t buffer[32];
    for (auto _ : state) {
        pickle::write_f64_tuple(vec3, buffer);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_WriteVec3State);

void BM_ReadVec3FastPath(benchmark::State &state) {
    pickle::Bytes s = pickle::write_f64_tuple(vec3);
    double out[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(pickle::read_f64_tuple(s, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ReadVec3FastPath);

void BM_ReadVec3Machine(benchmark::State &state) {
    pickle::Bytes s = pickle::write_f64_tuple(vec3);
    s[1] = 2;
    double out[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(pickle::read_f64_tuple(s, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ReadVec3Machine);

constexpr std::string_view sphere_fields[] = {"center", "radius"};
constexpr pickle::Record sphere{"Sphere", sphere_fields};

pickle::Bytes sphere_state() {
    pickle::Writer w;
    w.record([&] {
        w.field("center");
        const float c[3] = {1, 2, 3};
        w.f32_tuple(c);
        w.field("radius");
        w.f32(0.5f);
    });
    return std::move(w).finish();
}

void BM_WriteSphereState(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(sphere_state());
}
BENCHMARK(BM_WriteSphereState);

void BM_ReadSphereState(benchmark::State &state) {
    pickle::Bytes s = sphere_state();
    for (auto _ : state) {
        auto r = pickle::decode(s, [](pickle::Decoder &d, pickle::Node n) {
            float c[4] = {};
            d.record(n, sphere, [&](std::size_t f, pickle::Node v) {
                if (f == 0) d.f32s(v, std::span(c, 3), "a sequence of 3 f32 values");
                else c[3] = d.f32(v);
            });
            return c[3];
        });
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ReadSphereState);

}  // namespace

BENCHMARK_MAIN();

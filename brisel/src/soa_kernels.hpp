// The wide kernels behind the sphere sets, the point tree and the point cloud: "does any of these
// points (spheres) lie within reach of this centre?", eight slots per step.
//
// Each kernel exists twice: a baseline one in the four-lane vectors of linal/lanes.hpp and, on x86-64,
// an AVX2 one in eight-lane vectors. Both perform, lane by lane, exactly the scalar formula: the
// same roundings in the same order, no fused multiply-add (AVX2 does not imply FMA, and nothing
// here asks for it), ordered comparisons that a NaN makes false. So they answer alike bit for bit,
// and the choice between them is speed only.
//
// The AVX2 kernels carry their instruction set as a function attribute, not as a flag of the
// translation unit: nothing else gets compiled for AVX2, so no shared inline function can end up
// in the program in an AVX2 build. Only a caller that has checked `isa_supported(Isa::avx2)` may
// reach them.
#pragma once

#include <cstddef>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <brisel/soa.hpp>
#include <linal/lanes.hpp>

namespace brisel {
namespace lanes = linal::lanes;
}

namespace brisel::kernels {

using lanes::F4;
using lanes::load;
using lanes::M4;
using lanes::splat;

// Whether some point of positions begin..end of the lanes lies within sqrt(R2) of c, that is
// R2 >= (dx*dx + dy*dy) + dz*dz with d = point - c. end - begin is a multiple of eight.
inline bool any_point_within(const float *xs, const float *ys, const float *zs, std::size_t begin, std::size_t end,
                             float cx, float cy, float cz, float R2) {
    const F4 vx = splat(cx), vy = splat(cy), vz = splat(cz), vr = splat(R2);
    for (std::size_t o = begin; o < end; o += 8) {
        const F4 ax = load(xs + o) - vx, ay = load(ys + o) - vy, az = load(zs + o) - vz;
        const F4 bx = load(xs + o + 4) - vx, by = load(ys + o + 4) - vy, bz = load(zs + o + 4) - vz;
        const M4 hit = (vr >= (ax * ax + ay * ay) + az * az) | (vr >= (bx * bx + by * by) + bz * bz);
        if (lanes::any(hit)) return true;
    }
    return false;
}

// Whether the sphere (c, cr) reaches some sphere of slots begin..end: s*s >= (dx*dx + dy*dy) +
// dz*dz with d = c - centre and s = cr + radius. end - begin is a multiple of eight.
inline bool any_sphere_within(const float *xs, const float *ys, const float *zs, const float *rs, std::size_t begin,
                              std::size_t end, float cx, float cy, float cz, float cr) {
    const F4 vx = splat(cx), vy = splat(cy), vz = splat(cz), vr = splat(cr);
    for (std::size_t o = begin; o < end; o += 8) {
        const F4 ax = vx - load(xs + o), ay = vy - load(ys + o), az = vz - load(zs + o);
        const F4 bx = vx - load(xs + o + 4), by = vy - load(ys + o + 4), bz = vz - load(zs + o + 4);
        const F4 sa = vr + load(rs + o), sb = vr + load(rs + o + 4);
        const M4 hit = (sa * sa >= (ax * ax + ay * ay) + az * az) | (sb * sb >= (bx * bx + by * by) + bz * bz);
        if (lanes::any(hit)) return true;
    }
    return false;
}

#if defined(__x86_64__)

[[gnu::target("avx2")]] inline bool any_point_within_avx2(const float *xs, const float *ys, const float *zs,
                                                          std::size_t begin, std::size_t end, float cx, float cy,
                                                          float cz, float R2) {
    const __m256 vx = _mm256_set1_ps(cx), vy = _mm256_set1_ps(cy), vz = _mm256_set1_ps(cz);
    const __m256 vr = _mm256_set1_ps(R2);
    for (std::size_t o = begin; o < end; o += 8) {
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(xs + o), vx);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(ys + o), vy);
        const __m256 dz = _mm256_sub_ps(_mm256_loadu_ps(zs + o), vz);
        const __m256 d2 =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
        if (_mm256_movemask_ps(_mm256_cmp_ps(vr, d2, _CMP_GE_OQ)) != 0) return true;
    }
    return false;
}

[[gnu::target("avx2")]] inline bool any_sphere_within_avx2(const float *xs, const float *ys, const float *zs,
                                                           const float *rs, std::size_t begin, std::size_t end,
                                                           float cx, float cy, float cz, float cr) {
    const __m256 vx = _mm256_set1_ps(cx), vy = _mm256_set1_ps(cy), vz = _mm256_set1_ps(cz);
    const __m256 vr = _mm256_set1_ps(cr);
    for (std::size_t o = begin; o < end; o += 8) {
        const __m256 dx = _mm256_sub_ps(vx, _mm256_loadu_ps(xs + o));
        const __m256 dy = _mm256_sub_ps(vy, _mm256_loadu_ps(ys + o));
        const __m256 dz = _mm256_sub_ps(vz, _mm256_loadu_ps(zs + o));
        const __m256 d2 =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
        const __m256 s = _mm256_add_ps(vr, _mm256_loadu_ps(rs + o));
        if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(s, s), d2, _CMP_GE_OQ)) != 0) return true;
    }
    return false;
}

#endif

// The point scan on the kernel of instruction set I, for a caller built for I, into which it is
// inlined.
template <Isa I>
[[gnu::always_inline]] inline bool any_point_within(const float *xs, const float *ys, const float *zs,
                                                    std::size_t begin, std::size_t end, float cx, float cy, float cz,
                                                    float R2) {
#if defined(__x86_64__)
    if constexpr (I == Isa::avx2) return any_point_within_avx2(xs, ys, zs, begin, end, cx, cy, cz, R2);
#endif
    return any_point_within(xs, ys, zs, begin, end, cx, cy, cz, R2);
}

// Of the two forms of a kernel's state, the one built for instruction set I. Off x86-64, where
// no query is built for AVX2, a file names its baseline form for both.
template <Isa I, class Baseline, class Avx2>
using ForIsa = std::conditional_t<I == Isa::avx2, Avx2, Baseline>;

// A query built once per instruction set and chosen when its structure is made: Body::run<I> is
// the query on the kernels of I, inlined whole into one function per set (the AVX2 one compiled
// for AVX2), so that a query is one indirect call and makes no instruction-set test.
template <class Body, class Fn>
struct IsaChoice;

template <class Body, class R, class... A>
struct IsaChoice<Body, R (*)(A...)> {
    static R baseline(A... a) { return Body::template run<Isa::baseline>(a...); }
#if defined(__x86_64__)
    [[gnu::target("avx2")]] static R avx2(A... a) { return Body::template run<Isa::avx2>(a...); }
#endif

    // The query on the kernels of `isa`, or the baseline ones where `isa` cannot run here.
    static R (*of(Isa isa))(A...) {
#if defined(__x86_64__)
        if (runnable_isa(isa) == Isa::avx2) return &avx2;
#else
        (void)isa;
#endif
        return &baseline;
    }
};

// The sphere scan on the kernels built for `isa`, which the caller has checked can run here.
inline bool any_sphere_within(Isa isa, const float *xs, const float *ys, const float *zs, const float *rs,
                              std::size_t begin, std::size_t end, float cx, float cy, float cz, float cr) {
#if defined(__x86_64__)
    if (isa == Isa::avx2) return any_sphere_within_avx2(xs, ys, zs, rs, begin, end, cx, cy, cz, cr);
#else
    (void)isa;
#endif
    return any_sphere_within(xs, ys, zs, rs, begin, end, cx, cy, cz, cr);
}

}  // namespace brisel::kernels

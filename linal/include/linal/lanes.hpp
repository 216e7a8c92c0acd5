// Four single-precision lanes side by side: the vocabulary of the single-precision libraries' wide
// arithmetic. brisel's 8-wide scans (sphere sets, the point tree's leaves, the point-cloud scans,
// the scene queries' block tests) take eight slots as two groups of four; wendle's Bezier
// evaluations take a point's x, y, z as three of the four. Each lane computes exactly what the
// scalar formula computes (IEEE single-precision operations, no fused multiply-add, comparisons
// false on NaN).
//
// The vectors are GCC vector extensions: SSE2 on x86-64, the target's own elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

namespace linal::lanes {

using F4 = float __attribute__((vector_size(16)));
using M4 = std::int32_t __attribute__((vector_size(16)));  // a lane is all ones (true) or zero

inline F4 load(const float *p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline F4 splat(float x) { return F4{x, x, x, x}; }
inline M4 bits(F4 v) { return __builtin_bit_cast(M4, v); }
inline F4 floats(M4 m) { return __builtin_bit_cast(F4, m); }

// The sign bit cleared, as std::fabs.
inline F4 abs(F4 v) { return floats(bits(v) & 0x7fffffff); }
// m ? a : b, lane by lane.
inline F4 select(M4 m, F4 a, F4 b) { return floats((m & bits(a)) | (~m & bits(b))); }
// max(v, 0) as the selection "0 if v < 0 else v": a NaN lane stays NaN.
inline F4 positive_part(F4 v) { return select(v < 0.0f, splat(0.0f), v); }
// Below lo becomes lo, then above hi becomes hi: a NaN lane stays NaN.
inline F4 clamp(F4 v, float lo, float hi) {
    v = select(v < lo, splat(lo), v);
    return select(v > hi, splat(hi), v);
}
// The square root, correctly rounded as std::sqrt: a negative lane is NaN.
inline F4 sqrt(F4 v) {
#if defined(__x86_64__)
    return __builtin_ia32_sqrtps(v);
#else
    return F4{__builtin_sqrtf(v[0]), __builtin_sqrtf(v[1]), __builtin_sqrtf(v[2]), __builtin_sqrtf(v[3])};
#endif
}
// The lanes' truth as bits 0 to 3.
inline unsigned mask(M4 m) {
#if defined(__x86_64__)
    // movmskps by its builtin: the intrinsics header is large, and every Bezier user reads this one.
    return static_cast<unsigned>(__builtin_ia32_movmskps(floats(m)));
#else
    return static_cast<unsigned>((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
}
// Whether any lane is true.
inline bool any(M4 m) { return mask(m) != 0; }

// Two double-precision lanes, for the measures that decide in double what single precision left open.
using D2 = double __attribute__((vector_size(16)));
// Two single-precision values widened exactly into the two lanes.
inline D2 widen2(float a, float b) { return D2{static_cast<double>(a), static_cast<double>(b)}; }
// The square root of each lane, correctly rounded as std::sqrt, both at once.
inline D2 sqrt(D2 v) {
#if defined(__x86_64__)
    return __builtin_ia32_sqrtpd(v);
#else
    return D2{__builtin_sqrt(v[0]), __builtin_sqrt(v[1])};
#endif
}

// Three coordinate lanes.
struct V4 {
    F4 x, y, z;
};
inline V4 load3(const float *x, const float *y, const float *z) { return {load(x), load(y), load(z)}; }
inline V4 operator-(const V4 &a, const V4 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// (x*x' + y*y') + z*z', as every dot product of the library.
inline F4 dot(const V4 &a, const V4 &b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline V4 splat3(float x, float y, float z) { return {splat(x), splat(y), splat(z)}; }

}  // namespace linal::lanes

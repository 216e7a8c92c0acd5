// The squared-distance helpers the exact pair tests build on: segment against segment, a clamped
// line piece against a segment, and a point against a solid box. Each returns the squared distance
// only.
#pragma once

#include <cmath>

#include <brisel/collide/common.hpp>
#include <brisel/cuboid.hpp>
#include <linal/narrow.hpp>

namespace brisel {

// The closest-point parameter s = (b f - c e) / (a e - b^2) of the construction below, clamped to
// [t_min, t_max] (to the clamp of 0 for a denominator at or below EPSILON), worked out in double:
// for a numerator or denominator whose products overflow single precision (products of squared
// lengths, from lengths of about 2^32 on). As an infinity or a NaN (an infinity less an infinity)
// they put s at 0, read the pieces as parallel or make the distance NaN, and lose the contact of
// two long pieces that cross away from their starts. Dot products that are not all finite keep the
// `written` parameter. Inline, and calling nothing: a call, even one never made, would have the
// construction keep its values in memory around it.
inline float crossing_parameter_measured(float a, float b, float c, float e, float f, float t_min, float t_max,
                                         float written) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(e) || !std::isfinite(f))
        return written;
    const double bd = static_cast<double>(b), ed = static_cast<double>(e);
    const double denom = double(a) * ed - bd * bd;
    const double s = std::fabs(denom) > double(EPSILON) ? (bd * double(f) - double(c) * ed) / denom : 0.0;
    return collide::clamp_nan_through(linal::narrow_f32(s), t_min, t_max);
}

// Squared distance between the piece p + s*u, s in [t_min, t_max], and the segment q + t*v, t in
// [0, 1], by the clamped closest-point construction. Callers pass t_min <= t_max, neither NaN.
//
// Both clamps are two explicit comparisons that let NaN through (rather than a number-preferring
// min/max that would turn a NaN parameter into a range bound): a NaN parameter, which only NaN or
// infinite input produces, then yields a NaN distance, which no `<=` test accepts. Where the
// parameter's products overflow, it is measured in double.
inline float clamped_line_segment_dist_sq(Vec3 p, Vec3 u, Vec3 q, Vec3 v, float t_min, float t_max) {
    using collide::clamp_nan_through;
    const float a = linal::dot(u, u);
    const float e = linal::dot(v, v);
    const Vec3 r = p - q;
    const float f = linal::dot(r, v);
    float s;
    float t;
    if (a <= EPSILON) {
        s = clamp_nan_through(0.0f, t_min, t_max);
        t = e <= EPSILON ? 0.0f : clamp_nan_through(f / e, 0.0f, 1.0f);
    } else {
        const float c = linal::dot(r, u);
        if (e <= EPSILON) {
            t = 0.0f;
            s = clamp_nan_through(-c / a, t_min, t_max);
        } else {
            const float b = linal::dot(u, v);
            const float denom = a * e - b * b;
            const float num = b * f - c * e;
            s = std::fabs(denom) > EPSILON ? clamp_nan_through(num / denom, t_min, t_max)
                                           : clamp_nan_through(0.0f, t_min, t_max);
            if (!(int(std::fabs(denom) < INF_F32) & int(std::fabs(num) < INF_F32))) [[unlikely]]
                s = crossing_parameter_measured(a, b, c, e, f, t_min, t_max, s);
            t = (f + b * s) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = clamp_nan_through(-c / a, t_min, t_max);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = clamp_nan_through((b - c) / a, t_min, t_max);
            }
        }
    }
    const Vec3 d = (p + u * s) - (q + v * t);
    return linal::dot(d, d);
}

// Squared distance between the segments p1 + s*d1 and p2 + t*d2, s and t in [0, 1]: the piece
// construction above with the first range fixed to [0, 1], which is the same computation.
inline float segment_segment_dist_sq(Vec3 p1, Vec3 d1, Vec3 p2, Vec3 d2) {
    return clamped_line_segment_dist_sq(p1, d1, p2, d2, 0.0f, 1.0f);
}

// Squared distance from a point to the solid box: 0 inside and on the surface. An axis-aligned box
// is measured with plain coordinate differences and its stored axes are not read.
inline float point_dist_sq(const Cuboid &box, Vec3 point) {
    const Vec3 d = point - box.center;
    float proj[3];
    if (box.axis_aligned) {
        proj[0] = d.x;
        proj[1] = d.y;
        proj[2] = d.z;
    } else {
        proj[0] = linal::dot(d, box.axes[0]);
        proj[1] = linal::dot(d, box.axes[1]);
        proj[2] = linal::dot(d, box.axes[2]);
    }
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float excess = std::fabs(proj[i]) - box.half_extents[i];
        if (excess > 0.0f) sum += excess * excess;
    }
    return sum;
}

}  // namespace brisel

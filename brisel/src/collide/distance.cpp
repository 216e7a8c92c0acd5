/*
 * Computes a crossing parameter in double precision, then narrows it to float and bounds it to the
 * given range.
 */
#include <brisel/collide/distance.hpp>

#include <cmath>

#include <linal/narrow.hpp>

namespace brisel {

float crossing_parameter_measured(float a, float b, float c, float e, float f, float t_min, float t_max) {
    const double bd = b, ed = e;
    const double denom = double(a) * ed - bd * bd;
    // A near-zero denominator falls back to a parameter of 0.
    const double s = std::fabs(denom) > double(EPSILON) ? (bd * double(f) - double(c) * ed) / denom : 0.0;
    return collide::clamp_nan_through(linal::narrow_f32(s), t_min, t_max);
}

}  // namespace brisel

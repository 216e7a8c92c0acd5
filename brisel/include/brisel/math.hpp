// The single-precision numbers every record of the collision library is made of. What moves a
// record (rotations, matrices, affine transforms) is transforms.hpp, for the records that need it.
#pragma once

#include <array>
#include <cmath>
#include <limits>

#include <linal/vec.hpp>

namespace brisel {

using linal::EPSILON;
using linal::Vec3;

// A point in a polygon's own plane frame: [x, y].
using Point2 = std::array<float, 2>;

// The nearest float not below v: how a bound worked out in double goes back to single precision
// without losing what it must hold. NaN stays NaN.
inline float round_up(double v) {
    const float f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

}  // namespace brisel

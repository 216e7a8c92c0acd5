// The single-precision numbers every record of the collision library is made of.
#pragma once

#include <array>

#include <linal/vec.hpp>

namespace brisel {

using linal::Vec3;

// A point in a polygon's own plane frame: [x, y].
using Point2 = std::array<float, 2>;

// A squared length at or below this counts as zero (2^-23, the single-precision epsilon).
inline constexpr float EPSILON = 1.1920929e-7f;

}  // namespace brisel

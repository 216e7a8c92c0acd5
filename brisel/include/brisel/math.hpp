// The single-precision numbers every record of the collision library is made of. What moves a
// record (rotations, matrices, affine transforms) is transforms.hpp, for the records that need it.
#pragma once

#include <array>

#include <linal/vec.hpp>

namespace brisel {

using linal::EPSILON;
using linal::Vec3;

// A point in a polygon's own plane frame: [x, y].
using Point2 = std::array<float, 2>;

}  // namespace brisel

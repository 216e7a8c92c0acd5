// The single-precision numbers every record of the collision library is made of.
#pragma once

#include <array>

#include <linal/affine3.hpp>
#include <linal/mat3.hpp>
#include <linal/quat.hpp>
#include <linal/vec.hpp>

namespace brisel {

using linal::Affine3;
using linal::EPSILON;
using linal::Mat3;
using linal::Quat;
using linal::Vec3;

// Rotates v about the origin by q, unnormalised: v*(w^2 - |u|^2) + u*(2 u.v) + (u x v)*(2w), so a
// quaternion of length L also scales by L^2. Every rotate_quat of the records goes through here.
inline Vec3 rotate_vec(const Quat &q, Vec3 v) { return linal::mul_vec3(q, v); }

// A point in a polygon's own plane frame: [x, y].
using Point2 = std::array<float, 2>;

}  // namespace brisel

// The single-precision rotations and affine transforms that move the records.
#pragma once

#include <brisel/math.hpp>
#include <linal/affine3.hpp>
#include <linal/mat3.hpp>
#include <linal/quat.hpp>

namespace brisel {

using linal::Affine3;
using linal::Mat3;
using linal::Quat;

// Rotates v about the origin by q, unnormalised: v*(w^2 - |u|^2) + u*(2 u.v) + (u x v)*(2w), so a
// quaternion of length L also scales by L^2. Every rotate_quat of the records goes through here.
inline Vec3 rotate_vec(const Quat &q, Vec3 v) { return linal::mul_vec3(q, v); }

}  // namespace brisel

// Half-space against half-space.
#pragma once

#include <brisel/plane.hpp>

namespace brisel {

// Two half-spaces always share points unless their normals are opposed and they leave a gap.
// The limit -0.999999 rounds to the single-precision -0.99999899.
inline bool plane_plane_collides(const Plane &a, const Plane &b) {
    return !(linal::dot(a.normal, b.normal) <= -0.999999f && a.d + b.d < 0.0f);
}

}  // namespace brisel

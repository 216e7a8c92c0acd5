// Pair tests of the half-space against half-spaces and point clouds.
#pragma once

#include <brisel/collide/common.hpp>
#include <brisel/plane.hpp>

namespace brisel {

// Two half-spaces always share points unless their normals are opposed and they leave a gap.
// The limit -0.999999 rounds to the single-precision -0.99999899.
template <Form F>
inline bool plane_plane_collides(const Plane &a, const Plane &b) {
    return !(linal::dot(a.normal, b.normal) <= -0.999999f && a.d + b.d < 0.0f);
}

// A scan of the points (both forms): some point p has n . p <= d + point_radius, the half-space
// mapped into the cloud's frame.
template <Form F>
bool plane_pointcloud_collides(const Plane &plane, const Pointcloud &cloud);

}  // namespace brisel

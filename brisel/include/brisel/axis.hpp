// The derived fields shared by the two axis shapes (Capsule, Cylinder).
#pragma once

#include <brisel/math.hpp>

namespace brisel {

// Reciprocal of the squared axis length, or 0 for a degenerate axis (also for a NaN length), so
// readers turn a dot product with the axis into its parameter without dividing.
inline float axis_rdv(Vec3 dir) {
    const float l = (dir.x * dir.x + dir.y * dir.y) + dir.z * dir.z;
    return l > EPSILON ? 1.0f / l : 0.0f;
}

// Exact comparisons: -0 counts as 0, NaN does not.
inline bool axis_z_aligned(Vec3 dir) { return dir.x == 0.0f && dir.y == 0.0f; }

// A Capsule or Cylinder record from its first end point, axis and radius, with the derived fields.
template <class Axial>
Axial axial_record(Vec3 p1, Vec3 dir, float radius) {
    return {p1, dir, radius, axis_rdv(dir), axis_z_aligned(dir)};
}

}  // namespace brisel

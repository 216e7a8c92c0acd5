// The oriented box; also the type of every oriented and axis-aligned bounding box.
#pragma once

#include <array>
#include <cmath>

#include <brisel/math.hpp>

namespace brisel {

// The fast-path flag: the six off-diagonal components are exactly 0 (-0 counts, NaN does not).
// The diagonal is not examined.
inline bool axes_aligned(const std::array<Vec3, 3> &a) {
    return a[0].y == 0.0f && a[0].z == 0.0f && a[1].x == 0.0f && a[1].z == 0.0f && a[2].x == 0.0f &&
           a[2].y == 0.0f;
}

struct Cuboid {
    Vec3 center;
    std::array<Vec3, 3> axes;  // readers take them as orthonormal; never normalised here
    std::array<float, 3> half_extents;
    bool axis_aligned;  // derived: axes_aligned(axes), or false (always safe)

    static Cuboid from_axes(Vec3 center, const std::array<Vec3, 3> &axes, const std::array<float, 3> &half_extents) {
        return {center, axes, half_extents, axes_aligned(axes)};
    }
};

// How far the box reaches from its centre along n, in units of |n|:
// (h0*|n . a0| + h1*|n . a1|) + h2*|n . a2|.
inline float axis_reach(const Cuboid &box, Vec3 n) {
    const auto &h = box.half_extents;
    return (h[0] * std::fabs(linal::dot(n, box.axes[0])) + h[1] * std::fabs(linal::dot(n, box.axes[1]))) +
           h[2] * std::fabs(linal::dot(n, box.axes[2]));
}

// Rotates centre and axes about the origin (a box away from the origin moves); the half extents
// stay and the flag follows the new axes.
inline void rotate_quat(Cuboid &c, const Quat &q) {
    c.center = rotate_vec(q, c.center);
    for (Vec3 &a : c.axes) a = rotate_vec(q, a);
    c.axis_aligned = axes_aligned(c.axes);
}

}  // namespace brisel

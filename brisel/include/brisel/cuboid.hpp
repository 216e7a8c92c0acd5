// The oriented box; also the type of every oriented and axis-aligned bounding box.
#pragma once

#include <array>
#include <cmath>

#include <brisel/math.hpp>
#include <brisel/transforms.hpp>

namespace brisel {

// The fast-path flag: the six off-diagonal components are exactly 0 (-0 counts, NaN does not).
// The diagonal is not examined.
inline bool axes_aligned(const std::array<Vec3, 3> &a) {
    return a[0].y == 0.0f && a[0].z == 0.0f && a[1].x == 0.0f && a[1].z == 0.0f && a[2].x == 0.0f && a[2].y == 0.0f;
}

struct Cuboid {
    Vec3 center;
    std::array<Vec3, 3> axes;  // readers take them as orthonormal; never normalised here
    std::array<float, 3> half_extents;
    bool axis_aligned;  // derived: axes_aligned(axes), or false (always safe)

    static Cuboid from_axes(Vec3 center, const std::array<Vec3, 3> &axes, const std::array<float, 3> &half_extents) {
        return {center, axes, half_extents, axes_aligned(axes)};
    }
    // The world-aligned box from lo to hi; lo > hi is not checked and gives negative extents.
    static Cuboid from_aabb(Vec3 lo, Vec3 hi) {
        return {(lo + hi) * 0.5f,
                {Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}},
                {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f},
                true};
    }
};

// Whether p lies in the solid box, faces included: its offset from the centre projects onto every
// axis within that axis's half extent (the axes are read even when the box is flagged aligned).
inline bool contains_point(const Cuboid &box, Vec3 p) {
    const Vec3 d = p - box.center;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(linal::dot(d, box.axes[k])) > box.half_extents[k]) return false;
    return true;
}

// The eight corners, the first axis changing slowest: corner k takes +h_i along axis i when bit
// 2 - i of k is set, -h_i otherwise; (-, -, -) first, (+, +, +) last.
inline std::array<Vec3, 8> corners(const Cuboid &box) {
    std::array<Vec3, 8> out;
    const auto &h = box.half_extents;
    for (int k = 0; k < 8; ++k) {
        const float s0 = k & 4 ? h[0] : -h[0];
        const float s1 = k & 2 ? h[1] : -h[1];
        const float s2 = k & 1 ? h[2] : -h[2];
        out[k] = box.center + ((box.axes[0] * s0 + box.axes[1] * s1) + box.axes[2] * s2);
    }
    return out;
}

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

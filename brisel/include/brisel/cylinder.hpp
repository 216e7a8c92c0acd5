// The solid cylinder with flat caps whose axis runs from p1 to p1 + dir. Same layout and derived
// fields as Capsule; only the solid differs.
#pragma once

#include <cmath>

#include <brisel/axis.hpp>

namespace brisel {

struct Cylinder {
    Vec3 p1;
    Vec3 dir;
    float radius;
    float rdv;
    bool z_aligned;

    static Cylinder from_points(Vec3 p1, Vec3 p2, float radius) { return axial_record<Cylinder>(p1, p2 - p1, radius); }
    static Cylinder from_dir(Vec3 p1, Vec3 dir, float radius) { return axial_record<Cylinder>(p1, dir, radius); }
};

// Squared distance from p to the solid cylinder, 0 inside: the distance beyond the caps along the
// axis and the distance beyond the wall, combined (the wall's part only outside the radius).
inline float point_dist_sq(const Cylinder &c, Vec3 p) {
    const Vec3 d = p - c.p1;
    const float t = c.rdv * linal::dot(d, c.dir);
    const Vec3 r = d - c.dir * t;
    const float radial2 = linal::dot(r, r);
    float clamped = t;
    if (clamped < 0.0f) clamped = 0.0f;
    if (clamped > 1.0f) clamped = 1.0f;
    const float excess = t - clamped;
    const float axial2 = linal::dot(c.dir, c.dir) * (excess * excess);
    if (radial2 <= c.radius * c.radius) return axial2;
    const float out = std::sqrt(radial2) - c.radius;
    return axial2 + out * out;
}

}  // namespace brisel

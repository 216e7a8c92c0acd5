// The segment from p1 to p1 + dir swept by a ball of `radius`.
#pragma once

#include <brisel/axis.hpp>

namespace brisel {

struct Capsule {
    Vec3 p1;
    Vec3 dir;  // second end point minus first
    float radius;
    float rdv;       // derived: axis_rdv(dir)
    bool z_aligned;  // derived: axis_z_aligned(dir)

    static Capsule from_points(Vec3 p1, Vec3 p2, float radius) { return axial_record<Capsule>(p1, p2 - p1, radius); }
    static Capsule from_dir(Vec3 p1, Vec3 dir, float radius) { return axial_record<Capsule>(p1, dir, radius); }
};

// The point of the axis segment nearest to p: its parameter rdv * ((p - p1) . dir) clamped to
// [0, 1] by two comparisons, so NaN passes through; a degenerate axis (rdv 0) answers p1. A
// z-aligned axis reads only p.z.
inline Vec3 closest_point(const Capsule &c, Vec3 p) {
    if (c.z_aligned) {
        float t = ((p.z - c.p1.z) * c.dir.z) * c.rdv;
        if (t < 0.0f) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        return {c.p1.x, c.p1.y, c.p1.z + c.dir.z * t};
    }
    float t = c.rdv * linal::dot(p - c.p1, c.dir);
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return c.p1 + c.dir * t;
}

}  // namespace brisel

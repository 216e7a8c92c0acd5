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

    static Capsule from_points(Vec3 p1, Vec3 p2, float radius) {
        const Vec3 dir = p2 - p1;
        return {p1, dir, radius, axis_rdv(dir), axis_z_aligned(dir)};
    }
    static Capsule from_dir(Vec3 p1, Vec3 dir, float radius) {
        return {p1, dir, radius, axis_rdv(dir), axis_z_aligned(dir)};
    }
};

}  // namespace brisel

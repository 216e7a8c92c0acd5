// The solid cylinder with flat caps whose axis runs from p1 to p1 + dir. Same layout and derived
// fields as Capsule; only the solid differs.
#pragma once

#include <brisel/axis.hpp>

namespace brisel {

struct Cylinder {
    Vec3 p1;
    Vec3 dir;
    float radius;
    float rdv;
    bool z_aligned;

    static Cylinder from_points(Vec3 p1, Vec3 p2, float radius) {
        const Vec3 dir = p2 - p1;
        return {p1, dir, radius, axis_rdv(dir), axis_z_aligned(dir)};
    }
    static Cylinder from_dir(Vec3 p1, Vec3 dir, float radius) {
        return {p1, dir, radius, axis_rdv(dir), axis_z_aligned(dir)};
    }
};

}  // namespace brisel

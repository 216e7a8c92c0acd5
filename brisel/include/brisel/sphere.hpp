// The solid ball; also the type of every bounding sphere.
#pragma once

#include <brisel/math.hpp>

namespace brisel {

struct Sphere {
    Vec3 center;
    float radius;  // 0 makes a point
};

}  // namespace brisel

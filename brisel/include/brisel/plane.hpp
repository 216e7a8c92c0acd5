// The half-space of points x with dot(normal, x) <= d.
#pragma once

#include <brisel/math.hpp>

namespace brisel {

struct Plane {
    Vec3 normal;  // outward, stored as given (not normalised)
    float d;

    // The half-space whose boundary passes through `point`, the normal kept as given.
    static Plane from_point_normal(Vec3 point, Vec3 normal) { return {normal, linal::dot(point, normal)}; }
};

}  // namespace brisel

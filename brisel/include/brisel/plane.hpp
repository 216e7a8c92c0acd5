// The half-space of points x with dot(normal, x) <= d.
#pragma once

#include <brisel/math.hpp>

namespace brisel {

struct Plane {
    Vec3 normal;  // outward, stored as given (not normalised)
    float d;
};

}  // namespace brisel

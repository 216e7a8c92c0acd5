// A bare point, the item type of a scene's point collection; every test takes it as a sphere of
// radius 0.
#pragma once

#include <brisel/math.hpp>

namespace brisel {

struct Point {
    float x, y, z;
};

inline Vec3 to_vec3(Point p) { return {p.x, p.y, p.z}; }

}  // namespace brisel

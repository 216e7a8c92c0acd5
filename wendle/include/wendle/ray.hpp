// The ray: origin + t*dir for t >= 0.
#pragma once

#include <linal/vec.hpp>

namespace wendle {

using linal::Vec3;

struct Ray {
    Vec3 origin;
    Vec3 dir;  // stored as given (not normalised)
};

}  // namespace wendle

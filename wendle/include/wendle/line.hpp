// The infinite line: origin + t*dir for every real t.
#pragma once

#include <linal/vec.hpp>

namespace wendle {

using linal::Vec3;

struct Line {
    Vec3 origin;
    Vec3 dir;  // stored as given (not normalised); its length scales t
};

}  // namespace wendle

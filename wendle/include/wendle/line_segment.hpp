// The segment: start + s*(end - start) for s in [0, 1].
#pragma once

#include <linal/vec.hpp>

namespace wendle {

using linal::Vec3;

struct LineSegment {
    Vec3 start;
    Vec3 end;
};

}  // namespace wendle

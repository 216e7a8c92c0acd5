// Vec4: the double-precision 4-vector class, the column type of Mat4. All of it is the shared
// vector class (with_w and truncate come with the family).
#include "glam_wrappers/vector.hpp"

namespace verodavi {

constinit LazyClass ClassOf<DVec4>::cls{&vector::spec<4>};

}  // namespace verodavi

// Ray: the half-line origin + t * dir, t >= 0.
#include "brisel_wrappers/line_kinds.hpp"

namespace verodavi {

namespace {

ClassSpec ray_spec() { return line_kinds::spec<wendle::Ray>(); }

}  // namespace

constinit LazyClass ClassOf<wendle::Ray>::cls{&ray_spec};

}  // namespace verodavi

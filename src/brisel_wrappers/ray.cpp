// Ray: the half-line origin + t * dir, t >= 0.
#include "brisel_wrappers/line_kinds.hpp"

namespace verodavi {

template <>
struct line_kinds::Names<wendle::Ray> {
    static constexpr FixedString name = "Ray";
    static constexpr FixedString signature = "Ray(origin=None, dir=None, *, __pickle_state__=None)";
    static constexpr const char *missing = "Ray requires origin, dir arguments";
};

namespace {

ClassSpec ray_spec() { return line_kinds::spec<wendle::Ray>(); }

}  // namespace

constinit LazyClass ClassOf<wendle::Ray>::cls{&ray_spec};

}  // namespace verodavi

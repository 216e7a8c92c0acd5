// Spline: the uniform Catmull-Rom spline through its points.
#include "wendle_wrappers/point_list.hpp"

namespace verodavi {

using wendle::spline::Spline;

template <>
struct point_list::Names<Spline> {
    static constexpr FixedString name = "Spline";
    static constexpr FixedString signature = "Spline(points=None, *, __pickle_state__=None)";
};

constinit LazyClass ClassOf<Spline>::cls{&point_list::spec<Spline>};

}  // namespace verodavi

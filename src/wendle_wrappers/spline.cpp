// Spline: the uniform Catmull-Rom spline through its points.
#include "wendle_wrappers/point_list.hpp"

namespace verodavi {

using wendle::spline::Spline;

constinit LazyClass ClassOf<Spline>::cls{&point_list::spec<Spline>};

}  // namespace verodavi

// Polyline: straight segments between consecutive points, each an equal share of the parameter.
#include "wendle_wrappers/point_list.hpp"

namespace verodavi {

using wendle::polyline::Polyline;

namespace {

ClassSpec polyline_spec() {
    ClassSpec s = point_list::spec<Polyline>();
    const MethodRow methods[] = {
        RowsOf<Polyline>::method<"segments($self)", method_of<&Polyline::segments>>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Polyline>::cls{&polyline_spec};

}  // namespace verodavi

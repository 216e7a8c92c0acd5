// Polyline: straight segments between consecutive points, each an equal share of the parameter.
#include "wendle_wrappers/point_list.hpp"

namespace verodavi {

using wendle::polyline::Polyline;

template <>
struct point_list::Names<Polyline> {
    static constexpr FixedString name = "Polyline";
    static constexpr FixedString signature = "Polyline(points=None, *, __pickle_state__=None)";
};

namespace {

ClassSpec polyline_spec() {
    ClassSpec s = point_list::spec<Polyline>();
    const MethodRow methods[] = {
        Rows<"Polyline">::method<"segments($self)", method_of<&Polyline::segments>>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Polyline>::cls{&polyline_spec};

}  // namespace verodavi

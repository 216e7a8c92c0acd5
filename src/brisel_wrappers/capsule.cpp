// Capsule: the segment from p1 to p2 swept by a ball.
#include "brisel_wrappers/axial.hpp"

namespace verodavi {

namespace {

using brisel::Capsule;
using R = RowsOf<Capsule>;

ClassSpec capsule_spec() {
    ClassSpec s = axial::spec<Capsule>();
    const MethodRow methods[] = {
        R::method<"closest_point_to($self, point)", &brisel::closest_point>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Capsule>::cls{&capsule_spec};

}  // namespace verodavi

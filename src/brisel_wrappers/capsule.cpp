// Capsule: the segment from p1 to p2 swept by a ball.
#include "brisel_wrappers/axial.hpp"

namespace verodavi {

template <>
struct axial::Names<brisel::Capsule> {
    static constexpr FixedString name = "Capsule";
    static constexpr FixedString signature = "Capsule(p1=None, p2=None, radius=0.0, *, __pickle_state__=None)";
    static constexpr const char *missing = "Capsule requires p1, p2 arguments";
};

namespace {

using brisel::Capsule;
using R = Rows<"Capsule">;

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

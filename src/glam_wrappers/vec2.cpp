// Vec2: the double-precision 2-vector class. Besides the shared vector class, the plane's own
// methods: perpendiculars, the complex product and signed angles.
#include <cmath>
#include <format>

#include "frame/number_text.hpp"
#include "glam_wrappers/vector.hpp"

namespace verodavi {

namespace {

DVec2 rotate_towards(const DVec2 &self, DVec2 rhs, double max_angle) {
    if (auto v = linal::rotate_towards(self, rhs, max_angle)) return *v;
    // The angle between the vectors is NaN, so the turn has no limits.
    const double a = std::fabs(linal::angle_to(self, rhs));
    panic(std::format("min > max, or either was NaN. min = {}, max = {}", number_text(a + -3.141592653589793),
                      number_text(a)));
}

using R = RowsOf<DVec2>;

ClassSpec vec2_spec() {
    ClassSpec s = vector::spec<2>();
    const MethodRow methods[] = {
        R::method<"perp($self)", &linal::perp<double>>(),
        R::method<"perp_dot($self, rhs)", &linal::perp_dot<double>>(),
        R::method<"rotate($self, rhs)", &linal::rotate<double>>(),
        R::method<"angle_to($self, rhs)", &linal::angle_to<double>>(),
        R::method<"rotate_towards($self, rhs, max_angle)", &rotate_towards>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DVec2>::cls{&vec2_spec};

}  // namespace verodavi

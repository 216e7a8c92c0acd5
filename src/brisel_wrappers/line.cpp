// Line: the infinite line origin + t * dir.
#include "brisel_wrappers/line_kinds.hpp"

namespace verodavi {

namespace {

using linal::Vec3;
using wendle::Line;
using R = RowsOf<Line>;

// Through a towards b: dir = b - a of the narrowed points.
Line from_points(Vec3 a, Vec3 b) { return {a, b - a}; }

ClassSpec line_spec() {
    ClassSpec s = line_kinds::spec<Line>();
    const MethodRow methods[] = {R::static_method<"from_points(a, b)", &from_points>()};
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Line>::cls{&line_spec};

}  // namespace verodavi

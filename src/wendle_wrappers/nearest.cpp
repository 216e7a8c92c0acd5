// Nearest: the answer of a curve's nearest-point query.
#include <cmath>
#include <optional>

#include "wendle_wrappers/curve.hpp"

namespace verodavi {

using linal::Vec3;
using wendle::Nearest;

namespace {
Interned name_t{"t"}, name_point{"point"}, name_dist_sq{"dist_sq"};
}

// Another answer to compare with: a Nearest's record, else any object's attributes t (a float),
// point (the 3-vector rule) and dist_sq (a float), narrowed, in that order.
template <>
struct Arg<Nearest> {
    static Nearest convert(PyObject *o) {
        if (is_exactly<Nearest>(o)) return value_of<Nearest>(o);
        const float t = attribute<float>(o, name_t);
        const Vec3 point = attribute<Vec3>(o, name_point);
        return {t, point, attribute<float>(o, name_dist_sq)};
    }
};

namespace {

using R = RowsOf<Nearest>;
constexpr auto signature = R::signature<"(t=None, point=None, dist_sq=None, *, __pickle_state__=None)">;

Nearest make(std::optional<float> t, std::optional<Vec3> point, std::optional<float> dist_sq,
             std::optional<StateBytes> state) {
    if (state) return curve::decode<Nearest>(*state);
    require<signature>(t, point, dist_sq);
    return {*t, *point, *dist_sq};
}

// The root of the widened squared distance, in double precision (a curve's own distance() takes
// it in single precision).
double distance(const Nearest &n) { return std::sqrt(static_cast<double>(n.dist_sq)); }

std::string text(const Nearest &n) {
    return text_of("Nearest(t=", n.t, ", point=", n.point, ", dist_sq=", n.dist_sq, ")");
}

ClassSpec nearest_spec() {
    ClassSpec s = value_class<Nearest>(doc<signature>());
    s.with_fields({"t", "point", "dist_sq"});
    const MethodRow methods[] = {
        R::method<"distance($self)", &distance>(),
        R::method<"abs_diff_eq($self, rhs, max_abs_diff)",
                  static_cast<bool (*)(const Nearest &, const Nearest &, float)>(&wendle::abs_diff_eq)>(),
        R::method<"__getnewargs_ex__($self)", curve::getnewargs<Nearest>>(),
    };
    const PropertyRow properties[] = {
        property<"t", &member<&Nearest::t>>(),
        property<"point", &member<&Nearest::point>>(),
        property<"dist_sq", &member<&Nearest::dist_sq>>(),
    };
    const SlotRow slots[] = {slot<Py_tp_repr, &repr_slot<Nearest, &text>>()};
    s.add(methods).add(properties).add(slots).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Nearest>::cls{&nearest_spec};

}  // namespace verodavi

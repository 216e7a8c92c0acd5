// Plane: the half-space of the points x with normal . x <= d.
#include "brisel_wrappers/shape.hpp"

namespace verodavi {

namespace {

using brisel::Plane;
using linal::Vec3;
using R = RowsOf<Plane>;

// d defaults to 0.0, so only normal must be given.
constexpr auto signature = R::signature<"(normal=None, d=0.0, *, __pickle_state__=None)">;

Plane make(std::optional<Vec3> normal, std::optional<float> d, std::optional<StateBytes> state) {
    // A pickle state wins and is decoded as stored.
    if (state) return shape::decode<Plane>(*state);
    require<signature>(normal);
    // For example, normal (0, 0, 1) with d omitted gives the half-space z <= 0.
    return {*normal, d.value_or(0.0f)};
}

// normal and d print exactly as the record stores them.
std::string text(const Plane &p) { return text_of("Plane(normal: ", p.normal, ", d: ", p.d, ")"); }

const PropertyRow properties[] = {
    property<"normal", &member<&Plane::normal>>(),
    property<"d", &member<&Plane::d>>(),
};

const MethodRow methods[] = {
    R::static_method<"from_point_normal(point, normal)", &Plane::from_point_normal>(),
};

ClassSpec plane_spec() {
    // The dataclass fields normal and d match the constructor's keywords.
    ClassSpec s = shape::spec<Plane, &text>(doc<signature>(), {"normal", "d"});
    s.add(properties).add(methods).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Plane>::cls{&plane_spec};

}  // namespace verodavi

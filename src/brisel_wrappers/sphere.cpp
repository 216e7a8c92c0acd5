// Sphere: the solid ball.
#include "brisel_wrappers/shape.hpp"

namespace verodavi {

namespace {

using brisel::Sphere;
using linal::Vec3;
using R = RowsOf<Sphere>;

// radius defaults to 0.0, so Sphere(center=c) is a ball of radius zero at c.
constexpr auto signature = R::signature<"(center=None, radius=0.0, *, __pickle_state__=None)">;

Sphere make(std::optional<Vec3> center, std::optional<float> radius, std::optional<StateBytes> state) {
    // A pickle state wins and is decoded as stored.
    if (state) return shape::decode<Sphere>(*state);
    require<signature>(center);
    // require has already rejected an absent center, so the dereference here is guarded.
    return {*center, radius.value_or(0.0f)};
}

// The repr lists both fields that the constructor takes.
std::string text(const Sphere &s) { return text_of("Sphere(center: ", s.center, ", radius: ", s.radius, ")"); }

const PropertyRow properties[] = {
    property<"center", &member<&Sphere::center>>(),
    property<"radius", &member<&Sphere::radius>>(),
};

ClassSpec sphere_spec() {
    // The dataclass fields center and radius match the constructor's keywords.
    ClassSpec s = shape::spec<Sphere, &text>(doc<signature>(), {"center", "radius"});
    s.add(properties).add(R::constructor<signature, &make>());
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Sphere>::cls{&sphere_spec};

}  // namespace verodavi

// Cylinder: the solid flat-capped cylinder whose axis runs from p1 to p2.
#include <brisel/collide/cylinder.hpp>
#include <linal/quat.hpp>

#include "brisel_wrappers/axial.hpp"

namespace verodavi {

namespace {

using brisel::Cylinder;
using linal::DMat3;
using linal::DQuat;
using linal::DVec3;
using R = RowsOf<Cylinder>;

// The centre and the rotation taking +y onto the axis (shortest arc), in double precision from the
// widened end points; a shorter axis than 1e-12 counts as +y.
std::tuple<DVec3, DMat3> center_orientation(const Cylinder &c) {
    const DVec3 p1 = linal::widen(c.p1);
    const DVec3 p2 = linal::widen(c.p1 + c.dir);
    const DVec3 a = p2 - p1;
    const double len = linal::length(a);
    const DVec3 y{0.0, 1.0, 0.0};
    const DVec3 dir = len > 1e-12 ? a / len : y;
    return {(p1 + p2) * 0.5, DMat3::from_quat(DQuat::from_rotation_arc(y, dir))};
}

ClassSpec cylinder_spec() {
    ClassSpec s = axial::spec<Cylinder>();
    const MethodRow methods[] = {
        R::method<"point_dist_sq($self, point)",
                  static_cast<float (*)(const Cylinder &, linal::Vec3)>(&brisel::point_dist_sq)>(),
        R::method<"contains_point($self, point)", &brisel::cylinder_contains_point>(),
        R::method<"center_orientation($self)", &center_orientation>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<Cylinder>::cls{&cylinder_spec};

}  // namespace verodavi

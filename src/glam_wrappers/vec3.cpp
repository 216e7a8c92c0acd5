// Vec3: the double-precision 3-vector class, the point and direction type of the whole interface.
// Besides the shared vector class, its dictionary and JSON forms.
#include <format>
#include <numbers>

#include <linal/vec3_rotation.hpp>

#include "frame/number_text.hpp"
#include "glam_wrappers/vector.hpp"

namespace verodavi {

namespace {

constexpr FixedString vec3_expecting = "a sequence of 3 f64 values";

// ---- rotations and orthonormal helpers -----------------------------------------------------------

// The rotation taking the direction of ref_axis (default x) onto self's; zero lengths are refused,
// self first.
DMat3 angle(const DVec3 &v, std::optional<DVec3> ref_axis) {
    const auto m = linal::angle(v, ref_axis.value_or(DVec3{1.0, 0.0, 0.0}));
    if (m) return *m;
    if (m.error() == linal::AngleError::ZeroSelf)
        raise(PyExc_ValueError, "Rotation undefined for zero translation vector.");
    raise(PyExc_ValueError, "ref_axis must be non-zero");
}

// The turn is limited to [angle - pi, angle]; a NaN angle (zero or non-finite vectors) leaves no
// limits, which is an internal assertion.
DVec3 rotate_towards(const DVec3 &v, DVec3 rhs, double max_angle) {
    if (auto r = linal::rotate_towards(v, rhs, max_angle)) return *r;
    const double a = linal::angle_between(v, rhs);
    panic(std::format("min > max, or either was NaN. min = {}, max = {}", number_text(a - std::numbers::pi),
                      number_text(a)));
}

using R = RowsOf<DVec3>;

ClassSpec vec3_spec() {
    ClassSpec s = vector::spec<3>();
    const MethodRow methods[] = {
        R::method<"to_dict($self)", &to_tuple<DVec3>>(),
        R::static_method<"from_dict(obj)", &from_dict<DVec3, vec3_dict_texts>>(),
        R::static_method<"try_from_dict(obj)", &try_from_dict<DVec3, vec3_dict_texts>>(),
        R::method<"to_json($self)", &to_json<DVec3>>(),
        R::static_method<"from_json(json)", &from_json<DVec3, vec3_expecting>>(),
        R::static_method<"try_from_json(json)", &try_from_json<DVec3, vec3_expecting>>(),
        R::method<"angle($self, ref_axis=None)", &angle>(),
        R::static_method<"from_spherical(rotation, radius)", &linal::from_spherical<double>>(),
        R::method<"rotate_towards($self, rhs, max_angle)", &rotate_towards>(),
        R::method<"slerp($self, rhs, s)", &generic::slerp<DVec3>>(),
        R::method<"rotate_axis($self, axis, angle)", &linal::rotate_axis<double>>(),
        R::method<"rotate_x($self, angle)", &linal::rotate_x<double>>(),
        R::method<"rotate_y($self, angle)", &linal::rotate_y<double>>(),
        R::method<"rotate_z($self, angle)", &linal::rotate_z<double>>(),
        R::method<"any_orthogonal_vector($self)", &linal::any_orthogonal_vector<double>>(),
        R::method<"any_orthonormal_vector($self)", &linal::any_orthonormal_vector<double>>(),
        R::method<"any_orthonormal_pair($self)", &linal::any_orthonormal_pair<double>>(),
        R::method<"to_homogeneous($self)", &linal::to_homogeneous<double>>(),
        R::static_method<"from_homogeneous(v)", &linal::from_homogeneous<double>>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DVec3>::cls{&vec3_spec};

}  // namespace verodavi

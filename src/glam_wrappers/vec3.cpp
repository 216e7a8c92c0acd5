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

DVec3 from_spherical(DMat3 rotation, double radius) { return linal::from_spherical(rotation, radius); }

// The turn is limited to [angle - pi, angle]; a NaN angle (zero or non-finite vectors) leaves no
// limits, which is an internal assertion.
DVec3 rotate_towards(const DVec3 &v, DVec3 rhs, double max_angle) {
    if (auto r = linal::rotate_towards(v, rhs, max_angle)) return *r;
    const double a = linal::angle_between(v, rhs);
    panic(std::format("min > max, or either was NaN. min = {}, max = {}", number_text(a - std::numbers::pi),
                      number_text(a)));
}

DVec3 slerp(const DVec3 &v, DVec3 rhs, double s) { return linal::slerp(v, rhs, s); }
DVec3 rotate_axis(const DVec3 &v, DVec3 axis, double angle) { return linal::rotate_axis(v, axis, angle); }
DVec3 rotate_x(const DVec3 &v, double angle) { return linal::rotate_x(v, angle); }
DVec3 rotate_y(const DVec3 &v, double angle) { return linal::rotate_y(v, angle); }
DVec3 rotate_z(const DVec3 &v, double angle) { return linal::rotate_z(v, angle); }
DVec3 any_orthogonal_vector(const DVec3 &v) { return linal::any_orthogonal_vector(v); }
DVec3 any_orthonormal_vector(const DVec3 &v) { return linal::any_orthonormal_vector(v); }
std::tuple<DVec3, DVec3> any_orthonormal_pair(const DVec3 &v) {
    const auto [a, b] = linal::any_orthonormal_pair(v);
    return {a, b};
}
DVec4 to_homogeneous(const DVec3 &v) { return linal::to_homogeneous(v); }
DVec3 from_homogeneous(DVec4 v) { return linal::from_homogeneous(v); }

ClassSpec vec3_spec() {
    ClassSpec s = vector::spec<3>();
    const MethodRow methods[] = {
        method<"Vec3", "to_dict($self)", &to_tuple<DVec3>>(),
        static_method<"Vec3", "from_dict(obj)", &from_dict<DVec3, vec3_dict_texts>>(),
        static_method<"Vec3", "try_from_dict(obj)", &try_from_dict<DVec3, vec3_dict_texts>>(),
        method<"Vec3", "to_json($self)", &to_json<DVec3>>(),
        static_method<"Vec3", "from_json(json)", &from_json<DVec3, vec3_expecting>>(),
        static_method<"Vec3", "try_from_json(json)", &try_from_json<DVec3, vec3_expecting>>(),
        method<"Vec3", "angle($self, ref_axis=None)", &angle>(),
        static_method<"Vec3", "from_spherical(rotation, radius)", &from_spherical>(),
        method<"Vec3", "rotate_towards($self, rhs, max_angle)", &rotate_towards>(),
        method<"Vec3", "slerp($self, rhs, s)", &slerp>(),
        method<"Vec3", "rotate_axis($self, axis, angle)", &rotate_axis>(),
        method<"Vec3", "rotate_x($self, angle)", &rotate_x>(),
        method<"Vec3", "rotate_y($self, angle)", &rotate_y>(),
        method<"Vec3", "rotate_z($self, angle)", &rotate_z>(),
        method<"Vec3", "any_orthogonal_vector($self)", &any_orthogonal_vector>(),
        method<"Vec3", "any_orthonormal_vector($self)", &any_orthonormal_vector>(),
        method<"Vec3", "any_orthonormal_pair($self)", &any_orthonormal_pair>(),
        method<"Vec3", "to_homogeneous($self)", &to_homogeneous>(),
        static_method<"Vec3", "from_homogeneous(v)", &from_homogeneous>(),
    };
    s.add(methods);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DVec3>::cls{&vec3_spec};

}  // namespace verodavi

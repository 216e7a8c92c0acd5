// Mat3: the double-precision 3x3 matrix class (three columns).
#include <linal/euler.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec2;
using linal::DVec3;

constexpr FixedString signature = "Mat3(x_axis=None, y_axis=None, z_axis=None, *, __pickle_state__=None)";
constexpr FixedString expecting = "a sequence of 9 f64values";

DMat3 mat3_new(std::optional<DVec3> x, std::optional<DVec3> y, std::optional<DVec3> z,
               std::optional<StateBytes> state) {
    if (state) return decode_state<DMat3>(*state, expecting.view());
    if (!x || !y || !z) raise(PyExc_ValueError, "Mat3 requires x_axis, y_axis, z_axis arguments");
    return {*x, *y, *z};
}

DVec3 get_x_axis(const DMat3 &m) { return m.x_axis; }
DVec3 get_y_axis(const DMat3 &m) { return m.y_axis; }
DVec3 get_z_axis(const DMat3 &m) { return m.z_axis; }

using Slots = MatrixSlots<DMat3, DVec3, &convert_mat3, &convert_vec3>;

// ---- constructors --------------------------------------------------------------------------------

DMat3 from_cols(DVec3 x, DVec3 y, DVec3 z) { return DMat3::from_cols(x, y, z); }
DMat3 from_euler(EulerRot order, double a, double b, double c) { return linal::mat3_from_euler(order, a, b, c); }
DMat3 from_mat4(DMat4 m) { return linal::mat3_from_mat4(m); }
// Both indices are converted before either is checked; one above 3 is an internal assertion.
DMat3 from_mat4_minor(DMat4 m, MatIndex i, MatIndex j) {
    if (i.value > 3 || j.value > 3) panic("index out of bounds");
    return linal::mat3_from_mat4_minor(m, static_cast<unsigned>(i.value), static_cast<unsigned>(j.value));
}
DMat3 from_angle(double angle) { return DMat3::from_angle(angle); }
DMat3 from_translation(DVec2 t) { return DMat3::from_translation(t); }
DMat3 from_scale(DVec2 k) { return DMat3::from_scale(k); }
DMat3 from_scale_angle_translation(DVec2 k, double angle, DVec2 t) {
    return DMat3::from_scale_angle_translation(k, angle, t);
}
DMat3 look_to_lh(DVec3 dir, DVec3 up) { return DMat3::look_to_lh(dir, up); }
DMat3 look_to_rh(DVec3 dir, DVec3 up) { return DMat3::look_to_rh(dir, up); }

// ---- methods -------------------------------------------------------------------------------------

DVec2 transform_point2(const DMat3 &m, DVec2 p) { return linal::transform_point2(m, p); }
DVec2 transform_vector2(const DMat3 &m, DVec2 v) { return linal::transform_vector2(m, v); }
DVec3 mul_vec3(const DMat3 &m, DVec3 v) { return linal::mul_vec3(m, v); }
DVec3 mul_transpose_vec3(const DMat3 &m, DVec3 v) { return linal::mul_transpose_vec3(m, v); }
DMat3 mul_mat3(const DMat3 &m, DMat3 rhs) { return linal::mul_mat3(m, rhs); }
DMat3 add_mat3(const DMat3 &m, DMat3 rhs) { return linal::add_mat3(m, rhs); }
DMat3 sub_mat3(const DMat3 &m, DMat3 rhs) { return linal::sub_mat3(m, rhs); }

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    method<"Mat3", "__getnewargs_ex__($self)", &getnewargs<DMat3>>(),
    method<"Mat3", "col($self, index)", &generic::col<DMat3>>(),
    method<"Mat3", "row($self, index)", &generic::row<DMat3>>(),
    method<"Mat3", "to_cols_array($self)", &to_list<DMat3>>(),
    method<"Mat3", "to_cols_array_2d($self)", &generic::to_cols_array_2d<DMat3>>(),
    static_method<"Mat3", "from_cols_array(m)", &from_array<DMat3>>(),
    static_method<"Mat3", "from_cols_array_2d(m)", &generic::from_cols_array_2d<DMat3>>(),
    method<"Mat3", "to_dict($self)", &to_tuple<DMat3>>(),
    static_method<"Mat3", "from_dict(obj)", &from_dict<DMat3, matrix_dict_texts>>(),
    static_method<"Mat3", "try_from_dict(obj)", &try_from_dict<DMat3, matrix_dict_texts>>(),
    method<"Mat3", "to_json($self)", &to_json<DMat3>>(),
    static_method<"Mat3", "from_json(json)", &from_json<DMat3, expecting>>(),
    static_method<"Mat3", "try_from_json(json)", &try_from_json<DMat3, expecting>>(),
    method<"Mat3", "to_numpy($self)", &generic::to_numpy<DMat3>>(),
    method<"Mat3", "__array__($self, dtype=None, copy=None)", &generic::array<DMat3>>(),
    static_method<"Mat3", "from_numpy(array)", &generic::from_numpy<DMat3, "Mat3">>(),

    static_method<"Mat3", "from_cols(x_axis, y_axis, z_axis)", &from_cols>(),
    static_method<"Mat3", "from_diagonal(diagonal)", &generic::from_diagonal<DMat3>>(),
    static_method<"Mat3", "from_quat(rotation)", &generic::from_quat<DMat3>>(),
    static_method<"Mat3", "from_axis_angle(axis, angle)", &generic::from_axis_angle<DMat3>>(),
    static_method<"Mat3", "from_scaled_axis(v)", &generic::from_scaled_axis<DMat3>>(),
    static_method<"Mat3", "from_rotation_x(angle)", &generic::from_rotation_x<DMat3>>(),
    static_method<"Mat3", "from_rotation_y(angle)", &generic::from_rotation_y<DMat3>>(),
    static_method<"Mat3", "from_rotation_z(angle)", &generic::from_rotation_z<DMat3>>(),
    static_method<"Mat3", "from_euler(order, a, b, c)", &from_euler>(),
    method<"Mat3", "to_euler($self, order)", &generic::to_euler<DMat3>>(),
    static_method<"Mat3", "from_mat4(m)", &from_mat4>(),
    static_method<"Mat3", "from_mat4_minor(m, i, j)", &from_mat4_minor>(),
    static_method<"Mat3", "from_angle(angle)", &from_angle>(),
    static_method<"Mat3", "from_translation(translation)", &from_translation>(),
    static_method<"Mat3", "from_scale(scale)", &from_scale>(),
    static_method<"Mat3", "from_scale_angle_translation(scale, angle, translation)", &from_scale_angle_translation>(),
    static_method<"Mat3", "look_to_lh(dir, up)", &look_to_lh>(),
    static_method<"Mat3", "look_to_rh(dir, up)", &look_to_rh>(),
    method<"Mat3", "transform_point2($self, rhs)", &transform_point2>(),
    method<"Mat3", "transform_vector2($self, rhs)", &transform_vector2>(),
    method<"Mat3", "mul_vec3($self, rhs)", &mul_vec3>(),
    method<"Mat3", "mul_transpose_vec3($self, rhs)", &mul_transpose_vec3>(),
    method<"Mat3", "mul_mat3($self, rhs)", &mul_mat3>(),
    method<"Mat3", "add_mat3($self, rhs)", &add_mat3>(),
    method<"Mat3", "sub_mat3($self, rhs)", &sub_mat3>(),
    method<"Mat3", "mul_scalar($self, rhs)", &generic::mul_scalar<DMat3>>(),
    method<"Mat3", "div_scalar($self, rhs)", &generic::div_scalar<DMat3>>(),
    method<"Mat3", "mul_diagonal_scale($self, scale)", &generic::mul_diagonal_scale<DMat3>>(),
    method<"Mat3", "transpose($self)", &generic::transpose<DMat3>>(),
    method<"Mat3", "determinant($self)", &generic::determinant<DMat3>>(),
    method<"Mat3", "inverse($self)", &generic::inverse<DMat3>>(),
    method<"Mat3", "try_inverse($self)", &generic::try_inverse<DMat3>>(),
    method<"Mat3", "inverse_or_zero($self)", &generic::inverse_or_zero<DMat3>>(),
    method<"Mat3", "abs($self)", &generic::abs<DMat3>>(),
    method<"Mat3", "recip($self)", &generic::recip<DMat3>>(),
    method<"Mat3", "diagonal($self)", &generic::diagonal<DMat3>>(),
    method<"Mat3", "is_finite($self)", &generic::is_finite<DMat3>>(),
    method<"Mat3", "is_nan($self)", &generic::is_nan<DMat3>>(),
    method<"Mat3", "abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DMat3>>(),
};

const PropertyRow properties[] = {
    property<"x_axis", &get_x_axis>(),
    property<"y_axis", &get_y_axis>(),
    property<"z_axis", &get_z_axis>(),
};

const auto ctor = constructor<"Mat3", signature, &mat3_new>();

ClassSpec mat3_spec() {
    ClassSpec s = value_class<DMat3>("Mat3", doc<signature>());
    s.with_fields({"x_axis", "y_axis", "z_axis"});
    s.add(methods).add(properties).add(generic::matrix_constants<DMat3>()).add(Slots::rows<"Mat3(">()).add(ctor);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DMat3>::cls{&mat3_spec};

}  // namespace verodavi

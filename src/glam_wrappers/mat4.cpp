// Mat4: the double-precision 4x4 matrix class (four columns): homogeneous transforms, projections
// and views.
#include <linal/euler.hpp>
#include <linal/mat4.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec3;
using linal::DVec4;

constexpr FixedString signature =
    "Mat4(x_axis=None, y_axis=None, z_axis=None, w_axis=None, *, __pickle_state__=None)";

DMat4 mat4_new(std::optional<DVec4> x, std::optional<DVec4> y, std::optional<DVec4> z, std::optional<DVec4> w,
               std::optional<StateBytes> state) {
    if (state) return decode_state<DMat4>(*state, "a sequence of 16 f64values");
    if (!x || !y || !z || !w) raise(PyExc_ValueError, "Mat4 requires x_axis, y_axis, z_axis, w_axis arguments");
    return {*x, *y, *z, *w};
}

DVec4 get_x_axis(const DMat4 &m) { return m.x_axis; }
DVec4 get_y_axis(const DMat4 &m) { return m.y_axis; }
DVec4 get_z_axis(const DMat4 &m) { return m.z_axis; }
DVec4 get_w_axis(const DMat4 &m) { return m.w_axis; }

using Slots = MatrixSlots<DMat4, DVec4, &convert_mat4, &convert_vec4>;

// ---- constructors and products ------------------------------------------------------------------

DMat4 from_cols(DVec4 x, DVec4 y, DVec4 z, DVec4 w) { return DMat4::from_cols(x, y, z, w); }
DMat4 from_translation(DVec3 t) { return DMat4::from_translation(t); }
DMat4 from_scale(DVec3 s) { return DMat4::from_scale(s); }
DMat4 from_euler(EulerRot order, double a, double b, double c) { return DMat4::from_euler(order, a, b, c); }
DMat4 mul_mat4(const DMat4 &m, DMat4 rhs) { return linal::mul_mat4(m, rhs); }
DMat4 add_mat4(const DMat4 &m, DMat4 rhs) { return linal::add_mat4(m, rhs); }
DMat4 sub_mat4(const DMat4 &m, DMat4 rhs) { return linal::sub_mat4(m, rhs); }
DVec4 mul_vec4(const DMat4 &m, DVec4 v) { return linal::mul_vec4(m, v); }
DVec4 mul_transpose_vec4(const DMat4 &m, DVec4 v) { return linal::mul_transpose_vec4(m, v); }
DVec3 project_point3(const DMat4 &m, DVec3 p) { return linal::project_point3(m, p); }

// ---- projections and views ----------------------------------------------------------------------

DMat4 perspective_lh(double fov, double aspect, double n, double f) { return DMat4::perspective_lh(fov, aspect, n, f); }
DMat4 perspective_rh(double fov, double aspect, double n, double f) { return DMat4::perspective_rh(fov, aspect, n, f); }
DMat4 perspective_rh_gl(double fov, double aspect, double n, double f) {
    return DMat4::perspective_rh_gl(fov, aspect, n, f);
}
DMat4 perspective_infinite_lh(double fov, double aspect, double n) { return DMat4::perspective_infinite_lh(fov, aspect, n); }
DMat4 perspective_infinite_rh(double fov, double aspect, double n) { return DMat4::perspective_infinite_rh(fov, aspect, n); }
DMat4 perspective_infinite_reverse_lh(double fov, double aspect, double n) {
    return DMat4::perspective_infinite_reverse_lh(fov, aspect, n);
}
DMat4 perspective_infinite_reverse_rh(double fov, double aspect, double n) {
    return DMat4::perspective_infinite_reverse_rh(fov, aspect, n);
}
DMat4 orthographic_lh(double l, double r, double b, double t, double n, double f) {
    return DMat4::orthographic_lh(l, r, b, t, n, f);
}
DMat4 orthographic_rh(double l, double r, double b, double t, double n, double f) {
    return DMat4::orthographic_rh(l, r, b, t, n, f);
}
DMat4 orthographic_rh_gl(double l, double r, double b, double t, double n, double f) {
    return DMat4::orthographic_rh_gl(l, r, b, t, n, f);
}
DMat4 frustum_lh(double l, double r, double b, double t, double n, double f) { return DMat4::frustum_lh(l, r, b, t, n, f); }
DMat4 frustum_rh(double l, double r, double b, double t, double n, double f) { return DMat4::frustum_rh(l, r, b, t, n, f); }
DMat4 frustum_rh_gl(double l, double r, double b, double t, double n, double f) {
    return DMat4::frustum_rh_gl(l, r, b, t, n, f);
}
DMat4 look_to_lh(DVec3 eye, DVec3 dir, DVec3 up) { return DMat4::look_to_lh(eye, dir, up); }
DMat4 look_to_rh(DVec3 eye, DVec3 dir, DVec3 up) { return DMat4::look_to_rh(eye, dir, up); }

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    method<"Mat4", "__getnewargs_ex__($self)", &getnewargs<DMat4>>(),
    method<"Mat4", "col($self, index)", &generic::col<DMat4>>(),
    method<"Mat4", "row($self, index)", &generic::row<DMat4>>(),
    method<"Mat4", "to_cols_array($self)", &to_list<DMat4>>(),
    method<"Mat4", "to_cols_array_2d($self)", &generic::to_cols_array_2d<DMat4>>(),
    static_method<"Mat4", "from_cols(x_axis, y_axis, z_axis, w_axis)", &from_cols>(),
    static_method<"Mat4", "from_cols_array(m)", &from_array<DMat4>>(),
    static_method<"Mat4", "from_cols_array_2d(m)", &generic::from_cols_array_2d<DMat4>>(),
    method<"Mat4", "to_numpy($self)", &generic::to_numpy<DMat4>>(),
    method<"Mat4", "__array__($self, dtype=None, copy=None)", &generic::array<DMat4>>(),
    static_method<"Mat4", "from_numpy(array)", &generic::from_numpy<DMat4, "Mat4">>(),

    method<"Mat4", "mul_mat4($self, rhs)", &mul_mat4>(),
    method<"Mat4", "add_mat4($self, rhs)", &add_mat4>(),
    method<"Mat4", "sub_mat4($self, rhs)", &sub_mat4>(),
    method<"Mat4", "mul_scalar($self, rhs)", &generic::mul_scalar<DMat4>>(),
    method<"Mat4", "div_scalar($self, rhs)", &generic::div_scalar<DMat4>>(),
    method<"Mat4", "mul_vec4($self, rhs)", &mul_vec4>(),
    method<"Mat4", "mul_transpose_vec4($self, rhs)", &mul_transpose_vec4>(),
    method<"Mat4", "mul_diagonal_scale($self, scale)", &generic::mul_diagonal_scale<DMat4>>(),
    method<"Mat4", "abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DMat4>>(),
    method<"Mat4", "abs($self)", &generic::abs<DMat4>>(),
    method<"Mat4", "recip($self)", &generic::recip<DMat4>>(),
    method<"Mat4", "is_nan($self)", &generic::is_nan<DMat4>>(),
    method<"Mat4", "is_finite($self)", &generic::is_finite<DMat4>>(),
    method<"Mat4", "diagonal($self)", &generic::diagonal<DMat4>>(),
    method<"Mat4", "transpose($self)", &generic::transpose<DMat4>>(),
    static_method<"Mat4", "from_diagonal(diagonal)", &generic::from_diagonal<DMat4>>(),
    static_method<"Mat4", "from_axis_angle(axis, angle)", &generic::from_axis_angle<DMat4>>(),
    static_method<"Mat4", "from_rotation_x(angle)", &generic::from_rotation_x<DMat4>>(),
    static_method<"Mat4", "from_rotation_y(angle)", &generic::from_rotation_y<DMat4>>(),
    static_method<"Mat4", "from_rotation_z(angle)", &generic::from_rotation_z<DMat4>>(),

    method<"Mat4", "determinant($self)", &generic::determinant<DMat4>>(),
    method<"Mat4", "inverse($self)", &generic::inverse<DMat4>>(),
    method<"Mat4", "try_inverse($self)", &generic::try_inverse<DMat4>>(),
    method<"Mat4", "inverse_or_zero($self)", &generic::inverse_or_zero<DMat4>>(),
    static_method<"Mat4", "from_mat3(m)", &generic::from_mat3<DMat4>>(),
    static_method<"Mat4", "from_mat3_translation(mat3, translation)", &generic::from_mat3_translation<DMat4>>(),
    static_method<"Mat4", "from_translation(translation)", &from_translation>(),
    static_method<"Mat4", "from_scale(scale)", &from_scale>(),
    static_method<"Mat4", "from_quat(rotation)", &generic::from_quat<DMat4>>(),
    static_method<"Mat4", "from_rotation_translation(rotation, translation)", &generic::from_rotation_translation<DMat4>>(),
    static_method<"Mat4", "from_scale_rotation_translation(scale, rotation, translation)",
                  &generic::from_scale_rotation_translation<DMat4>>(),
    method<"Mat4", "to_scale_rotation_translation($self)", &generic::to_scale_rotation_translation<DMat4>>(),
    static_method<"Mat4", "from_euler(order, a, b, c)", &from_euler>(),
    method<"Mat4", "to_euler($self, order)", &generic::to_euler<DMat4>>(),
    method<"Mat4", "transform_point3($self, rhs)", &generic::transform_point3<DMat4>>(),
    method<"Mat4", "transform_vector3($self, rhs)", &generic::transform_vector3<DMat4>>(),
    method<"Mat4", "project_point3($self, rhs)", &project_point3>(),

    static_method<"Mat4", "perspective_lh(fov_y_radians, aspect_ratio, z_near, z_far)", &perspective_lh>(),
    static_method<"Mat4", "perspective_rh(fov_y_radians, aspect_ratio, z_near, z_far)", &perspective_rh>(),
    static_method<"Mat4", "perspective_rh_gl(fov_y_radians, aspect_ratio, z_near, z_far)", &perspective_rh_gl>(),
    static_method<"Mat4", "perspective_infinite_lh(fov_y_radians, aspect_ratio, z_near)", &perspective_infinite_lh>(),
    static_method<"Mat4", "perspective_infinite_rh(fov_y_radians, aspect_ratio, z_near)", &perspective_infinite_rh>(),
    static_method<"Mat4", "perspective_infinite_reverse_lh(fov_y_radians, aspect_ratio, z_near)",
                  &perspective_infinite_reverse_lh>(),
    static_method<"Mat4", "perspective_infinite_reverse_rh(fov_y_radians, aspect_ratio, z_near)",
                  &perspective_infinite_reverse_rh>(),
    static_method<"Mat4", "orthographic_lh(left, right, bottom, top, near, far)", &orthographic_lh>(),
    static_method<"Mat4", "orthographic_rh(left, right, bottom, top, near, far)", &orthographic_rh>(),
    static_method<"Mat4", "orthographic_rh_gl(left, right, bottom, top, near, far)", &orthographic_rh_gl>(),
    static_method<"Mat4", "frustum_lh(left, right, bottom, top, z_near, z_far)", &frustum_lh>(),
    static_method<"Mat4", "frustum_rh(left, right, bottom, top, z_near, z_far)", &frustum_rh>(),
    static_method<"Mat4", "frustum_rh_gl(left, right, bottom, top, z_near, z_far)", &frustum_rh_gl>(),
    static_method<"Mat4", "look_at_lh(eye, center, up)", &generic::look_at_lh<DMat4>>(),
    static_method<"Mat4", "look_at_rh(eye, center, up)", &generic::look_at_rh<DMat4>>(),
    static_method<"Mat4", "look_to_lh(eye, dir, up)", &look_to_lh>(),
    static_method<"Mat4", "look_to_rh(eye, dir, up)", &look_to_rh>(),
};

const PropertyRow properties[] = {
    property<"x_axis", &get_x_axis>(),
    property<"y_axis", &get_y_axis>(),
    property<"z_axis", &get_z_axis>(),
    property<"w_axis", &get_w_axis>(),
};

const auto ctor = constructor<"Mat4", signature, &mat4_new>();

ClassSpec mat4_spec() {
    ClassSpec s = value_class<DMat4>("Mat4", doc<signature>());
    s.with_fields({"x_axis", "y_axis", "z_axis", "w_axis"});
    s.add(methods).add(properties).add(generic::matrix_constants<DMat4>()).add(Slots::rows<"Mat4(">()).add(ctor);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DMat4>::cls{&mat4_spec};

}  // namespace verodavi

// Mat4: the double-precision 4x4 matrix class (four columns): homogeneous transforms, projections
// and views.
#include <linal/euler.hpp>
#include <linal/mat4.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec4;

using R = RowsOf<DMat4>;
// The signature has four optional columns plus a keyword-only pickle state. The same string feeds
// the docstring in mat4_spec, the check in mat4_new and the constructor row, so its parameter
// order must match mat4_new's: x, y, z, w, then the state.
constexpr auto signature =
    R::signature<"(x_axis=None, y_axis=None, z_axis=None, w_axis=None, *, __pickle_state__=None)">;

// Either decodes a pickled state or assembles four columns. Mat4(a, b, c, d) puts a in x_axis and
// d in w_axis.
DMat4 mat4_new(std::optional<DVec4> x, std::optional<DVec4> y, std::optional<DVec4> z, std::optional<DVec4> w,
               std::optional<StateBytes> state) {
    // The state path returns before the column check, so columns given along with a state are
    // ignored. The text names 16 values, four columns of four. Unlike Mat3's and Quat's, it is
    // written inline here, and no dict or JSON rows in this file share it.
    if (state) return decode_state<DMat4>(*state, "a sequence of 16 f64values");
    // This has to come before the dereferences below, which are defined only when each of the four
    // optionals holds a value. With all four defaulting to None, none of them is guaranteed.
    require<signature>(x, y, z, w);
    // Columns are placed in parameter order, x, y, z and then w, matching the property names
    // below.
    return {*x, *y, *z, *w};
}

using Arithmetic = ArithmeticSlots<DMat4, DVec4, &convert_mat4, &convert_vec4>;

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    R::method<"__getnewargs_ex__($self)", &getnewargs<DMat4>>(),
    R::method<"col($self, index)", &generic::col<DMat4>>(),
    R::method<"row($self, index)", &generic::row<DMat4>>(),
    R::method<"to_cols_array($self)", &to_list<DMat4>>(),
    R::method<"to_cols_array_2d($self)", &generic::to_cols_array_2d<DMat4>>(),
    R::static_method<"from_cols(x_axis, y_axis, z_axis, w_axis)", &DMat4::from_cols>(),
    R::static_method<"from_cols_array(m)", &from_array<DMat4>>(),
    R::static_method<"from_cols_array_2d(m)", &generic::from_cols_array_2d<DMat4>>(),
    R::method<"to_numpy($self)", &generic::to_numpy<DMat4>>(),
    R::method<"__array__($self, dtype=None, copy=None)", &generic::array<DMat4>>(),
    R::static_method<"from_numpy(array)", &generic::from_numpy<DMat4>>(),

    R::method<"mul_mat4($self, rhs)", &linal::mul_mat4<double>>(),
    R::method<"add_mat4($self, rhs)", &linal::add_mat4<double>>(),
    R::method<"sub_mat4($self, rhs)", &linal::sub_mat4<double>>(),
    R::method<"mul_scalar($self, rhs)", &generic::mul_scalar<DMat4>>(),
    R::method<"div_scalar($self, rhs)", &generic::div_scalar<DMat4>>(),
    R::method<"mul_vec4($self, rhs)", &linal::mul_vec4<double>>(),
    R::method<"mul_transpose_vec4($self, rhs)", &linal::mul_transpose_vec4<double>>(),
    R::method<"mul_diagonal_scale($self, scale)", &generic::mul_diagonal_scale<DMat4>>(),
    R::method<"abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DMat4>>(),
    R::method<"abs($self)", &generic::abs<DMat4>>(),
    R::method<"recip($self)", &generic::recip<DMat4>>(),
    R::method<"is_nan($self)", &generic::is_nan<DMat4>>(),
    R::method<"is_finite($self)", &generic::is_finite<DMat4>>(),
    R::method<"diagonal($self)", &generic::diagonal<DMat4>>(),
    R::method<"transpose($self)", &generic::transpose<DMat4>>(),
    R::static_method<"from_diagonal(diagonal)", &DMat4::from_diagonal>(),
    R::static_method<"from_axis_angle(axis, angle)", &DMat4::from_axis_angle>(),
    R::static_method<"from_rotation_x(angle)", &DMat4::from_rotation_x>(),
    R::static_method<"from_rotation_y(angle)", &DMat4::from_rotation_y>(),
    R::static_method<"from_rotation_z(angle)", &DMat4::from_rotation_z>(),

    R::method<"determinant($self)", &generic::determinant<DMat4>>(),
    R::method<"inverse($self)", &generic::inverse<DMat4>>(),
    R::method<"try_inverse($self)", &generic::try_inverse<DMat4>>(),
    R::method<"inverse_or_zero($self)", &generic::inverse_or_zero<DMat4>>(),
    R::static_method<"from_mat3(m)", &DMat4::from_mat3>(),
    R::static_method<"from_mat3_translation(mat3, translation)", &DMat4::from_mat3_translation>(),
    R::static_method<"from_translation(translation)", &DMat4::from_translation>(),
    R::static_method<"from_scale(scale)", &DMat4::from_scale>(),
    R::static_method<"from_quat(rotation)", &DMat4::from_quat>(),
    R::static_method<"from_rotation_translation(rotation, translation)", &DMat4::from_rotation_translation>(),
    R::static_method<"from_scale_rotation_translation(scale, rotation, translation)",
                     &DMat4::from_scale_rotation_translation>(),
    R::method<"to_scale_rotation_translation($self)", &generic::to_scale_rotation_translation<DMat4>>(),
    R::static_method<"from_euler(order, a, b, c)", &DMat4::from_euler>(),
    R::method<"to_euler($self, order)", &generic::to_euler<DMat4>>(),
    R::method<"transform_point3($self, rhs)", &generic::transform_point3<DMat4>>(),
    R::method<"transform_vector3($self, rhs)", &generic::transform_vector3<DMat4>>(),
    R::method<"project_point3($self, rhs)", &linal::project_point3<double>>(),

    R::static_method<"perspective_lh(fov_y_radians, aspect_ratio, z_near, z_far)", &DMat4::perspective_lh>(),
    R::static_method<"perspective_rh(fov_y_radians, aspect_ratio, z_near, z_far)", &DMat4::perspective_rh>(),
    R::static_method<"perspective_rh_gl(fov_y_radians, aspect_ratio, z_near, z_far)", &DMat4::perspective_rh_gl>(),
    R::static_method<"perspective_infinite_lh(fov_y_radians, aspect_ratio, z_near)", &DMat4::perspective_infinite_lh>(),
    R::static_method<"perspective_infinite_rh(fov_y_radians, aspect_ratio, z_near)", &DMat4::perspective_infinite_rh>(),
    R::static_method<"perspective_infinite_reverse_lh(fov_y_radians, aspect_ratio, z_near)",
                     &DMat4::perspective_infinite_reverse_lh>(),
    R::static_method<"perspective_infinite_reverse_rh(fov_y_radians, aspect_ratio, z_near)",
                     &DMat4::perspective_infinite_reverse_rh>(),
    R::static_method<"orthographic_lh(left, right, bottom, top, near, far)", &DMat4::orthographic_lh>(),
    R::static_method<"orthographic_rh(left, right, bottom, top, near, far)", &DMat4::orthographic_rh>(),
    R::static_method<"orthographic_rh_gl(left, right, bottom, top, near, far)", &DMat4::orthographic_rh_gl>(),
    R::static_method<"frustum_lh(left, right, bottom, top, z_near, z_far)", &DMat4::frustum_lh>(),
    R::static_method<"frustum_rh(left, right, bottom, top, z_near, z_far)", &DMat4::frustum_rh>(),
    R::static_method<"frustum_rh_gl(left, right, bottom, top, z_near, z_far)", &DMat4::frustum_rh_gl>(),
    R::static_method<"look_at_lh(eye, center, up)", &DMat4::look_at_lh>(),
    R::static_method<"look_at_rh(eye, center, up)", &DMat4::look_at_rh>(),
    R::static_method<"look_to_lh(eye, dir, up)", &DMat4::look_to_lh>(),
    R::static_method<"look_to_rh(eye, dir, up)", &DMat4::look_to_rh>(),
};

// There is one property per column, each bound through a member pointer into DMat4. The names
// match with_fields and the signature, including the fourth column w_axis.
const PropertyRow properties[] = {
    property<"x_axis", &member<&DMat4::x_axis>>(),
    property<"y_axis", &member<&DMat4::y_axis>>(),
    property<"z_axis", &member<&DMat4::z_axis>>(),
    property<"w_axis", &member<&DMat4::w_axis>>(),
};

// Binds the signature to mat4_new, whose parameters come in the same order: four columns, then the
// state.
const auto ctor = R::constructor<signature, &mat4_new>();

// Only repr gets a slot here; str is not registered, unlike Quat.
const SlotRow slots[] = {slot<Py_tp_repr, &columns_repr<DMat4>>()};

// Assembles the class from the method, property, constant, arithmetic, slot and constructor
// tables. It is handed to the class holder by pointer rather than called here.
ClassSpec mat4_spec() {
    // The docstring comes from the same signature the constructor checks, so both describe the
    // same parameters.
    ClassSpec s = value_class<DMat4>(doc<signature>());
    // The field names are listed in column order and match the four properties.
    s.with_fields({"x_axis", "y_axis", "z_axis", "w_axis"});
    // ArithmeticSlots is instantiated with DVec4 and the convert_mat4/convert_vec4 pair, where
    // Mat3 uses DVec3. The constants come from the shared generic::matrix_constants table.
    s.add(methods).add(properties).add(generic::matrix_constants<DMat4>()).add(Arithmetic::rows()).add(slots).add(ctor);
    return s;
}

}  // namespace

// mat4_spec is not constexpr, so under constinit it cannot run at static initialization. The
// holder keeps only the pointer until it calls through it.
constinit LazyClass ClassOf<DMat4>::cls{&mat4_spec};

}  // namespace verodavi

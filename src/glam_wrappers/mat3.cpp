// Mat3: the double-precision 3x3 matrix class (three columns).
#include <linal/euler.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec3;

using R = RowsOf<DMat3>;
// The one signature string feeds three places: the docstring built in mat3_spec, the argument
// check in mat3_new and the constructor row. Every column defaults to None, so Mat3() reaches
// mat3_new with three empty optionals, and __pickle_state__ can only be passed by keyword.
constexpr auto signature = R::signature<"(x_axis=None, y_axis=None, z_axis=None, *, __pickle_state__=None)">;
// Named once because two paths share it: decode_state in mat3_new and the from_json/try_from_json
// rows both use this text in their errors, so editing it changes both.
constexpr FixedString expecting = "a sequence of 9 f64values";

// There are two ways in: a pickle state, which wins outright, or three columns. The columns fill
// x_axis, y_axis and z_axis in that order, so Mat3(a, b, c) has a as its first column.
DMat3 mat3_new(std::optional<DVec3> x, std::optional<DVec3> y, std::optional<DVec3> z,
               std::optional<StateBytes> state) {
    // Returning here skips the check below, so any columns passed alongside a state are dropped
    // rather than rejected.
    if (state) return decode_state<DMat3>(*state, expecting.view());
    // This check must stay ahead of the return, because the dereferences that follow are defined
    // only on optionals that hold a value, and with the None defaults any of the three may be
    // empty.
    require<signature>(x, y, z);
    return {*x, *y, *z};
}

using Arithmetic = ArithmeticSlots<DMat3, DVec3, &convert_mat3, &convert_vec3>;

// Both indices are converted before either is checked; one above 3 is an internal assertion.
DMat3 from_mat4_minor(DMat4 m, MatIndex i, MatIndex j) {
    // Valid indices run from 0 to 3, the rows and columns of a 4x4 matrix. For example, i=1, j=3
    // passes, while i=4 or j=4 stops here before linal is called.
    if (i.value > 3 || j.value > 3) panic("index out of bounds");
    // linal takes unsigned indices, and the cast is applied only to values that passed the test
    // above.
    return linal::mat3_from_mat4_minor(m, static_cast<unsigned>(i.value), static_cast<unsigned>(j.value));
}

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    R::method<"__getnewargs_ex__($self)", &getnewargs<DMat3>>(),
    R::method<"col($self, index)", &generic::col<DMat3>>(),
    R::method<"row($self, index)", &generic::row<DMat3>>(),
    R::method<"to_cols_array($self)", &to_list<DMat3>>(),
    R::method<"to_cols_array_2d($self)", &generic::to_cols_array_2d<DMat3>>(),
    R::static_method<"from_cols_array(m)", &from_array<DMat3>>(),
    R::static_method<"from_cols_array_2d(m)", &generic::from_cols_array_2d<DMat3>>(),
    R::method<"to_dict($self)", &to_tuple<DMat3>>(),
    R::static_method<"from_dict(obj)", &from_dict<DMat3, matrix_dict_texts>>(),
    R::static_method<"try_from_dict(obj)", &try_from_dict<DMat3, matrix_dict_texts>>(),
    R::method<"to_json($self)", &to_json<DMat3>>(),
    R::static_method<"from_json(json)", &from_json<DMat3, expecting>>(),
    R::static_method<"try_from_json(json)", &try_from_json<DMat3, expecting>>(),
    R::method<"to_numpy($self)", &generic::to_numpy<DMat3>>(),
    R::method<"__array__($self, dtype=None, copy=None)", &generic::array<DMat3>>(),
    R::static_method<"from_numpy(array)", &generic::from_numpy<DMat3>>(),

    R::static_method<"from_cols(x_axis, y_axis, z_axis)", &DMat3::from_cols>(),
    R::static_method<"from_diagonal(diagonal)", &DMat3::from_diagonal>(),
    R::static_method<"from_quat(rotation)", &DMat3::from_quat>(),
    R::static_method<"from_axis_angle(axis, angle)", &DMat3::from_axis_angle>(),
    R::static_method<"from_scaled_axis(v)", &DMat3::from_scaled_axis>(),
    R::static_method<"from_rotation_x(angle)", &DMat3::from_rotation_x>(),
    R::static_method<"from_rotation_y(angle)", &DMat3::from_rotation_y>(),
    R::static_method<"from_rotation_z(angle)", &DMat3::from_rotation_z>(),
    R::static_method<"from_euler(order, a, b, c)", &linal::mat3_from_euler<double>>(),
    R::method<"to_euler($self, order)", &generic::to_euler<DMat3>>(),
    R::static_method<"from_mat4(m)", &linal::mat3_from_mat4<double>>(),
    R::static_method<"from_mat4_minor(m, i, j)", &from_mat4_minor>(),
    R::static_method<"from_angle(angle)", &DMat3::from_angle>(),
    R::static_method<"from_translation(translation)", &DMat3::from_translation>(),
    R::static_method<"from_scale(scale)", &DMat3::from_scale>(),
    R::static_method<"from_scale_angle_translation(scale, angle, translation)", &DMat3::from_scale_angle_translation>(),
    R::static_method<"look_to_lh(dir, up)", &DMat3::look_to_lh>(),
    R::static_method<"look_to_rh(dir, up)", &DMat3::look_to_rh>(),
    R::method<"transform_point2($self, rhs)", &linal::transform_point2<double>>(),
    R::method<"transform_vector2($self, rhs)", &linal::transform_vector2<double>>(),
    R::method<"mul_vec3($self, rhs)", &generic::mul_vec3<DMat3>>(),
    R::method<"mul_transpose_vec3($self, rhs)", &linal::mul_transpose_vec3<double>>(),
    R::method<"mul_mat3($self, rhs)", &linal::mul_mat3<double>>(),
    R::method<"add_mat3($self, rhs)", &linal::add_mat3<double>>(),
    R::method<"sub_mat3($self, rhs)", &linal::sub_mat3<double>>(),
    R::method<"mul_scalar($self, rhs)", &generic::mul_scalar<DMat3>>(),
    R::method<"div_scalar($self, rhs)", &generic::div_scalar<DMat3>>(),
    R::method<"mul_diagonal_scale($self, scale)", &generic::mul_diagonal_scale<DMat3>>(),
    R::method<"transpose($self)", &generic::transpose<DMat3>>(),
    R::method<"determinant($self)", &generic::determinant<DMat3>>(),
    R::method<"inverse($self)", &generic::inverse<DMat3>>(),
    R::method<"try_inverse($self)", &generic::try_inverse<DMat3>>(),
    R::method<"inverse_or_zero($self)", &generic::inverse_or_zero<DMat3>>(),
    R::method<"abs($self)", &generic::abs<DMat3>>(),
    R::method<"recip($self)", &generic::recip<DMat3>>(),
    R::method<"diagonal($self)", &generic::diagonal<DMat3>>(),
    R::method<"is_finite($self)", &generic::is_finite<DMat3>>(),
    R::method<"is_nan($self)", &generic::is_nan<DMat3>>(),
    R::method<"abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DMat3>>(),
};

// Each property maps one attribute onto one DMat3 column through a member pointer, with the same
// names as with_fields and the signature.
const PropertyRow properties[] = {
    property<"x_axis", &member<&DMat3::x_axis>>(),
    property<"y_axis", &member<&DMat3::y_axis>>(),
    property<"z_axis", &member<&DMat3::z_axis>>(),
};

// This pairs the signature with mat3_new, whose parameters come in the same order: three columns,
// then the state.
const auto ctor = R::constructor<signature, &mat3_new>();

const SlotRow slots[] = {slot<Py_tp_repr, &columns_repr<DMat3>>()};

// Builds the whole class description from the tables above. It is handed to the class holder below
// as a pointer, not called here.
ClassSpec mat3_spec() {
    // The docstring comes from the same signature the constructor checks, so the two stay in step.
    ClassSpec s = value_class<DMat3>(doc<signature>());
    // The field names are listed in column order and match the properties.
    s.with_fields({"x_axis", "y_axis", "z_axis"});
    // ArithmeticSlots is instantiated with DVec3 and the convert_mat3/convert_vec3 pair, so
    // operands go through those functions. The constants come from the shared
    // generic::matrix_constants table instead of a local list like Quat's.
    s.add(methods).add(properties).add(generic::matrix_constants<DMat3>()).add(Arithmetic::rows()).add(slots).add(ctor);
    return s;
}

}  // namespace

// mat3_spec is not constexpr, so under constinit it cannot run during static initialization. The
// holder only stores the pointer and calls through it later.
constinit LazyClass ClassOf<DMat3>::cls{&mat3_spec};

}  // namespace verodavi

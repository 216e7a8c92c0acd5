// Quat: the double-precision quaternion class.
#include <linal/euler.hpp>
#include <linal/quat.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec3;

using R = RowsOf<DQuat>;
// The defaults give (0, 0, 0, 1), the same value the IDENTITY attribute is built from. They are
// repeated in the value_or calls in quat_new, so the two places must agree. Unlike the matrices,
// the components default to numbers, not None.
constexpr auto signature = R::signature<"(x=0.0, y=0.0, z=0.0, w=1.0, *, __pickle_state__=None)">;

// There is no require call, because every component has a default, so any subset of x, y, z and w
// is accepted. When a state is present it replaces them all. Its message text is repeated
// literally in the from_json and try_from_json rows.
DQuat quat_new(std::optional<double> x, std::optional<double> y, std::optional<double> z, std::optional<double> w,
               std::optional<StateBytes> state) {
    // The fields were converted (and had to be valid) even when the state replaces them.
    if (state) return decode_state<DQuat>(*state, "a sequence of 4 f64 values");
    // Each missing component falls back to its default. For example, Quat(z=1.0) yields x=0, y=0,
    // z=1 and w=1.
    return {x.value_or(0.0), y.value_or(0.0), z.value_or(0.0), w.value_or(1.0)};
}

using Arithmetic = ArithmeticSlots<DQuat, DVec3, &convert_quat, &convert_vec3>;

// ---- bodies --------------------------------------------------------------------------------------

std::tuple<DVec3, double> to_axis_angle(const DQuat &q) {
    // linal returns the axis and the angle together in one value, and they are unpacked here.
    const auto aa = linal::to_axis_angle(q);
    // The result is returned as a std::tuple with the axis first and the angle second, which is
    // the order to_axis_angle callers receive.
    return {aa.axis, aa.angle};
}

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    R::method<"__getnewargs_ex__($self)", &getnewargs<DQuat>>(),
    R::method<"to_dict($self)", &to_tuple<DQuat>>(),
    R::static_method<"from_dict(obj)", &from_dict<DQuat, quat_dict_texts>>(),
    R::static_method<"try_from_dict(obj)", &try_from_dict<DQuat, quat_dict_texts>>(),
    R::method<"to_json($self)", &to_json<DQuat>>(),
    R::static_method<"from_json(json)", &from_json<DQuat, "a sequence of 4 f64 values">>(),
    R::static_method<"try_from_json(json)", &try_from_json<DQuat, "a sequence of 4 f64 values">>(),
    R::method<"to_numpy($self)", &to_numpy_flat<DQuat>>(),
    R::method<"__array__($self, dtype=None, copy=None)", &array_flat<DQuat>>(),
    R::static_method<"from_numpy(array)", &from_numpy_flat<DQuat>>(),
    R::static_method<"from_array(a)", &from_array<DQuat>>(),
    R::method<"to_array($self)", &to_list<DQuat>>(),

    R::static_method<"from_xyzw(x, y, z, w)", &DQuat::from_xyzw>(),
    R::static_method<"from_axis_angle(axis, angle)", &DQuat::from_axis_angle>(),
    R::static_method<"from_scaled_axis(v)", &DQuat::from_scaled_axis>(),
    R::static_method<"from_rotation_x(angle)", &DQuat::from_rotation_x>(),
    R::static_method<"from_rotation_y(angle)", &DQuat::from_rotation_y>(),
    R::static_method<"from_rotation_z(angle)", &DQuat::from_rotation_z>(),
    R::static_method<"from_euler(order, a, b, c)", &linal::quat_from_euler<double>>(),
    R::static_method<"from_rotation_axes(x_axis, y_axis, z_axis)", &DQuat::from_rotation_axes>(),
    R::static_method<"from_mat3(mat)", &linal::quat_from_mat3<double>>(),
    R::static_method<"from_mat4(mat)", &linal::quat_from_mat4<double>>(),
    R::static_method<"from_affine3(a)", &linal::quat_from_affine3<double>>(),
    R::static_method<"from_rotation_arc(from, to)", &DQuat::from_rotation_arc>(),
    R::static_method<"from_rotation_arc_colinear(from, to)", &DQuat::from_rotation_arc_colinear>(),
    R::static_method<"from_rotation_arc_2d(from, to)", &DQuat::from_rotation_arc_2d>(),
    R::static_method<"look_to_rh(dir, up)", &DQuat::look_to_rh>(),
    R::static_method<"look_to_lh(dir, up)", &DQuat::look_to_lh>(),
    R::static_method<"look_at_rh(eye, center, up)", &DQuat::look_at_rh>(),
    R::static_method<"look_at_lh(eye, center, up)", &DQuat::look_at_lh>(),

    R::method<"conjugate($self)", &linal::conjugate<double>>(),
    R::method<"inverse($self)", &generic::inverse<DQuat>>(),
    R::method<"dot($self, rhs)", &linal::dot<double>>(),
    R::method<"length_squared($self)", &linal::length_squared<double>>(),
    R::method<"length($self)", &linal::length<double>>(),
    R::method<"length_recip($self)", &linal::length_recip<double>>(),
    R::method<"normalize($self)", &linal::normalize<double>>(),
    R::method<"mul_quat($self, rhs)", &linal::mul_quat<double>>(),
    R::method<"mul_vec3($self, rhs)", &generic::mul_vec3<DQuat>>(),
    R::method<"is_finite($self)", &generic::is_finite<DQuat>>(),
    R::method<"is_nan($self)", &generic::is_nan<DQuat>>(),
    R::method<"is_normalized($self)", &linal::is_normalized<double>>(),
    R::method<"is_near_identity($self)", &linal::is_near_identity<double>>(),
    R::method<"abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DQuat>>(),
    R::method<"lerp($self, end, s)", &linal::lerp<double>>(),
    R::method<"slerp($self, end, s)", &linal::slerp<double>>(),
    R::method<"rotate_towards($self, rhs, max_angle)", &generic::rotate_towards<DQuat>>(),
    R::method<"angle_between($self, rhs)", &linal::angle_between<double>>(),
    R::method<"to_axis_angle($self)", &to_axis_angle>(),
    R::method<"to_scaled_axis($self)", &linal::to_scaled_axis<double>>(),
    R::method<"to_euler($self, order)", &generic::to_euler<DQuat>>(),
    R::method<"xyz($self)", &linal::xyz<double>>(),
};

// There is one property per component, each through a member pointer, named as in with_fields and
// the signature.
const PropertyRow properties[] = {
    property<"x", &member<&DQuat::x>>(),
    property<"y", &member<&DQuat::y>>(),
    property<"z", &member<&DQuat::z>>(),
    property<"w", &member<&DQuat::w>>(),
};

// Quat lists its own class constants, IDENTITY and NAN, whereas the matrix classes take theirs
// from generic::matrix_constants.
const ClassAttrRow constants[] = {
    class_attr<"IDENTITY", &DQuat::identity>(),
    class_attr<"NAN", &generic::nan_value<DQuat>>(),
};

// Binds the signature to quat_new, whose parameters come in the same order: x, y, z, w, then the
// state.
const auto ctor = R::constructor<signature, &quat_new>();

// Both repr and str get slots here, using the flat formatters, whereas the matrix classes register
// only repr.
const SlotRow slots[] = {
    slot<Py_tp_repr, &flat_repr<DQuat>>(),
    slot<Py_tp_str, &flat_str<DQuat>>(),
};

// Builds the class from the tables above. It is handed to the holder by pointer rather than called
// here.
ClassSpec quat_spec() {
    // The docstring comes from the same signature the constructor is bound to.
    ClassSpec s = value_class<DQuat>(doc<signature>());
    // The fields are listed in component order, x, y, z, w, matching the properties and the
    // constructor parameters.
    s.with_fields({"x", "y", "z", "w"});
    // ArithmeticSlots pairs DQuat with DVec3 through convert_quat and convert_vec3. The constants
    // come from the local table above, not the shared matrix one.
    s.add(methods).add(properties).add(constants).add(Arithmetic::rows()).add(slots).add(ctor);
    return s;
}

}  // namespace

// quat_spec is not constexpr, so under constinit it cannot run during static initialization. Only
// the pointer is stored here.
constinit LazyClass ClassOf<DQuat>::cls{&quat_spec};

}  // namespace verodavi

// Affine3: the double-precision affine transform class (a 3x3 matrix and a translation).
#include <linal/affine3.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec3;

using R = RowsOf<DAffine3>;
// Describes both the constructor's parameters (ctor) and the class doc text (affine3_spec).
constexpr auto signature = R::signature<"(translation=None, rotation=None, *, __pickle_state__=None)">;
// Names the value in failure messages of pickle-state decoding and of from_json and try_from_json.
constexpr FixedString expecting = "a sequence of 12 f64values";

// Note the parameter order, translation first, the reverse of the storage order.
DAffine3 affine3_new(std::optional<DVec3> translation, std::optional<DMat3> rotation, std::optional<StateBytes> state) {
    // A pickle state takes precedence: translation and rotation are then ignored, and the state is
    // decoded with `expecting` naming the value in its error.
    if (state) return decode_state<DAffine3>(*state, expecting.view());
    require<signature, " and ">(translation, rotation);  // its text joins the two with "and"
    // The value is stored matrix first, then translation, so the braces take rotation before
    // translation.
    return {*rotation, *translation};
}

// Composition a * b (b acts first); anything that is not an affine transform answers NotImplemented.
PyObject *multiply(PyObject *a, PyObject *b) {
    // Only an exact Affine3 on the left is handled, so a subclass instance answers NotImplemented.
    // Exact floats and ints on the right are turned away before any attribute lookup, leaving
    // scalar products to the other operand.
    if (!is_exactly<DAffine3>(a) || PyFloat_CheckExact(b) || PyLong_CheckExact(b)) Py_RETURN_NOTIMPLEMENTED;
    // Both operands are exact Affine3 objects, so their values are used directly with no
    // conversion.
    if (is_exactly<DAffine3>(b))
        return new_value_from<DAffine3>([&] { return value_of<DAffine3>(a) * value_of<DAffine3>(b); });
    DAffine3 r;
    // Any other right operand is duck-typed through its matrix3 and translation attributes. The
    // conversion error is dropped so that NotImplemented lets Python try the reflected operation.
    if (!convert_affine3(b, r)) {
        discard_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    return new_value_from<DAffine3>([&] { return value_of<DAffine3>(a) * r; });
}

// The only repr that shows the values' debug forms: "DMat3 { x_axis: DVec3(1.0, 0.0, 0.0), ... }".
PyObject *repr(PyObject *self) {
    // Every vector below is written as "DVec3(x, y, z)" with each component in its debug number
    // form.
    const DAffine3 &a = value_of<DAffine3>(self);
    auto vec = [](std::string &s, const DVec3 &v) {
        s += "DVec3(";
        append_debug_number(s, v.x);
        s += ", ";
        append_debug_number(s, v.y);
        s += ", ";
        append_debug_number(s, v.z);
        s += ')';
    };
    // For the identity this gives "Affine3(matrix3=DMat3 { x_axis: DVec3(1.0, 0.0, 0.0), y_axis:
    // ..., z_axis: ... }, translation=DVec3(0.0, 0.0, 0.0))".
    std::string s = "Affine3(matrix3=DMat3 { x_axis: ";
    vec(s, a.matrix3.x_axis);
    s += ", y_axis: ";
    vec(s, a.matrix3.y_axis);
    s += ", z_axis: ";
    vec(s, a.matrix3.z_axis);
    s += " }, translation=";
    vec(s, a.translation);
    s += ')';
    return to_python(s);
}

// ---- constructors --------------------------------------------------------------------------------

// A vector is a translation, a matrix a linear map; an object that is both is read as a vector.
DAffine3 just(PyObject *component) {
    // Vec3 is tried first, so a sequence of three numbers, or an object with x, y and z, becomes a
    // translation.
    DVec3 v;
    if (convert_vec3(component, v)) return DAffine3::from_translation(v);
    // Clears the Vec3 failure so that the Mat3 attempt starts with no error set.
    discard_error();
    DMat3 m;
    if (convert_mat3(component, m)) return DAffine3::from_mat3(m);
    discard_error();
    // Both failures have been discarded, so only this TypeError reaches the caller.
    raise(PyExc_TypeError, "expected Vec3 or Mat3");
}

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    R::method<"__getnewargs_ex__($self)", &getnewargs<DAffine3>>(),
    R::method<"to_dict($self)", &to_tuple<DAffine3>>(),
    R::static_method<"from_dict(obj)", &from_dict<DAffine3, matrix_dict_texts>>(),
    R::static_method<"try_from_dict(obj)", &try_from_dict<DAffine3, matrix_dict_texts>>(),
    R::method<"to_json($self)", &to_json<DAffine3>>(),
    R::static_method<"from_json(json)", &from_json<DAffine3, expecting>>(),
    R::static_method<"try_from_json(json)", &try_from_json<DAffine3, expecting>>(),

    R::static_method<"from_cols(x_axis, y_axis, z_axis, w_axis)", &DAffine3::from_cols>(),
    R::static_method<"from_cols_array(m)", &from_array<DAffine3>>(),
    R::static_method<"from_cols_array_2d(m)", &generic::from_cols_array_2d<DAffine3>>(),
    R::static_method<"from_mat3(mat3)", &DAffine3::from_mat3>(),
    R::static_method<"from_mat3_translation(mat3, translation)", &DAffine3::from_mat3_translation>(),
    R::static_method<"from_mat4(m)", &DAffine3::from_mat4>(),
    R::static_method<"from_quat(rotation)", &DAffine3::from_quat>(),
    R::static_method<"from_axis_angle(axis, angle)", &DAffine3::from_axis_angle>(),
    R::static_method<"from_rotation_x(angle)", &DAffine3::from_rotation_x>(),
    R::static_method<"from_rotation_y(angle)", &DAffine3::from_rotation_y>(),
    R::static_method<"from_rotation_z(angle)", &DAffine3::from_rotation_z>(),
    R::static_method<"from_rotation_translation(rotation, translation)", &DAffine3::from_rotation_translation>(),
    R::static_method<"from_scale(scale)", &DAffine3::from_scale>(),
    R::static_method<"from_scale_rotation_translation(scale, rotation, translation)",
                     &DAffine3::from_scale_rotation_translation>(),
    R::static_method<"from_translation(translation)", &DAffine3::from_translation>(),
    R::static_method<"just(component)", &just>(),
    R::static_method<"look_to_rh(eye, dir, up)", &DAffine3::look_to_rh>(),
    R::static_method<"look_to_lh(eye, dir, up)", &DAffine3::look_to_lh>(),
    R::static_method<"look_at_rh(eye, center, up)", &DAffine3::look_at_rh>(),
    R::static_method<"look_at_lh(eye, center, up)", &DAffine3::look_at_lh>(),
    R::method<"transform_point3($self, rhs)", &generic::transform_point3<DAffine3>>(),
    R::method<"transform_vector3($self, rhs)", &generic::transform_vector3<DAffine3>>(),
    R::method<"inverse($self)", &generic::inverse<DAffine3>>(),
    R::method<"to_scale_rotation_translation($self)", &generic::to_scale_rotation_translation<DAffine3>>(),
    R::method<"to_cols_array($self)", &to_list<DAffine3>>(),
    R::method<"to_cols_array_2d($self)", &generic::to_cols_array_2d<DAffine3>>(),
    R::method<"to_numpy($self)", &generic::to_numpy<DAffine3>>(),
    R::method<"__array__($self, dtype=None, copy=None)", &generic::array<DAffine3>>(),
    R::static_method<"from_numpy(array)", &generic::from_numpy<DAffine3>>(),
    R::method<"is_finite($self)", &generic::is_finite<DAffine3>>(),
    R::method<"is_nan($self)", &generic::is_nan<DAffine3>>(),
    R::method<"abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DAffine3>>(),
};

// Both properties read the stored members, matrix3 and translation.
const PropertyRow properties[] = {
    property<"matrix3", &member<&DAffine3::matrix3>>(),
    property<"translation", &member<&DAffine3::translation>>(),
};

// Parses the call against `signature` and hands the three optionals to affine3_new.
const auto ctor = R::constructor<signature, &affine3_new>();

// Comparison converts the other operand with convert_affine3, so duck-typed transforms can compare
// equal.
const SlotRow slots[] = {
    slot<Py_nb_multiply, &multiply>(),
    slot<Py_tp_richcompare, &richcompare<DAffine3, &convert_affine3>>(),
    slot<Py_tp_hash, &hash<DAffine3>>(),
    slot<Py_tp_repr, &repr>(),
};

ClassSpec affine3_spec() {
    // The class doc comes from the same signature text that the constructor parses.
    ClassSpec s = value_class<DAffine3>(doc<signature>());
    // The field names follow storage order: matrix first, then translation.
    s.with_fields({"matrix3", "translation"});
    s.add(methods).add(properties).add(generic::matrix_constants<DAffine3>()).add(slots).add(ctor);
    return s;
}

}  // namespace

// The class cell holds affine3_spec, the function that gives the class description; constinit sets
// the cell up at compile time, before any dynamic initialisation runs.
constinit LazyClass ClassOf<DAffine3>::cls{&affine3_spec};

}  // namespace verodavi

// Affine3: the double-precision affine transform class (a 3x3 matrix and a translation).
#include <linal/affine3.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec3;

constexpr FixedString signature = "Affine3(translation=None, rotation=None, *, __pickle_state__=None)";
constexpr FixedString expecting = "a sequence of 12 f64values";

// Note the parameter order, translation first, the reverse of the storage order.
DAffine3 affine3_new(std::optional<DVec3> translation, std::optional<DMat3> rotation,
                     std::optional<StateBytes> state) {
    if (state) return decode_state<DAffine3>(*state, expecting.view());
    if (!translation || !rotation) raise(PyExc_ValueError, "Affine3 requires translation and rotation arguments");
    return {*rotation, *translation};
}

DMat3 get_matrix3(const DAffine3 &a) { return a.matrix3; }
DVec3 get_translation(const DAffine3 &a) { return a.translation; }

// Composition a * b (b acts first); anything that is not an affine transform answers NotImplemented.
PyObject *multiply(PyObject *a, PyObject *b) {
    if (!is_exactly<DAffine3>(a) || PyFloat_CheckExact(b) || PyLong_CheckExact(b)) Py_RETURN_NOTIMPLEMENTED;
    if (is_exactly<DAffine3>(b))
        return new_value_from<DAffine3>([&] { return value_of<DAffine3>(a) * value_of<DAffine3>(b); });
    DAffine3 r;
    if (!convert_affine3(b, r)) {
        discard_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    return new_value_from<DAffine3>([&] { return value_of<DAffine3>(a) * r; });
}

// The only repr that shows the values' debug forms: "DMat3 { x_axis: DVec3(1.0, 0.0, 0.0), ... }".
PyObject *repr(PyObject *self) {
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

DAffine3 from_cols(DVec3 x, DVec3 y, DVec3 z, DVec3 w) { return DAffine3::from_cols(x, y, z, w); }
DAffine3 from_mat4(DMat4 m) { return DAffine3::from_mat4(m); }
DAffine3 from_scale(DVec3 k) { return DAffine3::from_scale(k); }
DAffine3 from_translation(DVec3 t) { return DAffine3::from_translation(t); }

// A vector is a translation, a matrix a linear map; an object that is both is read as a vector.
DAffine3 just(PyObject *component) {
    DVec3 v;
    if (convert_vec3(component, v)) return DAffine3::from_translation(v);
    discard_error();
    DMat3 m;
    if (convert_mat3(component, m)) return DAffine3::from_mat3(m);
    discard_error();
    raise(PyExc_TypeError, "expected Vec3 or Mat3");
}

DAffine3 look_to_rh(DVec3 eye, DVec3 dir, DVec3 up) { return DAffine3::look_to_rh(eye, dir, up); }
DAffine3 look_to_lh(DVec3 eye, DVec3 dir, DVec3 up) { return DAffine3::look_to_lh(eye, dir, up); }

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    method<"Affine3", "__getnewargs_ex__($self)", &getnewargs<DAffine3>>(),
    method<"Affine3", "to_dict($self)", &to_tuple<DAffine3>>(),
    static_method<"Affine3", "from_dict(obj)", &from_dict<DAffine3, matrix_dict_texts>>(),
    static_method<"Affine3", "try_from_dict(obj)", &try_from_dict<DAffine3, matrix_dict_texts>>(),
    method<"Affine3", "to_json($self)", &to_json<DAffine3>>(),
    static_method<"Affine3", "from_json(json)", &from_json<DAffine3, expecting>>(),
    static_method<"Affine3", "try_from_json(json)", &try_from_json<DAffine3, expecting>>(),

    static_method<"Affine3", "from_cols(x_axis, y_axis, z_axis, w_axis)", &from_cols>(),
    static_method<"Affine3", "from_cols_array(m)", &from_array<DAffine3>>(),
    static_method<"Affine3", "from_cols_array_2d(m)", &generic::from_cols_array_2d<DAffine3>>(),
    static_method<"Affine3", "from_mat3(mat3)", &generic::from_mat3<DAffine3>>(),
    static_method<"Affine3", "from_mat3_translation(mat3, translation)", &generic::from_mat3_translation<DAffine3>>(),
    static_method<"Affine3", "from_mat4(m)", &from_mat4>(),
    static_method<"Affine3", "from_quat(rotation)", &generic::from_quat<DAffine3>>(),
    static_method<"Affine3", "from_axis_angle(axis, angle)", &generic::from_axis_angle<DAffine3>>(),
    static_method<"Affine3", "from_rotation_x(angle)", &generic::from_rotation_x<DAffine3>>(),
    static_method<"Affine3", "from_rotation_y(angle)", &generic::from_rotation_y<DAffine3>>(),
    static_method<"Affine3", "from_rotation_z(angle)", &generic::from_rotation_z<DAffine3>>(),
    static_method<"Affine3", "from_rotation_translation(rotation, translation)", &generic::from_rotation_translation<DAffine3>>(),
    static_method<"Affine3", "from_scale(scale)", &from_scale>(),
    static_method<"Affine3", "from_scale_rotation_translation(scale, rotation, translation)",
                  &generic::from_scale_rotation_translation<DAffine3>>(),
    static_method<"Affine3", "from_translation(translation)", &from_translation>(),
    static_method<"Affine3", "just(component)", &just>(),
    static_method<"Affine3", "look_to_rh(eye, dir, up)", &look_to_rh>(),
    static_method<"Affine3", "look_to_lh(eye, dir, up)", &look_to_lh>(),
    static_method<"Affine3", "look_at_rh(eye, center, up)", &generic::look_at_rh<DAffine3>>(),
    static_method<"Affine3", "look_at_lh(eye, center, up)", &generic::look_at_lh<DAffine3>>(),
    method<"Affine3", "transform_point3($self, rhs)", &generic::transform_point3<DAffine3>>(),
    method<"Affine3", "transform_vector3($self, rhs)", &generic::transform_vector3<DAffine3>>(),
    method<"Affine3", "inverse($self)", &generic::inverse<DAffine3>>(),
    method<"Affine3", "to_scale_rotation_translation($self)", &generic::to_scale_rotation_translation<DAffine3>>(),
    method<"Affine3", "to_cols_array($self)", &to_list<DAffine3>>(),
    method<"Affine3", "to_cols_array_2d($self)", &generic::to_cols_array_2d<DAffine3>>(),
    method<"Affine3", "to_numpy($self)", &generic::to_numpy<DAffine3>>(),
    method<"Affine3", "__array__($self, dtype=None, copy=None)", &generic::array<DAffine3>>(),
    static_method<"Affine3", "from_numpy(array)", &generic::from_numpy<DAffine3, "Affine3">>(),
    method<"Affine3", "is_finite($self)", &generic::is_finite<DAffine3>>(),
    method<"Affine3", "is_nan($self)", &generic::is_nan<DAffine3>>(),
    method<"Affine3", "abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DAffine3>>(),
};

const PropertyRow properties[] = {
    property<"matrix3", &get_matrix3>(),
    property<"translation", &get_translation>(),
};

const auto ctor = constructor<"Affine3", signature, &affine3_new>();

const SlotRow slots[] = {
    slot<Py_nb_multiply, &multiply>(),
    slot<Py_tp_richcompare, &richcompare<DAffine3, &convert_affine3>>(),
    slot<Py_tp_hash, &hash<DAffine3>>(),
    slot<Py_tp_repr, &repr>(),
};

ClassSpec affine3_spec() {
    ClassSpec s = value_class<DAffine3>("Affine3", doc<signature>());
    s.with_fields({"matrix3", "translation"});
    s.add(methods).add(properties).add(generic::matrix_constants<DAffine3>()).add(slots).add(ctor);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DAffine3>::cls{&affine3_spec};

}  // namespace verodavi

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

DAffine3 identity() { return DAffine3::identity(); }
DAffine3 zero() { return DAffine3::zero(); }
DAffine3 nan_affine3() {
    Flat<DAffine3> c;
    c.fill(std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}));
    return from_flat<DAffine3>(c);
}

// Composition a * b (b acts first); anything that is not an affine transform answers NotImplemented.
PyObject *multiply(PyObject *a, PyObject *b) {
    if (!is_exactly<DAffine3>(a) || PyFloat_CheckExact(b) || PyLong_CheckExact(b)) Py_RETURN_NOTIMPLEMENTED;
    DAffine3 r;
    if (!convert_affine3(b, r)) {
        discard_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    return new_value(value_of<DAffine3>(a) * r);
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
DAffine3 from_cols_array(FlatSequence<12> m) { return from_values<DAffine3>(m.values); }
DAffine3 from_cols_array_2d(NestedSequence<4, 3> m) { return from_values<DAffine3>(m.values); }
DAffine3 from_mat3(DMat3 m) { return DAffine3::from_mat3(m); }
DAffine3 from_mat3_translation(DMat3 m, DVec3 t) { return DAffine3::from_mat3_translation(m, t); }
DAffine3 from_mat4(DMat4 m) { return DAffine3::from_mat4(m); }
DAffine3 from_quat(DQuat q) { return DAffine3::from_quat(q); }
DAffine3 from_axis_angle(DVec3 axis, double angle) { return DAffine3::from_axis_angle(axis, angle); }
DAffine3 from_rotation_x(double angle) { return DAffine3::from_rotation_x(angle); }
DAffine3 from_rotation_y(double angle) { return DAffine3::from_rotation_y(angle); }
DAffine3 from_rotation_z(double angle) { return DAffine3::from_rotation_z(angle); }
DAffine3 from_rotation_translation(DQuat q, DVec3 t) { return DAffine3::from_rotation_translation(q, t); }
DAffine3 from_scale(DVec3 k) { return DAffine3::from_scale(k); }
DAffine3 from_scale_rotation_translation(DVec3 k, DQuat q, DVec3 t) {
    return DAffine3::from_scale_rotation_translation(k, q, t);
}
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
DAffine3 look_at_rh(DVec3 eye, DVec3 center, DVec3 up) { return DAffine3::look_at_rh(eye, center, up); }
DAffine3 look_at_lh(DVec3 eye, DVec3 center, DVec3 up) { return DAffine3::look_at_lh(eye, center, up); }

// ---- methods -------------------------------------------------------------------------------------

DVec3 transform_point3(const DAffine3 &a, DVec3 p) { return linal::transform_point3(a, p); }
DVec3 transform_vector3(const DAffine3 &a, DVec3 v) { return linal::transform_vector3(a, v); }
DAffine3 inverse(const DAffine3 &a) { return linal::inverse(a); }
std::tuple<DVec3, DQuat, DVec3> to_scale_rotation_translation(const DAffine3 &a) {
    const auto d = linal::to_scale_rotation_translation(a);
    return {d.scale, d.rotation, d.translation};
}
PyObject *to_cols_array_2d(const DAffine3 &a) { return nested_list(flat(a), 4, 3); }
PyObject *to_numpy(const DAffine3 &a) { return matrix_array(flat(a), 3, 4).release(); }
PyObject *array(const DAffine3 &a, std::optional<PyObject *> dtype, std::optional<PyObject *> copy) {
    return numpy::array_protocol(matrix_array(flat(a), 3, 4), dtype.value_or(nullptr), copy.value_or(nullptr))
        .release();
}
DAffine3 from_numpy(numpy::Array2 a) {
    a.expect_shape(3, 4, "Affine3");
    Flat<DAffine3> c;
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t r = 0; r < 3; ++r) c[col * 3 + r] = a.at(r, col);
    return from_flat<DAffine3>(c);
}
bool is_finite(const DAffine3 &a) { return linal::is_finite(a); }
bool is_nan(const DAffine3 &a) { return linal::is_nan(a); }
bool abs_diff_eq(const DAffine3 &a, DAffine3 rhs, double max_abs_diff) {
    return linal::abs_diff_eq(a, rhs, max_abs_diff);
}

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
    static_method<"Affine3", "from_cols_array(m)", &from_cols_array>(),
    static_method<"Affine3", "from_cols_array_2d(m)", &from_cols_array_2d>(),
    static_method<"Affine3", "from_mat3(mat3)", &from_mat3>(),
    static_method<"Affine3", "from_mat3_translation(mat3, translation)", &from_mat3_translation>(),
    static_method<"Affine3", "from_mat4(m)", &from_mat4>(),
    static_method<"Affine3", "from_quat(rotation)", &from_quat>(),
    static_method<"Affine3", "from_axis_angle(axis, angle)", &from_axis_angle>(),
    static_method<"Affine3", "from_rotation_x(angle)", &from_rotation_x>(),
    static_method<"Affine3", "from_rotation_y(angle)", &from_rotation_y>(),
    static_method<"Affine3", "from_rotation_z(angle)", &from_rotation_z>(),
    static_method<"Affine3", "from_rotation_translation(rotation, translation)", &from_rotation_translation>(),
    static_method<"Affine3", "from_scale(scale)", &from_scale>(),
    static_method<"Affine3", "from_scale_rotation_translation(scale, rotation, translation)",
                  &from_scale_rotation_translation>(),
    static_method<"Affine3", "from_translation(translation)", &from_translation>(),
    static_method<"Affine3", "just(component)", &just>(),
    static_method<"Affine3", "look_to_rh(eye, dir, up)", &look_to_rh>(),
    static_method<"Affine3", "look_to_lh(eye, dir, up)", &look_to_lh>(),
    static_method<"Affine3", "look_at_rh(eye, center, up)", &look_at_rh>(),
    static_method<"Affine3", "look_at_lh(eye, center, up)", &look_at_lh>(),
    method<"Affine3", "transform_point3($self, rhs)", &transform_point3>(),
    method<"Affine3", "transform_vector3($self, rhs)", &transform_vector3>(),
    method<"Affine3", "inverse($self)", &inverse>(),
    method<"Affine3", "to_scale_rotation_translation($self)", &to_scale_rotation_translation>(),
    method<"Affine3", "to_cols_array($self)", &to_list<DAffine3>>(),
    method<"Affine3", "to_cols_array_2d($self)", &to_cols_array_2d>(),
    method<"Affine3", "to_numpy($self)", &to_numpy>(),
    method<"Affine3", "__array__($self, dtype=None, copy=None)", &array>(),
    static_method<"Affine3", "from_numpy(array)", &from_numpy>(),
    method<"Affine3", "is_finite($self)", &is_finite>(),
    method<"Affine3", "is_nan($self)", &is_nan>(),
    method<"Affine3", "abs_diff_eq($self, rhs, max_abs_diff)", &abs_diff_eq>(),
};

const PropertyRow properties[] = {
    property<"matrix3", &get_matrix3>(),
    property<"translation", &get_translation>(),
};

const ClassAttrRow constants[] = {
    class_attr<"IDENTITY", &identity>(),
    class_attr<"ZERO", &zero>(),
    class_attr<"NAN", &nan_affine3>(),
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
    s.add(methods).add(properties).add(constants).add(slots).add(ctor);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DAffine3>::cls{&affine3_spec};

}  // namespace verodavi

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

DMat3 identity() { return DMat3::identity(); }
DMat3 zero() { return DMat3::zero(); }
DMat3 nan_mat3() {
    Flat<DMat3> c;
    c.fill(std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}));
    return from_flat<DMat3>(c);
}

PyObject *repr(PyObject *self) {
    return to_python(components_text(flat(value_of<DMat3>(self)), "Mat3(", 3, ")"));
}

using Slots = MatrixSlots<DMat3, DVec3, &convert_mat3, &convert_vec3>;

// ---- columns, rows and flat forms ----------------------------------------------------------------

DVec3 col(const DMat3 &m, MatIndex index) {
    if (index.value > 2) raise(PyExc_IndexError, "column index out of range");
    return m.col(static_cast<unsigned>(index.value));
}
DVec3 row(const DMat3 &m, MatIndex index) {
    if (index.value > 2) raise(PyExc_IndexError, "row index out of range");
    return m.row(static_cast<unsigned>(index.value));
}
PyObject *to_cols_array_2d(const DMat3 &m) { return nested_list(flat(m), 3, 3); }
DMat3 from_cols_array(FlatSequence<9> m) { return from_values<DMat3>(m.values); }
DMat3 from_cols_array_2d(NestedSequence<3, 3> m) { return from_values<DMat3>(m.values); }
PyObject *to_numpy(const DMat3 &m) { return matrix_array(flat(m), 3, 3).release(); }
PyObject *array(const DMat3 &m, std::optional<PyObject *> dtype, std::optional<PyObject *> copy) {
    return numpy::array_protocol(matrix_array(flat(m), 3, 3), dtype.value_or(nullptr), copy.value_or(nullptr))
        .release();
}
DMat3 from_numpy(numpy::Array2 a) {
    a.expect_shape(3, 3, "Mat3");
    return {{a.at(0, 0), a.at(1, 0), a.at(2, 0)}, {a.at(0, 1), a.at(1, 1), a.at(2, 1)}, {a.at(0, 2), a.at(1, 2), a.at(2, 2)}};
}

// ---- constructors --------------------------------------------------------------------------------

DMat3 from_cols(DVec3 x, DVec3 y, DVec3 z) { return DMat3::from_cols(x, y, z); }
DMat3 from_diagonal(DVec3 d) { return DMat3::from_diagonal(d); }
DMat3 from_quat(DQuat q) { return DMat3::from_quat(q); }
DMat3 from_axis_angle(DVec3 axis, double angle) { return DMat3::from_axis_angle(axis, angle); }
DMat3 from_scaled_axis(DVec3 v) { return DMat3::from_scaled_axis(v); }
DMat3 from_rotation_x(double angle) { return DMat3::from_rotation_x(angle); }
DMat3 from_rotation_y(double angle) { return DMat3::from_rotation_y(angle); }
DMat3 from_rotation_z(double angle) { return DMat3::from_rotation_z(angle); }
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

std::tuple<double, double, double> to_euler(const DMat3 &m, EulerRot order) {
    const auto e = linal::to_euler(m, order);
    return {e.a, e.b, e.c};
}
DVec2 transform_point2(const DMat3 &m, DVec2 p) { return linal::transform_point2(m, p); }
DVec2 transform_vector2(const DMat3 &m, DVec2 v) { return linal::transform_vector2(m, v); }
DVec3 mul_vec3(const DMat3 &m, DVec3 v) { return linal::mul_vec3(m, v); }
DVec3 mul_transpose_vec3(const DMat3 &m, DVec3 v) { return linal::mul_transpose_vec3(m, v); }
DMat3 mul_mat3(const DMat3 &m, DMat3 rhs) { return linal::mul_mat3(m, rhs); }
DMat3 add_mat3(const DMat3 &m, DMat3 rhs) { return linal::add_mat3(m, rhs); }
DMat3 sub_mat3(const DMat3 &m, DMat3 rhs) { return linal::sub_mat3(m, rhs); }
DMat3 mul_scalar(const DMat3 &m, double s) { return linal::mul_scalar(m, s); }
DMat3 div_scalar(const DMat3 &m, double s) { return linal::div_scalar(m, s); }
DMat3 mul_diagonal_scale(const DMat3 &m, DVec3 k) { return linal::mul_diagonal_scale(m, k); }
DMat3 transpose(const DMat3 &m) { return linal::transpose(m); }
double determinant(const DMat3 &m) { return linal::determinant(m); }
DMat3 inverse(const DMat3 &m) { return linal::inverse(m); }
std::optional<DMat3> try_inverse(const DMat3 &m) { return linal::try_inverse(m); }
DMat3 inverse_or_zero(const DMat3 &m) { return linal::inverse_or_zero(m); }
DMat3 abs(const DMat3 &m) { return linal::abs(m); }
DMat3 recip(const DMat3 &m) { return linal::recip(m); }
DVec3 diagonal(const DMat3 &m) { return linal::diagonal(m); }
bool is_finite(const DMat3 &m) { return linal::is_finite(m); }
bool is_nan(const DMat3 &m) { return linal::is_nan(m); }
bool abs_diff_eq(const DMat3 &m, DMat3 rhs, double max_abs_diff) { return linal::abs_diff_eq(m, rhs, max_abs_diff); }

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    method<"Mat3", "__getnewargs_ex__($self)", &getnewargs<DMat3>>(),
    method<"Mat3", "col($self, index)", &col>(),
    method<"Mat3", "row($self, index)", &row>(),
    method<"Mat3", "to_cols_array($self)", &to_list<DMat3>>(),
    method<"Mat3", "to_cols_array_2d($self)", &to_cols_array_2d>(),
    static_method<"Mat3", "from_cols_array(m)", &from_cols_array>(),
    static_method<"Mat3", "from_cols_array_2d(m)", &from_cols_array_2d>(),
    method<"Mat3", "to_dict($self)", &to_tuple<DMat3>>(),
    static_method<"Mat3", "from_dict(obj)", &from_dict<DMat3, matrix_dict_texts>>(),
    static_method<"Mat3", "try_from_dict(obj)", &try_from_dict<DMat3, matrix_dict_texts>>(),
    method<"Mat3", "to_json($self)", &to_json<DMat3>>(),
    static_method<"Mat3", "from_json(json)", &from_json<DMat3, expecting>>(),
    static_method<"Mat3", "try_from_json(json)", &try_from_json<DMat3, expecting>>(),
    method<"Mat3", "to_numpy($self)", &to_numpy>(),
    method<"Mat3", "__array__($self, dtype=None, copy=None)", &array>(),
    static_method<"Mat3", "from_numpy(array)", &from_numpy>(),

    static_method<"Mat3", "from_cols(x_axis, y_axis, z_axis)", &from_cols>(),
    static_method<"Mat3", "from_diagonal(diagonal)", &from_diagonal>(),
    static_method<"Mat3", "from_quat(rotation)", &from_quat>(),
    static_method<"Mat3", "from_axis_angle(axis, angle)", &from_axis_angle>(),
    static_method<"Mat3", "from_scaled_axis(v)", &from_scaled_axis>(),
    static_method<"Mat3", "from_rotation_x(angle)", &from_rotation_x>(),
    static_method<"Mat3", "from_rotation_y(angle)", &from_rotation_y>(),
    static_method<"Mat3", "from_rotation_z(angle)", &from_rotation_z>(),
    static_method<"Mat3", "from_euler(order, a, b, c)", &from_euler>(),
    method<"Mat3", "to_euler($self, order)", &to_euler>(),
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
    method<"Mat3", "mul_scalar($self, rhs)", &mul_scalar>(),
    method<"Mat3", "div_scalar($self, rhs)", &div_scalar>(),
    method<"Mat3", "mul_diagonal_scale($self, scale)", &mul_diagonal_scale>(),
    method<"Mat3", "transpose($self)", &transpose>(),
    method<"Mat3", "determinant($self)", &determinant>(),
    method<"Mat3", "inverse($self)", &inverse>(),
    method<"Mat3", "try_inverse($self)", &try_inverse>(),
    method<"Mat3", "inverse_or_zero($self)", &inverse_or_zero>(),
    method<"Mat3", "abs($self)", &abs>(),
    method<"Mat3", "recip($self)", &recip>(),
    method<"Mat3", "diagonal($self)", &diagonal>(),
    method<"Mat3", "is_finite($self)", &is_finite>(),
    method<"Mat3", "is_nan($self)", &is_nan>(),
    method<"Mat3", "abs_diff_eq($self, rhs, max_abs_diff)", &abs_diff_eq>(),
};

const PropertyRow properties[] = {
    property<"x_axis", &get_x_axis>(),
    property<"y_axis", &get_y_axis>(),
    property<"z_axis", &get_z_axis>(),
};

const ClassAttrRow constants[] = {
    class_attr<"IDENTITY", &identity>(),
    class_attr<"ZERO", &zero>(),
    class_attr<"NAN", &nan_mat3>(),
};

const auto ctor = constructor<"Mat3", signature, &mat3_new>();

const SlotRow slots[] = {
    slot<Py_nb_add, &Slots::add_or_subtract<false>>(),
    slot<Py_nb_subtract, &Slots::add_or_subtract<true>>(),
    slot<Py_nb_multiply, &Slots::multiply>(),
    slot<Py_nb_true_divide, &Slots::divide>(),
    slot<Py_nb_negative, &Slots::negative>(),
    slot<Py_tp_richcompare, &richcompare<DMat3, &convert_mat3>>(),
    slot<Py_tp_hash, &hash<DMat3>>(),
    slot<Py_tp_repr, &repr>(),
};

ClassSpec mat3_spec() {
    ClassSpec s = value_class<DMat3>("Mat3", doc<signature>());
    s.with_fields({"x_axis", "y_axis", "z_axis"});
    s.add(methods).add(properties).add(constants).add(slots).add(ctor);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DMat3>::cls{&mat3_spec};

}  // namespace verodavi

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

DMat4 identity() { return DMat4::identity(); }
DMat4 zero() { return DMat4::zero(); }
DMat4 nan_mat4() {
    Flat<DMat4> c;
    c.fill(std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}));
    return from_flat<DMat4>(c);
}

PyObject *repr(PyObject *self) {
    return to_python(components_text(flat(value_of<DMat4>(self)), "Mat4(", 4, ")"));
}

using Slots = MatrixSlots<DMat4, DVec4, &convert_mat4, &convert_vec4>;

// ---- columns, rows and flat forms ----------------------------------------------------------------

DVec4 col(const DMat4 &m, MatIndex index) {
    if (index.value > 3) raise(PyExc_IndexError, "column index out of range");
    return m.col(static_cast<unsigned>(index.value));
}
DVec4 row(const DMat4 &m, MatIndex index) {
    if (index.value > 3) raise(PyExc_IndexError, "row index out of range");
    return m.row(static_cast<unsigned>(index.value));
}
PyObject *to_cols_array_2d(const DMat4 &m) { return nested_list(flat(m), 4, 4); }
DMat4 from_cols(DVec4 x, DVec4 y, DVec4 z, DVec4 w) { return DMat4::from_cols(x, y, z, w); }
DMat4 from_cols_array(FlatSequence<16> m) { return from_values<DMat4>(m.values); }
DMat4 from_cols_array_2d(NestedSequence<4, 4> m) { return from_values<DMat4>(m.values); }
PyObject *to_numpy(const DMat4 &m) { return matrix_array(flat(m), 4, 4).release(); }
PyObject *array(const DMat4 &m, std::optional<PyObject *> dtype, std::optional<PyObject *> copy) {
    return numpy::array_protocol(matrix_array(flat(m), 4, 4), dtype.value_or(nullptr), copy.value_or(nullptr))
        .release();
}
DMat4 from_numpy(numpy::Array2 a) {
    a.expect_shape(4, 4, "Mat4");
    Flat<DMat4> c;
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t r = 0; r < 4; ++r) c[col * 4 + r] = a.at(r, col);
    return from_flat<DMat4>(c);
}

// ---- products and element-wise methods ----------------------------------------------------------

DMat4 mul_mat4(const DMat4 &m, DMat4 rhs) { return linal::mul_mat4(m, rhs); }
DMat4 add_mat4(const DMat4 &m, DMat4 rhs) { return linal::add_mat4(m, rhs); }
DMat4 sub_mat4(const DMat4 &m, DMat4 rhs) { return linal::sub_mat4(m, rhs); }
DMat4 mul_scalar(const DMat4 &m, double s) { return linal::mul_scalar(m, s); }
DMat4 div_scalar(const DMat4 &m, double s) { return linal::div_scalar(m, s); }
DVec4 mul_vec4(const DMat4 &m, DVec4 v) { return linal::mul_vec4(m, v); }
DVec4 mul_transpose_vec4(const DMat4 &m, DVec4 v) { return linal::mul_transpose_vec4(m, v); }
DMat4 mul_diagonal_scale(const DMat4 &m, DVec4 k) { return linal::mul_diagonal_scale(m, k); }
bool abs_diff_eq(const DMat4 &m, DMat4 rhs, double max_abs_diff) { return linal::abs_diff_eq(m, rhs, max_abs_diff); }
DMat4 abs(const DMat4 &m) { return linal::abs(m); }
DMat4 recip(const DMat4 &m) { return linal::recip(m); }
bool is_nan(const DMat4 &m) { return linal::is_nan(m); }
bool is_finite(const DMat4 &m) { return linal::is_finite(m); }
DVec4 diagonal(const DMat4 &m) { return linal::diagonal(m); }
DMat4 transpose(const DMat4 &m) { return linal::transpose(m); }
DMat4 from_diagonal(DVec4 d) { return DMat4::from_diagonal(d); }
DMat4 from_axis_angle(DVec3 axis, double angle) { return DMat4::from_axis_angle(axis, angle); }
DMat4 from_rotation_x(double angle) { return DMat4::from_rotation_x(angle); }
DMat4 from_rotation_y(double angle) { return DMat4::from_rotation_y(angle); }
DMat4 from_rotation_z(double angle) { return DMat4::from_rotation_z(angle); }

// ---- inversion, affine constructors and decomposition -------------------------------------------

double determinant(const DMat4 &m) { return linal::determinant(m); }
DMat4 inverse(const DMat4 &m) { return linal::inverse(m); }
std::optional<DMat4> try_inverse(const DMat4 &m) { return linal::try_inverse(m); }
DMat4 inverse_or_zero(const DMat4 &m) { return linal::inverse_or_zero(m); }
DMat4 from_mat3(DMat3 m) { return DMat4::from_mat3(m); }
DMat4 from_mat3_translation(DMat3 m, DVec3 t) { return DMat4::from_mat3_translation(m, t); }
DMat4 from_translation(DVec3 t) { return DMat4::from_translation(t); }
DMat4 from_scale(DVec3 s) { return DMat4::from_scale(s); }
DMat4 from_quat(DQuat q) { return DMat4::from_quat(q); }
DMat4 from_rotation_translation(DQuat q, DVec3 t) { return DMat4::from_rotation_translation(q, t); }
DMat4 from_scale_rotation_translation(DVec3 s, DQuat q, DVec3 t) {
    return DMat4::from_scale_rotation_translation(s, q, t);
}
std::tuple<DVec3, DQuat, DVec3> to_scale_rotation_translation(const DMat4 &m) {
    const auto d = linal::to_scale_rotation_translation(m);
    return {d.scale, d.rotation, d.translation};
}
DMat4 from_euler(EulerRot order, double a, double b, double c) { return DMat4::from_euler(order, a, b, c); }
std::tuple<double, double, double> to_euler(const DMat4 &m, EulerRot order) {
    const auto e = linal::to_euler(m, order);
    return {e.a, e.b, e.c};
}
DVec3 transform_point3(const DMat4 &m, DVec3 p) { return linal::transform_point3(m, p); }
DVec3 transform_vector3(const DMat4 &m, DVec3 v) { return linal::transform_vector3(m, v); }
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
DMat4 look_at_lh(DVec3 eye, DVec3 center, DVec3 up) { return DMat4::look_at_lh(eye, center, up); }
DMat4 look_at_rh(DVec3 eye, DVec3 center, DVec3 up) { return DMat4::look_at_rh(eye, center, up); }
DMat4 look_to_lh(DVec3 eye, DVec3 dir, DVec3 up) { return DMat4::look_to_lh(eye, dir, up); }
DMat4 look_to_rh(DVec3 eye, DVec3 dir, DVec3 up) { return DMat4::look_to_rh(eye, dir, up); }

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    method<"Mat4", "__getnewargs_ex__($self)", &getnewargs<DMat4>>(),
    method<"Mat4", "col($self, index)", &col>(),
    method<"Mat4", "row($self, index)", &row>(),
    method<"Mat4", "to_cols_array($self)", &to_list<DMat4>>(),
    method<"Mat4", "to_cols_array_2d($self)", &to_cols_array_2d>(),
    static_method<"Mat4", "from_cols(x_axis, y_axis, z_axis, w_axis)", &from_cols>(),
    static_method<"Mat4", "from_cols_array(m)", &from_cols_array>(),
    static_method<"Mat4", "from_cols_array_2d(m)", &from_cols_array_2d>(),
    method<"Mat4", "to_numpy($self)", &to_numpy>(),
    method<"Mat4", "__array__($self, dtype=None, copy=None)", &array>(),
    static_method<"Mat4", "from_numpy(array)", &from_numpy>(),

    method<"Mat4", "mul_mat4($self, rhs)", &mul_mat4>(),
    method<"Mat4", "add_mat4($self, rhs)", &add_mat4>(),
    method<"Mat4", "sub_mat4($self, rhs)", &sub_mat4>(),
    method<"Mat4", "mul_scalar($self, rhs)", &mul_scalar>(),
    method<"Mat4", "div_scalar($self, rhs)", &div_scalar>(),
    method<"Mat4", "mul_vec4($self, rhs)", &mul_vec4>(),
    method<"Mat4", "mul_transpose_vec4($self, rhs)", &mul_transpose_vec4>(),
    method<"Mat4", "mul_diagonal_scale($self, scale)", &mul_diagonal_scale>(),
    method<"Mat4", "abs_diff_eq($self, rhs, max_abs_diff)", &abs_diff_eq>(),
    method<"Mat4", "abs($self)", &abs>(),
    method<"Mat4", "recip($self)", &recip>(),
    method<"Mat4", "is_nan($self)", &is_nan>(),
    method<"Mat4", "is_finite($self)", &is_finite>(),
    method<"Mat4", "diagonal($self)", &diagonal>(),
    method<"Mat4", "transpose($self)", &transpose>(),
    static_method<"Mat4", "from_diagonal(diagonal)", &from_diagonal>(),
    static_method<"Mat4", "from_axis_angle(axis, angle)", &from_axis_angle>(),
    static_method<"Mat4", "from_rotation_x(angle)", &from_rotation_x>(),
    static_method<"Mat4", "from_rotation_y(angle)", &from_rotation_y>(),
    static_method<"Mat4", "from_rotation_z(angle)", &from_rotation_z>(),

    method<"Mat4", "determinant($self)", &determinant>(),
    method<"Mat4", "inverse($self)", &inverse>(),
    method<"Mat4", "try_inverse($self)", &try_inverse>(),
    method<"Mat4", "inverse_or_zero($self)", &inverse_or_zero>(),
    static_method<"Mat4", "from_mat3(m)", &from_mat3>(),
    static_method<"Mat4", "from_mat3_translation(mat3, translation)", &from_mat3_translation>(),
    static_method<"Mat4", "from_translation(translation)", &from_translation>(),
    static_method<"Mat4", "from_scale(scale)", &from_scale>(),
    static_method<"Mat4", "from_quat(rotation)", &from_quat>(),
    static_method<"Mat4", "from_rotation_translation(rotation, translation)", &from_rotation_translation>(),
    static_method<"Mat4", "from_scale_rotation_translation(scale, rotation, translation)",
                  &from_scale_rotation_translation>(),
    method<"Mat4", "to_scale_rotation_translation($self)", &to_scale_rotation_translation>(),
    static_method<"Mat4", "from_euler(order, a, b, c)", &from_euler>(),
    method<"Mat4", "to_euler($self, order)", &to_euler>(),
    method<"Mat4", "transform_point3($self, rhs)", &transform_point3>(),
    method<"Mat4", "transform_vector3($self, rhs)", &transform_vector3>(),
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
    static_method<"Mat4", "look_at_lh(eye, center, up)", &look_at_lh>(),
    static_method<"Mat4", "look_at_rh(eye, center, up)", &look_at_rh>(),
    static_method<"Mat4", "look_to_lh(eye, dir, up)", &look_to_lh>(),
    static_method<"Mat4", "look_to_rh(eye, dir, up)", &look_to_rh>(),
};

const PropertyRow properties[] = {
    property<"x_axis", &get_x_axis>(),
    property<"y_axis", &get_y_axis>(),
    property<"z_axis", &get_z_axis>(),
    property<"w_axis", &get_w_axis>(),
};

const ClassAttrRow constants[] = {
    class_attr<"IDENTITY", &identity>(),
    class_attr<"ZERO", &zero>(),
    class_attr<"NAN", &nan_mat4>(),
};

const auto ctor = constructor<"Mat4", signature, &mat4_new>();

const SlotRow slots[] = {
    slot<Py_nb_add, &Slots::add_or_subtract<false>>(),
    slot<Py_nb_subtract, &Slots::add_or_subtract<true>>(),
    slot<Py_nb_multiply, &Slots::multiply>(),
    slot<Py_nb_true_divide, &Slots::divide>(),
    slot<Py_nb_negative, &Slots::negative>(),
    slot<Py_tp_richcompare, &richcompare<DMat4, &convert_mat4>>(),
    slot<Py_tp_hash, &hash<DMat4>>(),
    slot<Py_tp_repr, &repr>(),
};

ClassSpec mat4_spec() {
    ClassSpec s = value_class<DMat4>("Mat4", doc<signature>());
    s.with_fields({"x_axis", "y_axis", "z_axis", "w_axis"});
    s.add(methods).add(properties).add(constants).add(slots).add(ctor);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DMat4>::cls{&mat4_spec};

}  // namespace verodavi

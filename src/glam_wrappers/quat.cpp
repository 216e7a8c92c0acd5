// Quat: the double-precision quaternion class.
#include <linal/euler.hpp>
#include <linal/quat.hpp>

#include "glam_wrappers/glue.hpp"

namespace verodavi {

namespace {

using linal::DVec2;
using linal::DVec3;

constexpr FixedString signature = "Quat(x=0.0, y=0.0, z=0.0, w=1.0, *, __pickle_state__=None)";

DQuat quat_new(std::optional<double> x, std::optional<double> y, std::optional<double> z, std::optional<double> w,
               std::optional<StateBytes> state) {
    // The fields were converted (and had to be valid) even when the state replaces them.
    if (state) return decode_state<DQuat>(*state, "a sequence of 4 f64 values");
    return {x.value_or(0.0), y.value_or(0.0), z.value_or(0.0), w.value_or(1.0)};
}

double get_x(const DQuat &q) { return q.x; }
double get_y(const DQuat &q) { return q.y; }
double get_z(const DQuat &q) { return q.z; }
double get_w(const DQuat &q) { return q.w; }

// ---- operators -----------------------------------------------------------------------------------

// q * other: a quaternion (Hamilton product), else a 3-vector (rotation), else a number (scaling);
// the failed steps' errors are dropped. number * q scales.
PyObject *multiply(PyObject *a, PyObject *b) {
    if (is_exactly<DQuat>(a)) {
        const DQuat &q = value_of<DQuat>(a);
        if (is_exactly<DQuat>(b)) return new_value_from<DQuat>([&] { return q * value_of<DQuat>(b); });
        // A Vec3 is neither a 4-sequence nor has a w: it can only be the vector step.
        if (is_exactly<DVec3>(b)) return new_value_from<DVec3>([&] { return q * value_of<DVec3>(b); });
        if (!PyFloat_CheckExact(b) && !PyLong_CheckExact(b)) {
            DQuat r;
            if (convert_quat(b, r)) return new_value_from<DQuat>([&] { return q * r; });
            discard_error();
            DVec3 v;
            if (convert_vec3(b, v)) return new_value_from<DVec3>([&] { return q * v; });
            discard_error();
        }
        double s;
        if (try_double(b, s)) return new_value_from<DQuat>([&] { return q * s; });
        discard_error();
        raise(PyExc_TypeError, "unsupported operand type for *");
    }
    double s;
    if (try_double(a, s)) return new_value_from<DQuat>([&] { return value_of<DQuat>(b) * s; });
    discard_error();
    raise(PyExc_TypeError, "unsupported operand type for *");
}

template <bool Subtract>
PyObject *add_or_subtract(PyObject *a, PyObject *b) {
    if (!is_exactly<DQuat>(a) || PyFloat_CheckExact(b) || PyLong_CheckExact(b)) Py_RETURN_NOTIMPLEMENTED;
    const DQuat &q = value_of<DQuat>(a);
    if (is_exactly<DQuat>(b)) {
        const DQuat &r = value_of<DQuat>(b);
        return new_value_from<DQuat>([&] { return Subtract ? q - r : q + r; });
    }
    DQuat r;
    if (!convert_quat(b, r)) {
        discard_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    return new_value_from<DQuat>([&] { return Subtract ? q - r : q + r; });
}

PyObject *divide(PyObject *a, PyObject *b) {
    double s;
    if (!is_exactly<DQuat>(a)) Py_RETURN_NOTIMPLEMENTED;
    if (!try_double(b, s)) {
        discard_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    return new_value_from<DQuat>([&] { return value_of<DQuat>(a) / s; });
}

PyObject *negative(PyObject *self) { return new_value_from<DQuat>([&] { return -value_of<DQuat>(self); }); }

// ---- constructors --------------------------------------------------------------------------------

DQuat from_xyzw(double x, double y, double z, double w) { return {x, y, z, w}; }
DQuat from_euler(EulerRot order, double a, double b, double c) { return linal::quat_from_euler(order, a, b, c); }
DQuat from_rotation_axes(DVec3 x, DVec3 y, DVec3 z) { return DQuat::from_rotation_axes(x, y, z); }
DQuat from_mat3(DMat3 m) { return linal::quat_from_mat3(m); }
DQuat from_mat4(DMat4 m) { return linal::quat_from_mat4(m); }
DQuat from_affine3(DAffine3 a) { return linal::quat_from_affine3(a); }
DQuat from_rotation_arc(DVec3 from, DVec3 to) { return DQuat::from_rotation_arc(from, to); }
DQuat from_rotation_arc_colinear(DVec3 from, DVec3 to) { return DQuat::from_rotation_arc_colinear(from, to); }
DQuat from_rotation_arc_2d(DVec2 from, DVec2 to) { return DQuat::from_rotation_arc_2d(from, to); }
DQuat look_to_rh(DVec3 dir, DVec3 up) { return DQuat::look_to_rh(dir, up); }
DQuat look_to_lh(DVec3 dir, DVec3 up) { return DQuat::look_to_lh(dir, up); }

// ---- methods -------------------------------------------------------------------------------------

DQuat conjugate(const DQuat &q) { return linal::conjugate(q); }
double dot(const DQuat &q, DQuat rhs) { return linal::dot(q, rhs); }
double length_squared(const DQuat &q) { return linal::length_squared(q); }
double length(const DQuat &q) { return linal::length(q); }
double length_recip(const DQuat &q) { return linal::length_recip(q); }
DQuat normalize(const DQuat &q) { return linal::normalize(q); }
DQuat mul_quat(const DQuat &q, DQuat rhs) { return q * rhs; }
DVec3 mul_vec3(const DQuat &q, DVec3 rhs) { return q * rhs; }
bool is_normalized(const DQuat &q) { return linal::is_normalized(q); }
bool is_near_identity(const DQuat &q) { return linal::is_near_identity(q); }
DQuat lerp(const DQuat &q, DQuat end, double s) { return linal::lerp(q, end, s); }
DQuat slerp(const DQuat &q, DQuat end, double s) { return linal::slerp(q, end, s); }
DQuat rotate_towards(const DQuat &q, DQuat rhs, double max_angle) { return linal::rotate_towards(q, rhs, max_angle); }
double angle_between(const DQuat &q, DQuat rhs) { return linal::angle_between(q, rhs); }
std::tuple<DVec3, double> to_axis_angle(const DQuat &q) {
    const auto aa = linal::to_axis_angle(q);
    return {aa.axis, aa.angle};
}
DVec3 to_scaled_axis(const DQuat &q) { return linal::to_scaled_axis(q); }
DVec3 xyz(const DQuat &q) { return linal::xyz(q); }

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    method<"Quat", "__getnewargs_ex__($self)", &getnewargs<DQuat>>(),
    method<"Quat", "to_dict($self)", &to_tuple<DQuat>>(),
    static_method<"Quat", "from_dict(obj)", &from_dict<DQuat, quat_dict_texts>>(),
    static_method<"Quat", "try_from_dict(obj)", &try_from_dict<DQuat, quat_dict_texts>>(),
    method<"Quat", "to_json($self)", &to_json<DQuat>>(),
    static_method<"Quat", "from_json(json)", &from_json<DQuat, "a sequence of 4 f64 values">>(),
    static_method<"Quat", "try_from_json(json)", &try_from_json<DQuat, "a sequence of 4 f64 values">>(),
    method<"Quat", "to_numpy($self)", &to_numpy_flat<DQuat>>(),
    method<"Quat", "__array__($self, dtype=None, copy=None)", &array_flat<DQuat>>(),
    static_method<"Quat", "from_numpy(array)", &from_numpy_flat<DQuat, "Quat">>(),
    static_method<"Quat", "from_array(a)", &from_array<DQuat>>(),
    method<"Quat", "to_array($self)", &to_list<DQuat>>(),

    static_method<"Quat", "from_xyzw(x, y, z, w)", &from_xyzw>(),
    static_method<"Quat", "from_axis_angle(axis, angle)", &generic::from_axis_angle<DQuat>>(),
    static_method<"Quat", "from_scaled_axis(v)", &generic::from_scaled_axis<DQuat>>(),
    static_method<"Quat", "from_rotation_x(angle)", &generic::from_rotation_x<DQuat>>(),
    static_method<"Quat", "from_rotation_y(angle)", &generic::from_rotation_y<DQuat>>(),
    static_method<"Quat", "from_rotation_z(angle)", &generic::from_rotation_z<DQuat>>(),
    static_method<"Quat", "from_euler(order, a, b, c)", &from_euler>(),
    static_method<"Quat", "from_rotation_axes(x_axis, y_axis, z_axis)", &from_rotation_axes>(),
    static_method<"Quat", "from_mat3(mat)", &from_mat3>(),
    static_method<"Quat", "from_mat4(mat)", &from_mat4>(),
    static_method<"Quat", "from_affine3(a)", &from_affine3>(),
    static_method<"Quat", "from_rotation_arc(from, to)", &from_rotation_arc>(),
    static_method<"Quat", "from_rotation_arc_colinear(from, to)", &from_rotation_arc_colinear>(),
    static_method<"Quat", "from_rotation_arc_2d(from, to)", &from_rotation_arc_2d>(),
    static_method<"Quat", "look_to_rh(dir, up)", &look_to_rh>(),
    static_method<"Quat", "look_to_lh(dir, up)", &look_to_lh>(),
    static_method<"Quat", "look_at_rh(eye, center, up)", &generic::look_at_rh<DQuat>>(),
    static_method<"Quat", "look_at_lh(eye, center, up)", &generic::look_at_lh<DQuat>>(),

    method<"Quat", "conjugate($self)", &conjugate>(),
    method<"Quat", "inverse($self)", &generic::inverse<DQuat>>(),
    method<"Quat", "dot($self, rhs)", &dot>(),
    method<"Quat", "length_squared($self)", &length_squared>(),
    method<"Quat", "length($self)", &length>(),
    method<"Quat", "length_recip($self)", &length_recip>(),
    method<"Quat", "normalize($self)", &normalize>(),
    method<"Quat", "mul_quat($self, rhs)", &mul_quat>(),
    method<"Quat", "mul_vec3($self, rhs)", &mul_vec3>(),
    method<"Quat", "is_finite($self)", &generic::is_finite<DQuat>>(),
    method<"Quat", "is_nan($self)", &generic::is_nan<DQuat>>(),
    method<"Quat", "is_normalized($self)", &is_normalized>(),
    method<"Quat", "is_near_identity($self)", &is_near_identity>(),
    method<"Quat", "abs_diff_eq($self, rhs, max_abs_diff)", &generic::abs_diff_eq<DQuat>>(),
    method<"Quat", "lerp($self, end, s)", &lerp>(),
    method<"Quat", "slerp($self, end, s)", &slerp>(),
    method<"Quat", "rotate_towards($self, rhs, max_angle)", &rotate_towards>(),
    method<"Quat", "angle_between($self, rhs)", &angle_between>(),
    method<"Quat", "to_axis_angle($self)", &to_axis_angle>(),
    method<"Quat", "to_scaled_axis($self)", &to_scaled_axis>(),
    method<"Quat", "to_euler($self, order)", &generic::to_euler<DQuat>>(),
    method<"Quat", "xyz($self)", &xyz>(),
};

const PropertyRow properties[] = {
    property<"x", &get_x>(),
    property<"y", &get_y>(),
    property<"z", &get_z>(),
    property<"w", &get_w>(),
};

const ClassAttrRow constants[] = {
    class_attr<"IDENTITY", &generic::identity<DQuat>>(),
    class_attr<"NAN", &generic::nan_value<DQuat>>(),
};

const auto ctor = constructor<"Quat", signature, &quat_new>();

const SlotRow slots[] = {
    slot<Py_nb_multiply, &multiply>(),
    slot<Py_nb_add, &add_or_subtract<false>>(),
    slot<Py_nb_subtract, &add_or_subtract<true>>(),
    slot<Py_nb_true_divide, &divide>(),
    slot<Py_nb_negative, &negative>(),
    slot<Py_tp_richcompare, &richcompare<DQuat, &convert_quat>>(),
    slot<Py_tp_hash, &hash<DQuat>>(),
    slot<Py_tp_repr, &flat_repr<DQuat, "Quat(">>(),
    slot<Py_tp_str, &flat_str<DQuat>>(),
};

ClassSpec quat_spec() {
    ClassSpec s = value_class<DQuat>("Quat", doc<signature>());
    s.with_fields({"x", "y", "z", "w"});
    s.add(methods).add(properties).add(constants).add(slots).add(ctor);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DQuat>::cls{&quat_spec};

}  // namespace verodavi

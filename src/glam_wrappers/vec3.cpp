// Vec3: the double-precision 3-vector class.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "frame/hash.hpp"
#include "frame/number_text.hpp"
#include "frame/pickle_state.hpp"
#include "glam_wrappers/convert.hpp"

namespace verodavi {

namespace {

// ---- construction --------------------------------------------------------------------------------

DVec3 vec3_new(std::optional<double> x, std::optional<double> y, std::optional<double> z,
               std::optional<StateBytes> state) {
    // The fields were converted (and must be valid) even when a state replaces them.
    if (state) {
        double c[3];
        decode_math_state(*state, c);
        return {c[0], c[1], c[2]};
    }
    return {x.value_or(0.0), y.value_or(0.0), z.value_or(0.0)};
}

// ---- properties and methods ----------------------------------------------------------------------

double get_x(const DVec3 &v) { return v.x; }
double get_y(const DVec3 &v) { return v.y; }
double get_z(const DVec3 &v) { return v.z; }

PyObject *vec3_getnewargs_ex(const DVec3 &v) {
    const double c[] = {v.x, v.y, v.z};
    return getnewargs_ex(math_state(c));
}

template <std::uint64_t X, std::uint64_t Y, std::uint64_t Z>
DVec3 constant() {
    return {std::bit_cast<double>(X), std::bit_cast<double>(Y), std::bit_cast<double>(Z)};
}
constexpr std::uint64_t P0 = 0, P1 = 0x3FF0000000000000, N1 = 0xBFF0000000000000, PINF = 0x7FF0000000000000,
                        NINF = 0xFFF0000000000000, QNAN = 0x7FF8000000000000;

// ---- operators -----------------------------------------------------------------------------------

DVec3 add(const DVec3 &a, const DVec3 &b) { return a + b; }
DVec3 sub(const DVec3 &a, const DVec3 &b) { return a - b; }
DVec3 mul(const DVec3 &a, const DVec3 &b) { return a * b; }
DVec3 div(const DVec3 &a, const DVec3 &b) { return a / b; }
DVec3 rem(const DVec3 &a, const DVec3 &b) { return linal::fmod(a, b); }

// The other operand of a vector operator made a vector: the Vec3 conversion, else a number on
// every component, else TypeError "unsupported operand type for {op}". The failed steps' errors are
// dropped.
DVec3 operand(PyObject *o, const char *unsupported) {
    if (is_exactly<DVec3>(o)) return value_of<DVec3>(o);
    // An exact float or int has neither items nor attributes: skip straight to the number step.
    if (!PyFloat_CheckExact(o) && !PyLong_CheckExact(o)) {
        DVec3 w;
        if (convert_vec3(o, w)) return w;
        discard_error();
    }
    double s;
    if (try_double(o, s)) return {s, s, s};
    discard_error();
    raise(PyExc_TypeError, unsupported);
}

// The slot serves both the forward case (a Vec3 on the left) and the reflected one; the operand
// order is kept: 2 - v is (2 - x, 2 - y, 2 - z).
template <DVec3 (*Op)(const DVec3 &, const DVec3 &), FixedString Unsupported, bool Reflected = true>
PyObject *binary(PyObject *a, PyObject *b) {
    if (is_exactly<DVec3>(a)) return new_value(Op(value_of<DVec3>(a), operand(b, Unsupported.data)));
    if (Reflected && is_exactly<DVec3>(b)) return new_value(Op(operand(a, Unsupported.data), value_of<DVec3>(b)));
    Py_RETURN_NOTIMPLEMENTED;
}

PyObject *negative(PyObject *self) {
    return new_value(-value_of<DVec3>(self));
}

PyObject *positive(PyObject *self) { return new_value(value_of<DVec3>(self)); }

PyObject *richcompare(PyObject *self, PyObject *other, int op) {
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    DVec3 w;
    if (is_exactly<DVec3>(other)) {
        w = value_of<DVec3>(other);
    } else if (other == Py_None || PyFloat_CheckExact(other) || PyLong_CheckExact(other)) {
        Py_RETURN_NOTIMPLEMENTED;  // no items, no x, y, z: the conversion cannot succeed
    } else if (!convert_vec3(other, w)) {
        discard_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    const DVec3 &v = value_of<DVec3>(self);
    const bool equal = v.x == w.x && v.y == w.y && v.z == w.z;
    return Py_NewRef((op == Py_EQ) == equal ? Py_True : Py_False);
}

Py_hash_t hash(PyObject *self) {
    const DVec3 &v = value_of<DVec3>(self);
    const double c[] = {v.x, v.y, v.z};
    return static_cast<Py_hash_t>(hash_components(c));
}

PyObject *text(const DVec3 &v, const char *open, const char *close) {
    std::string s = open;
    append_number(s, v.x);
    s += ", ";
    append_number(s, v.y);
    s += ", ";
    append_number(s, v.z);
    s += close;
    return to_python(s);
}

PyObject *repr(PyObject *self) { return text(value_of<DVec3>(self), "Vec3(", ")"); }
PyObject *str(PyObject *self) { return text(value_of<DVec3>(self), "[", "]"); }

Interned index_out_of_range{"index out of range"};

double item(const DVec3 &v, Py_ssize_t i) {
    if (i < 0) i += 3;
    switch (i) {
        case 0: return v.x;
        case 1: return v.y;
        case 2: return v.z;
        default: raise_object(PyExc_IndexError, index_out_of_range.get());
    }
}

// ---- tables --------------------------------------------------------------------------------------

const MethodRow methods[] = {
    method<"Vec3", "__getnewargs_ex__($self)", &vec3_getnewargs_ex>(),
};

const PropertyRow properties[] = {
    property<"x", &get_x>(),
    property<"y", &get_y>(),
    property<"z", &get_z>(),
};

const ClassAttrRow constants[] = {
    class_attr<"ZERO", &constant<P0, P0, P0>>(),
    class_attr<"ONE", &constant<P1, P1, P1>>(),
    class_attr<"NEG_ONE", &constant<N1, N1, N1>>(),
    class_attr<"X", &constant<P1, P0, P0>>(),
    class_attr<"Y", &constant<P0, P1, P0>>(),
    class_attr<"Z", &constant<P0, P0, P1>>(),
    class_attr<"NEG_X", &constant<N1, P0, P0>>(),
    class_attr<"NEG_Y", &constant<P0, N1, P0>>(),
    class_attr<"NEG_Z", &constant<P0, P0, N1>>(),
    class_attr<"INFINITY", &constant<PINF, PINF, PINF>>(),
    class_attr<"NEG_INFINITY", &constant<NINF, NINF, NINF>>(),
    class_attr<"NAN", &constant<QNAN, QNAN, QNAN>>(),
};

constexpr FixedString signature = "Vec3(x=0.0, y=0.0, z=0.0, *, __pickle_state__=None)";
const auto ctor = constructor<"Vec3", signature, &vec3_new>();
const auto items = item_access<&item>();
const auto length = fixed_length<3>();

const SlotRow slots[] = {
    slot<Py_nb_add, &binary<&add, "unsupported operand type for +">>(),
    slot<Py_nb_subtract, &binary<&sub, "unsupported operand type for -">>(),
    slot<Py_nb_multiply, &binary<&mul, "unsupported operand type for *">>(),
    slot<Py_nb_true_divide, &binary<&div, "unsupported operand type for /">>(),
    slot<Py_nb_remainder, &binary<&rem, "unsupported operand type for %", false>>(),
    slot<Py_nb_negative, &negative>(),
    slot<Py_nb_positive, &positive>(),
    slot<Py_tp_richcompare, &richcompare>(),
    slot<Py_tp_hash, &hash>(),
    slot<Py_tp_repr, &repr>(),
    slot<Py_tp_str, &str>(),
};

ClassSpec vec3_spec() {
    ClassSpec s = value_class<DVec3>("Vec3", doc<signature>());
    s.with_fields({"x", "y", "z"});
    s.add(methods).add(properties).add(constants);
    s.add(slots).add(ctor).add(items).add(length);
    return s;
}

}  // namespace

constinit LazyClass ClassOf<DVec3>::cls{&vec3_spec};

}  // namespace verodavi

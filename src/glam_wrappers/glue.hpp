// What the math classes (the vectors, Quat, Mat3, Mat4, Affine3) share: the pickle state, hash,
// equality, text, dictionary, JSON and NumPy forms, all through the flat form of convert.hpp. Each is
// written once, generic over the value type, and each class's table names the rows it has.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <linal/euler.hpp>

#include "frame/hash.hpp"
#include "frame/klass.hpp"
#include "frame/number_text.hpp"
#include "frame/numpy.hpp"
#include "frame/pickle_state.hpp"
#include "glam_wrappers/convert.hpp"
#include "glam_wrappers/exchange.hpp"

namespace verodavi {

// ---- construction and state ----------------------------------------------------------------------

// The value of a state given to a constructor; `expecting` ends the decoder's length message
// ("a sequence of 9 f64values").
template <class V>
V decode_state(const StateBytes &state, std::string_view expecting) {
    Flat<V> c;
    decode_math_state(state, c, expecting);
    return from_flat<V>(c);
}

template <class V>
PyObject *getnewargs(const V &v) {
    const Flat<V> c = flat(v);
    return getnewargs_ex(math_state(c));
}

// ---- comparison and hash -------------------------------------------------------------------------

// == and != through the class's parameter conversion (a failure answers NotImplemented); the other
// orderings are NotImplemented. Exact floats and ints can never convert (they have no items and no
// attributes), so they answer at once.
// Inlined into the entry guard: comparisons are among the cheapest calls, and a call layer shows.
template <class V, bool (*Convert)(PyObject *, V &)>
[[gnu::always_inline]] inline PyObject *richcompare(PyObject *self, PyObject *other, int op) {
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    // The receiver is exactly of the class (it cannot be subclassed): the same type is the fast test,
    // and two values of the class are compared in place, on a path that saves no registers.
    if (Py_TYPE(other) == Py_TYPE(self))
        return Py_NewRef((op == Py_EQ) == (value_of<V>(self) == value_of<V>(other)) ? Py_True : Py_False);
    if (other == Py_None || PyFloat_CheckExact(other) || PyLong_CheckExact(other)) Py_RETURN_NOTIMPLEMENTED;
    V w;
    if (!Convert(other, w)) {
        discard_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    return Py_NewRef((op == Py_EQ) == (value_of<V>(self) == w) ? Py_True : Py_False);
}

template <class V>
[[gnu::always_inline]] inline Py_hash_t hash(PyObject *self) {
    return static_cast<Py_hash_t>(hash_components(flat(value_of<V>(self))));
}

// ---- text ----------------------------------------------------------------------------------------

// "open" + the components in groups of `group` ("[a, b, c]" each when group > 0) + "close".
// Inline: a vector's repr is among the cheap calls, and the call layer shows.
inline std::string components_text(std::span<const double> c, std::string_view open, std::size_t group,
                                   std::string_view close) {
    std::string s(open);
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (group && i % group == 0) s += i ? "], [" : "[";
        else if (i) s += ", ";
        append_number(s, c[i]);
    }
    if (group) s += ']';
    s += close;
    return s;
}

// What a repr opens with: "Quat(".
template <class V>
inline constexpr auto repr_open = ClassOf<V>::name + FixedString("(");

// repr and str of the classes shown as their components in a row: "Quat(0, 0, 0, 1)" (after
// the class's name) and "[0, 0, 0, 1]".
template <class V>
PyObject *flat_repr(PyObject *self) {
    return to_python(components_text(flat(value_of<V>(self)), repr_open<V>.view(), 0, ")"));
}

template <class V>
PyObject *flat_str(PyObject *self) {
    return to_python(components_text(flat(value_of<V>(self)), "[", 0, "]"));
}

// The debug form of a float: shortest round-trip digits, positional with at least one decimal
// for 0 and magnitudes in [1e-4, 1e16), else scientific without '+' ("1e16", "1.5e-5").
void append_debug_number(std::string &out, double v);

// ---- arithmetic of Quat, Mat3 and Mat4 ---------------------------------------------------------------

// number * value: a matrix scales by s * e, a quaternion by q * s.
template <class V>
V scaled_from_left(double s, const V &v) {
    return s * v;
}
inline DQuat scaled_from_left(double s, const DQuat &q) { return q * s; }

// The arithmetic slots of Quat, Mat3 and Mat4: V the value, Vec the vector it acts on, ConvertV and
// ConvertVec their parameter conversions. + and - take a V on the right (else NotImplemented); * tries
// a V, then a vector, then a number, and raises TypeError "unsupported operand type for *" when none
// fits; number * v scales; / takes a number (else NotImplemented).
// Every result is computed straight into the new object (new_value_from): built on the stack and
// copied, a matrix's sixteen narrow stores are read back by wide loads, which stall.
template <class V, class Vec, bool (*ConvertV)(PyObject *, V &), bool (*ConvertVec)(PyObject *, Vec &)>
struct ArithmeticSlots {
    template <bool Subtract>
    static PyObject *add_or_subtract(PyObject *a, PyObject *b) {
        if (!is_exactly<V>(a)) Py_RETURN_NOTIMPLEMENTED;
        const V &m = value_of<V>(a);
        if (is_exactly<V>(b)) {
            const V &r = value_of<V>(b);
            return new_value_from<V>([&] { return Subtract ? m - r : m + r; });
        }
        // An exact float or int has no items and no to_cols_array: it cannot convert.
        if (PyFloat_CheckExact(b) || PyLong_CheckExact(b)) Py_RETURN_NOTIMPLEMENTED;
        V r;
        if (!ConvertV(b, r)) {
            discard_error();
            Py_RETURN_NOTIMPLEMENTED;
        }
        return new_value_from<V>([&] { return Subtract ? m - r : m + r; });
    }

    static PyObject *multiply(PyObject *a, PyObject *b) {
        if (is_exactly<V>(a)) {
            const V &m = value_of<V>(a);
            if (is_exactly<V>(b)) return new_value_from<V>([&] { return m * value_of<V>(b); });
            // An object of the vector class never converts to a V: straight to the vector step.
            if (is_exactly<Vec>(b)) return new_value_from<Vec>([&] { return m * value_of<Vec>(b); });
            if (!PyFloat_CheckExact(b) && !PyLong_CheckExact(b)) {
                V r;
                if (ConvertV(b, r)) return new_value_from<V>([&] { return m * r; });
                discard_error();
                Vec v;
                if (ConvertVec(b, v)) return new_value_from<Vec>([&] { return m * v; });
                discard_error();
            }
            double s;
            if (try_double(b, s)) return new_value_from<V>([&] { return m * s; });
            discard_error();
            raise(PyExc_TypeError, "unsupported operand type for *");
        }
        if (!is_exactly<V>(b)) Py_RETURN_NOTIMPLEMENTED;
        double s;
        if (try_double(a, s)) return new_value_from<V>([&] { return scaled_from_left(s, value_of<V>(b)); });
        discard_error();
        raise(PyExc_TypeError, "unsupported operand type for *");
    }

    static PyObject *divide(PyObject *a, PyObject *b) {
        double s;
        if (!is_exactly<V>(a)) Py_RETURN_NOTIMPLEMENTED;
        if (!try_double(b, s)) {
            discard_error();
            Py_RETURN_NOTIMPLEMENTED;
        }
        return new_value_from<V>([&] { return value_of<V>(a) / s; });
    }

    static PyObject *negative(PyObject *self) {
        return new_value_from<V>([&] { return -value_of<V>(self); });
    }

    // These operators, == and !=, and the hash.
    static std::vector<SlotRow> rows() {
        return {
            slot<Py_nb_add, &add_or_subtract<false>>(),
            slot<Py_nb_subtract, &add_or_subtract<true>>(),
            slot<Py_nb_multiply, &multiply>(),
            slot<Py_nb_true_divide, &divide>(),
            slot<Py_nb_negative, &negative>(),
            slot<Py_tp_richcompare, &richcompare<V, ConvertV>>(),
            slot<Py_tp_hash, &hash<V>>(),
        };
    }
};

// "Mat3([1, 0, 0], [0, 1, 0], [0, 0, 1])": the columns in brackets after the class's name.
template <class M>
PyObject *columns_repr(PyObject *self) {
    constexpr std::size_t column = sizeof(decltype(M::x_axis)) / sizeof(double);
    return to_python(components_text(flat(value_of<M>(self)), repr_open<M>.view(), column, ")"));
}

// ---- exchange forms ------------------------------------------------------------------------------

template <class V>
PyObject *to_tuple(const V &v) {
    return flat_tuple(flat(v));
}

template <class V>
PyObject *to_list(const V &v) {
    const Flat<V> c = flat(v);
    Ref l = Ref::checked(PyList_New(static_cast<Py_ssize_t>(c.size())));
    for (std::size_t i = 0; i < c.size(); ++i) PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), to_python(c[i]));
    return l.release();
}

// A list of `cols` lists of `rows` floats each: one inner list per column.
PyObject *nested_list(std::span<const double> c, std::size_t cols, std::size_t rows);

// Reads a sequence of `cols` sequences of `rows` numbers each (the nested flat form) into out,
// column after column, by the rules of read_flat_sequence. Throws.
void read_nested(PyObject *o, std::span<double> out, std::size_t cols, std::size_t rows);

// The parameter kind of from_cols_array_2d(m): Cols sequences of Rows numbers each.
template <std::size_t Cols, std::size_t Rows>
struct NestedSequence {
    double values[Cols * Rows];
};

template <std::size_t Cols, std::size_t Rows>
struct Arg<NestedSequence<Cols, Rows>> {
    static NestedSequence<Cols, Rows> convert(PyObject *o) {
        NestedSequence<Cols, Rows> s;
        read_nested(o, s.values, Cols, Rows);
        return s;
    }
};

// The value whose flat form is `values`.
template <class V>
V from_values(const double (&values)[flat_size<V>]) noexcept {
    Flat<V> c;
    std::copy(values, values + flat_size<V>, c.begin());
    return from_flat<V>(c);
}

// from_array(a) of the vectors and Quat, from_cols_array(m) of the matrices.
template <class V>
V from_array(FlatSequence<flat_size<V>> a) {
    return from_values<V>(a.values);
}

// The wordings of the dictionary reader's failures (DictFormTexts): Vec3's, Quat's and the matrices'.
inline constexpr DictFormTexts vec3_dict_texts{.unexpected_type_prefix = true, .item_error_type = false};
inline constexpr DictFormTexts quat_dict_texts{.unexpected_type_prefix = true, .item_error_type = true};
inline constexpr DictFormTexts matrix_dict_texts{.unexpected_type_prefix = false, .item_error_type = true};

// The dictionary form read back, with the class's wording of its failures.
template <class V, DictFormTexts Texts>
V from_dict(PyObject *obj) {
    Flat<V> c;
    read_dict_form_or_raise(obj, c, Texts);
    return from_flat<V>(c);
}

template <class V, DictFormTexts Texts>
std::optional<V> try_from_dict(PyObject *obj) {
    Flat<V> c;
    if (read_dict_form(obj, c, Texts)) return std::nullopt;
    return from_flat<V>(c);
}

template <class V>
std::string to_json(const V &v) {
    return flat_json(flat(v));
}

// The JSON form read back; `Expecting` names the value in the reader's messages.
template <class V, FixedString Expecting>
V from_json(JsonText json) {
    Flat<V> c;
    read_flat_json_or_raise(json, c, Expecting.view());
    return from_flat<V>(c);
}

template <class V, FixedString Expecting>
std::optional<V> try_from_json(JsonText json) {
    Flat<V> c;
    if (read_flat_json(json, c, Expecting.view())) return std::nullopt;
    return from_flat<V>(c);
}

// The NumPy form of the vectors and Quat: their components in a row.
template <class V>
PyObject *to_numpy_flat(const V &v) {
    return numpy::array1_from(flat(v)).release();
}

template <class V>
PyObject *array_flat(const V &v, std::optional<PyObject *> dtype, std::optional<PyObject *> copy) {
    return numpy::array_protocol(numpy::array1_from(flat(v)), dtype.value_or(nullptr), copy.value_or(nullptr))
        .release();
}

template <class V>
V from_numpy_flat(numpy::Array1 array) {
    Flat<V> c;
    array.read_exactly(c, ClassOf<V>::name.view());
    return from_flat<V>(c);
}

// The NumPy form of a matrix in mathematical orientation: `rows` rows of `cols` elements, element
// [r][c] being component r of column c.
Ref matrix_array(std::span<const double> columns, std::size_t rows, std::size_t cols);

// ---- bodies the classes share --------------------------------------------------------------------

// The mathematical shape of a matrix class: its flat form is `cols` columns of `rows` components.
template <class M>
struct MatrixShape;
template <>
struct MatrixShape<DMat3> {
    static constexpr std::size_t cols = 3, rows = 3;
};
template <>
struct MatrixShape<DMat4> {
    static constexpr std::size_t cols = 4, rows = 4;
};
template <>
struct MatrixShape<DAffine3> {
    static constexpr std::size_t cols = 4, rows = 3;
};

// Bodies written once for every class that has the method; each class's table names the ones it
// has. A row names a static member or an unambiguous linal function directly; a body here adds a
// Python form (a tuple, a list, an array), a range test, or the choice among linal's overloads of
// one name for the class's own type (`&linal::transpose<double>` names Mat3's and Mat4's alike).
namespace generic {

// The column type of a square matrix (its diagonal's type too).
template <class M>
using Column = decltype(M::x_axis);

// Every component the quiet NaN with no payload.
template <class V>
V nan_value() {
    Flat<V> c;
    c.fill(std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}));
    return from_flat<V>(c);
}

// The class attributes of the matrix classes.
template <class M>
std::vector<ClassAttrRow> matrix_constants() {
    return {
        class_attr<"IDENTITY", &M::identity>(),
        class_attr<"ZERO", &M::zero>(),
        class_attr<"NAN", &nan_value<M>>(),
    };
}

// ---- flat and NumPy forms of the matrices ----

template <class M>
Column<M> col(const M &m, MatIndex index) {
    if (index.value > MatrixShape<M>::cols - 1) raise(PyExc_IndexError, "column index out of range");
    return m.col(static_cast<unsigned>(index.value));
}
template <class M>
Column<M> row(const M &m, MatIndex index) {
    if (index.value > MatrixShape<M>::rows - 1) raise(PyExc_IndexError, "row index out of range");
    return m.row(static_cast<unsigned>(index.value));
}
template <class M>
PyObject *to_cols_array_2d(const M &m) {
    return nested_list(flat(m), MatrixShape<M>::cols, MatrixShape<M>::rows);
}
template <class M>
M from_cols_array_2d(NestedSequence<MatrixShape<M>::cols, MatrixShape<M>::rows> m) {
    return from_values<M>(m.values);
}
template <class M>
PyObject *to_numpy(const M &m) {
    return matrix_array(flat(m), MatrixShape<M>::rows, MatrixShape<M>::cols).release();
}
template <class M>
PyObject *array(const M &m, std::optional<PyObject *> dtype, std::optional<PyObject *> copy) {
    return numpy::array_protocol(matrix_array(flat(m), MatrixShape<M>::rows, MatrixShape<M>::cols),
                                 dtype.value_or(nullptr), copy.value_or(nullptr))
        .release();
}
template <class M>
M from_numpy(numpy::Array2 a) {
    constexpr std::size_t rows = MatrixShape<M>::rows, cols = MatrixShape<M>::cols;
    a.expect_shape(rows, cols, ClassOf<M>::name.view());
    Flat<M> c;
    for (std::size_t col = 0; col < cols; ++col)
        for (std::size_t r = 0; r < rows; ++r) c[col * rows + r] = a.at(r, col);
    return from_flat<M>(c);
}

// ---- tuples ----

template <class V>
std::tuple<double, double, double> to_euler(const V &v, EulerRot order) {
    const auto e = linal::to_euler(v, order);
    return {e.a, e.b, e.c};
}
template <class V>
std::tuple<DVec3, DQuat, DVec3> to_scale_rotation_translation(const V &v) {
    const auto d = linal::to_scale_rotation_translation(v);
    return {d.scale, d.rotation, d.translation};
}

// ---- linal's overloads, chosen by the class's type ----

template <class V>
DVec3 mul_vec3(const V &v, DVec3 rhs) {
    return linal::mul_vec3(v, rhs);
}
template <class V>
V slerp(const V &v, V end, double s) {
    return linal::slerp(v, end, s);
}
template <class V>
V rotate_towards(const V &v, V rhs, double max_angle) {
    return linal::rotate_towards(v, rhs, max_angle);
}
template <class V>
DVec3 transform_point3(const V &v, DVec3 p) {
    return linal::transform_point3(v, p);
}
template <class V>
DVec3 transform_vector3(const V &v, DVec3 p) {
    return linal::transform_vector3(v, p);
}
template <class M>
M mul_scalar(const M &m, double s) {
    return linal::mul_scalar(m, s);
}
template <class M>
M div_scalar(const M &m, double s) {
    return linal::div_scalar(m, s);
}
template <class M>
M mul_diagonal_scale(const M &m, Column<M> k) {
    return linal::mul_diagonal_scale(m, k);
}
template <class M>
M transpose(const M &m) {
    return linal::transpose(m);
}
template <class M>
double determinant(const M &m) {
    return linal::determinant(m);
}
template <class V>
V inverse(const V &v) {
    return linal::inverse(v);
}
template <class M>
std::optional<M> try_inverse(const M &m) {
    return linal::try_inverse(m);
}
template <class M>
M inverse_or_zero(const M &m) {
    return linal::inverse_or_zero(m);
}
template <class M>
M abs(const M &m) {
    return linal::abs(m);
}
template <class M>
M recip(const M &m) {
    return linal::recip(m);
}
template <class M>
Column<M> diagonal(const M &m) {
    return linal::diagonal(m);
}
template <class V>
bool is_finite(const V &v) {
    return linal::is_finite(v);
}
template <class V>
bool is_nan(const V &v) {
    return linal::is_nan(v);
}
template <class V>
bool abs_diff_eq(const V &v, V rhs, double max_abs_diff) {
    return linal::abs_diff_eq(v, rhs, max_abs_diff);
}

}  // namespace generic

}  // namespace verodavi

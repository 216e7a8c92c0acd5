// What the rotation and matrix classes (Quat, Mat3, Mat4, Affine3) share: their flat forms, the
// pickle state, hash, equality, text, dictionary, JSON and NumPy forms. Each is written once,
// generic over the value type, and each class's table names the rows it has.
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

#include "frame/hash.hpp"
#include "frame/klass.hpp"
#include "frame/numpy.hpp"
#include "frame/pickle_state.hpp"
#include "glam_wrappers/convert.hpp"
#include "glam_wrappers/exchange.hpp"

namespace verodavi {

// ---- flat forms ----------------------------------------------------------------------------------

// Every value is its components in storage order (matrices column by column, an Affine3's
// translation after its matrix) with nothing in between.
template <class V>
inline constexpr std::size_t flat_size = sizeof(V) / sizeof(double);

template <class V>
using Flat = std::array<double, flat_size<V>>;

template <class V>
Flat<V> flat(const V &v) noexcept {
    static_assert(sizeof(V) == sizeof(Flat<V>));
    return std::bit_cast<Flat<V>>(v);
}

template <class V>
V from_flat(const Flat<V> &c) noexcept {
    return std::bit_cast<V>(c);
}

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
    bool equal;
    // The receiver is exactly of the class (it cannot be subclassed): the same type is the fast test.
    if (Py_TYPE(other) == Py_TYPE(self)) {
        equal = value_of<V>(self) == value_of<V>(other);
    } else if (other == Py_None || PyFloat_CheckExact(other) || PyLong_CheckExact(other)) {
        Py_RETURN_NOTIMPLEMENTED;
    } else {
        V w;
        if (!Convert(other, w)) {
            discard_error();
            Py_RETURN_NOTIMPLEMENTED;
        }
        equal = value_of<V>(self) == w;
    }
    return Py_NewRef((op == Py_EQ) == equal ? Py_True : Py_False);
}

template <class V>
[[gnu::always_inline]] inline Py_hash_t hash(PyObject *self) {
    return static_cast<Py_hash_t>(hash_components(flat(value_of<V>(self))));
}

// ---- matrix arithmetic ---------------------------------------------------------------------------

// The arithmetic slots of Mat3 and Mat4: M the matrix, Vec its column type, ConvertM and ConvertV
// their parameter conversions. + and - take a matrix on the right (else NotImplemented); * tries a
// matrix, then a vector, then a number, and raises TypeError "unsupported operand type for *" when
// none fits; number * m scales; / takes a number (else NotImplemented).
template <class M, class Vec, bool (*ConvertM)(PyObject *, M &), bool (*ConvertV)(PyObject *, Vec &)>
struct MatrixSlots {
    template <bool Subtract>
    static PyObject *add_or_subtract(PyObject *a, PyObject *b) {
        // An exact float or int has no to_cols_array: it cannot convert.
        if (!is_exactly<M>(a) || PyFloat_CheckExact(b) || PyLong_CheckExact(b)) Py_RETURN_NOTIMPLEMENTED;
        M r;
        if (!ConvertM(b, r)) {
            discard_error();
            Py_RETURN_NOTIMPLEMENTED;
        }
        const M &m = value_of<M>(a);
        return new_value(Subtract ? m - r : m + r);
    }

    static PyObject *multiply(PyObject *a, PyObject *b) {
        if (is_exactly<M>(a)) {
            const M &m = value_of<M>(a);
            if (is_exactly<M>(b)) return new_value(m * value_of<M>(b));
            // The column vector class has no to_cols_array: straight to the vector step.
            if (is_exactly<Vec>(b)) return new_value(m * value_of<Vec>(b));
            if (!PyFloat_CheckExact(b) && !PyLong_CheckExact(b)) {
                M r;
                if (ConvertM(b, r)) return new_value(m * r);
                discard_error();
                Vec v;
                if (ConvertV(b, v)) return new_value(m * v);
                discard_error();
            }
            double s;
            if (try_double(b, s)) return new_value(m * s);
            discard_error();
            raise(PyExc_TypeError, "unsupported operand type for *");
        }
        if (!is_exactly<M>(b)) Py_RETURN_NOTIMPLEMENTED;
        double s;
        if (try_double(a, s)) return new_value(s * value_of<M>(b));
        discard_error();
        raise(PyExc_TypeError, "unsupported operand type for *");
    }

    static PyObject *divide(PyObject *a, PyObject *b) {
        double s;
        if (!is_exactly<M>(a)) Py_RETURN_NOTIMPLEMENTED;
        if (!try_double(b, s)) {
            discard_error();
            Py_RETURN_NOTIMPLEMENTED;
        }
        return new_value(value_of<M>(a) / s);
    }

    static PyObject *negative(PyObject *self) { return new_value(-value_of<M>(self)); }
};

// ---- text ----------------------------------------------------------------------------------------

// "open" + the components in groups of `group` ("[a, b, c]" each when group > 0) + "close".
std::string components_text(std::span<const double> c, std::string_view open, std::size_t group,
                            std::string_view close);

// The debug form of a float: shortest round-trip digits, positional with at least one decimal
// for 0 and magnitudes in [1e-4, 1e16), else scientific without '+' ("1e16", "1.5e-5").
void append_debug_number(std::string &out, double v);

// ---- exchange forms ------------------------------------------------------------------------------

template <class V>
PyObject *to_tuple(const V &v) {
    return flat_tuple(flat(v));
}

template <class V>
PyObject *to_list(const V &v) {
    const Flat<V> c = flat(v);
    Ref l = Ref::checked(PyList_New(static_cast<Py_ssize_t>(c.size())));
    for (std::size_t i = 0; i < c.size(); ++i)
        PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(i), to_python(c[i]));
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

// The wordings of the dictionary reader's failures (DictFormTexts): Quat's and the matrices'.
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

// The NumPy form of a matrix in mathematical orientation: `rows` rows of `cols` elements, element
// [r][c] being component r of column c.
Ref matrix_array(std::span<const double> columns, std::size_t rows, std::size_t cols);

}  // namespace verodavi

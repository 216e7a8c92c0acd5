// Conversions between Python objects and C++ values: one per parameter kind (Arg<T>), one per
// result kind (Result<T>), the argument note, and the rule for dropping a failed step's error.
//
// A parameter kind is a C++ type: a method body declares `double n` or `DVec3 rhs` and the frame
// converts the argument with Arg<double> or Arg<DVec3>. A parameter with a default in the text
// signature is declared std::optional<T>; it is empty when the argument is absent (or None where
// the default is None). New kinds specialise Arg and Result next to their class.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <linal/narrow.hpp>

#include "frame/core.hpp"
#include "frame/once.hpp"
#include "frame/signature.hpp"

namespace verodavi {

// ---- numbers -------------------------------------------------------------------------------------

// to_double of anything but an exact float: Python's float conversion, -1.0 with an exception set
// failing. Out of line, so that the exact-float test inlines into every caller.
double to_double_slow(PyObject *o);

// Python's float conversion with the exact-float fast path.
[[gnu::always_inline]] inline double to_double(PyObject *o) {
    if (PyFloat_CheckExact(o)) [[likely]]
        return PyFloat_AS_DOUBLE(o);
    return to_double_slow(o);
}

// As to_double, but reports failure instead of throwing: for steps whose failure is dropped.
inline bool try_double(PyObject *o, double &out) noexcept {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    out = PyFloat_AsDouble(o);
    return !(out == -1.0 && PyErr_Occurred());
}

// Python's integer conversion to a C long (ints, bools, objects with __index__).
inline long to_long(PyObject *o) {
    const long v = PyLong_AsLong(o);
    if (v == -1 && PyErr_Occurred()) throw_py();
    return v;
}

// ---- failures ------------------------------------------------------------------------------------

// A step whose failure falls through to the next step drops the error. Only ordinary errors
// (Exception subclasses) are dropped: KeyboardInterrupt, SystemExit and the other BaseException
// subclasses are passed on (thrown). Does nothing when no error is set.
void discard_error();

// Adds the note "while processing '{param}'" to the current exception. If adding the note fails,
// the current exception stays as it was and the secondary failure is dropped.
void add_argument_note(std::string_view param) noexcept;

// ---- parameter kinds -----------------------------------------------------------------------------

template <class T>
struct Arg;  // static T convert(PyObject *borrowed)

template <>
struct Arg<double> {
    static double convert(PyObject *o) { return to_double(o); }
};

// A single-precision parameter takes the double rule, then narrows (linal::narrow_f32).
template <>
struct Arg<float> {
    static float convert(PyObject *o) { return linal::narrow_f32(to_double(o)); }
};

template <>
struct Arg<long> {
    static long convert(PyObject *o) { return to_long(o); }
};

// A count or an index that cannot be negative: an int (or an object with __index__) read as an
// unsigned 64-bit value; a negative or too large one raises OverflowError, a non-integer TypeError.
std::size_t to_size(PyObject *o);

template <>
struct Arg<std::size_t> {
    static std::size_t convert(PyObject *o) { return to_size(o); }
};

// The object itself, borrowed for the duration of the call.
template <>
struct Arg<PyObject *> {
    static PyObject *convert(PyObject *o) { return o; }
};

// The attribute `name` of `o` converted by kind T: one step of a reader that takes any object with
// the right attributes. A missing attribute or a failed conversion is thrown as it is.
template <class T>
T attribute(PyObject *o, Interned &name) {
    Ref a = Ref::checked(PyObject_GetAttr(o, name.get()));
    return Arg<T>::convert(a.get());
}

// As attribute, for a trial whose failure is dropped: an absent attribute gives nothing, found
// without making the AttributeError that would only be dropped. Any other failure is thrown as it is.
template <class T>
std::optional<T> attribute_if_present(PyObject *o, Interned &name) {
    PyObject *raw = nullptr;
    if (check_status(PyObject_GetOptionalAttr(o, name.get(), &raw)) == 0) return std::nullopt;
    const Ref a(raw);
    return Arg<T>::convert(a.get());
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The exact form of a parameter kind: an argument of exactly the kind's own type (a float for
// double, the class itself for a value type) whose conversion is a plain read that can neither fail
// nor run Python code, and gives what Arg<T>::convert gives. A call whose arguments all have it
// skips the argument parser and the generic conversions (klass.hpp). Kinds without one always take
// the generic path.
template <class T>
struct ExactArg;  // static bool test(PyObject *) noexcept; static T read(PyObject *) noexcept

// The value of an object already tested to be exactly a float, read from its field: the accessor
// macro tests the type again in an assertion, which makes it too large for the compiler to inline
// into a direct form that reads a dozen floats.
[[gnu::always_inline]] inline double exact_float_value(PyObject *o) noexcept {
    return reinterpret_cast<PyFloatObject *>(o)->ob_fval;
}

template <>
struct ExactArg<double> {
    static bool test(PyObject *o) noexcept { return PyFloat_CheckExact(o); }
    [[gnu::always_inline]] static double read(PyObject *o) noexcept { return exact_float_value(o); }
};

template <>
struct ExactArg<float> {
    static bool test(PyObject *o) noexcept { return PyFloat_CheckExact(o); }
    [[gnu::always_inline]] static float read(PyObject *o) noexcept { return linal::narrow_f32(exact_float_value(o)); }
};

template <>
struct ExactArg<PyObject *> {
    static bool test(PyObject *) noexcept { return true; }
    static PyObject *read(PyObject *o) noexcept { return o; }
};

// The kind of a parameter: T, or T of a parameter with a default (std::optional<T>).
template <class T>
struct kind_of {
    using type = T;
};
template <class T>
struct kind_of<std::optional<T>> {
    using type = T;
};

template <class T>
concept HasExactArg = requires(PyObject *o) {
    { ExactArg<typename kind_of<T>::type>::test(o) } -> std::same_as<bool>;
};

// A given argument converted for the parameter `p`; a failure gains the argument note and is passed on
// (running out of memory as MemoryError).
template <class T>
[[gnu::always_inline]] inline T convert_present(PyObject *o, const Param &p) {
    try {
        return Arg<T>::convert(o);
    } catch (const PyError &) {
        add_argument_note(p.name);
        throw;
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        add_argument_note(p.name);
        throw PyError{};
    }
}

// Converts one parsed argument (nullptr when absent) for the parameter `p`. Inlined into every entry:
// the absent argument and the exact float cost a test or two.
template <class T>
[[gnu::always_inline]] inline T convert_argument(PyObject *o, const Param &p) {
    if constexpr (is_optional<T>::value) {
        if (!o || (o == Py_None && p.default_none)) return std::nullopt;
        return convert_present<typename T::value_type>(o, p);
    } else {
        return convert_present<T>(o, p);
    }
}

// ---- result kinds --------------------------------------------------------------------------------

template <class T>
struct Result;  // static PyObject *make(T &&) -> new reference

// Inlined into the entry: a result the body returns in registers goes straight into its object,
// not through the stack into an out-of-line maker.
template <class T>
[[gnu::always_inline]] inline PyObject *to_python(T &&value) {
    return Result<std::remove_cvref_t<T>>::make(std::forward<T>(value));
}

// A new reference made by the body.
template <>
struct Result<PyObject *> {
    static PyObject *make(PyObject *o) {
        if (!o) throw_py();
        return o;
    }
};

template <>
struct Result<Ref> {
    static PyObject *make(Ref &&r) {
        if (!r) throw_py();
        return r.release();
    }
};

template <>
struct Result<double> {
    static PyObject *make(double v) { return Ref::checked(PyFloat_FromDouble(v)).release(); }
};

// Widened exactly.
template <>
struct Result<float> {
    static PyObject *make(float v) { return Ref::checked(PyFloat_FromDouble(v)).release(); }
};

template <>
struct Result<bool> {
    static PyObject *make(bool v) { return Py_NewRef(v ? Py_True : Py_False); }
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Result<T> {
    static PyObject *make(T v) {
        if constexpr (std::is_signed_v<T>) return Ref::checked(PyLong_FromLongLong(v)).release();
        else return Ref::checked(PyLong_FromUnsignedLongLong(v)).release();
    }
};

template <>
struct Result<std::string> {
    static PyObject *make(const std::string &s) {
        return Ref::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()))).release();
    }
};

template <class T>
struct Result<std::optional<T>> {
    static PyObject *make(std::optional<T> &&v) { return v ? to_python(std::move(*v)) : Py_NewRef(Py_None); }
};

// A new tuple of the items, each made by its own result kind straight from the body's value (a
// value-class item copied once, into its new object; a widened vector read from where the body left
// it) and stored in the tuple's field: the accessor macro's assertions kept the makers out of line.
template <class... T>
[[gnu::always_inline]] inline PyObject *tuple_of(T &&...items) {
    Ref tuple = Ref::checked(PyTuple_New(sizeof...(T)));
    PyObject **slots = reinterpret_cast<PyTupleObject *>(tuple.get())->ob_item;
    std::size_t i = 0;
    ((slots[i++] = Ref::checked(to_python(std::forward<T>(items))).release()), ...);
    return tuple.release();
}

template <class... T>
struct Result<std::tuple<T...>> {
    [[gnu::always_inline]] static PyObject *make(std::tuple<T...> &&t) {
        return items_of(std::move(t), std::index_sequence_for<T...>{});
    }

private:
    template <std::size_t... I>
    [[gnu::always_inline]] static PyObject *items_of(std::tuple<T...> &&t, std::index_sequence<I...>) {
        return tuple_of(std::get<I>(std::move(t))...);
    }
};

// A pair is a 2-tuple (a curve's two halves, its two end points).
template <class A, class B>
struct Result<std::pair<A, B>> {
    [[gnu::always_inline]] static PyObject *make(std::pair<A, B> &&p) {
        return tuple_of(std::move(p.first), std::move(p.second));
    }
};

template <class T>
struct Result<std::vector<T>> {
    static PyObject *make(std::vector<T> &&v) {
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(v.size())));
        for (std::size_t i = 0; i < v.size(); ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), Ref::checked(to_python(std::move(v[i]))).release());
        return list.release();
    }
};

}  // namespace verodavi

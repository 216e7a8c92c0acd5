// Parameter kinds of containers, generic over their items' kinds, and the result kind of a fixed
// array:
//
//   std::vector<T>          a list parameter: any sequence but a str, of items of kind T
//   std::array<T, N>        a sequence of exactly N items of kind T
//   std::tuple<T...>        a tuple (or tuple subclass) of exactly sizeof...(T) items
//   Result<std::array<T, N>>  a new list of N items
//
// Items convert by their own kind (Arg<T>): std::vector<std::array<float, 3>> is a list of
// 3-sequences of numbers, each narrowed. The first failing item's exception is raised as it is.
// A list of points (FloatRow) also reads a NumPy array of them in one pass.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <format>
#include <tuple>
#include <utility>
#include <vector>

#include <linal/vec.hpp>

#include "frame/convert.hpp"
#include "frame/numpy.hpp"

namespace verodavi {

// TypeError "Can't extract `str` to `Vec`": a str passes the sequence check but is never a list of
// values.
void refuse_str(PyObject *o);

// Checks that `o` passes the sequence check and has exactly n items. Raises TypeError "'{}' object
// is not an instance of 'Sequence'" or ValueError "expected a sequence of length {} (got {})".
void expect_sequence_length(PyObject *o, std::size_t n);

// The items of a list parameter, each held by a strong reference while it converts: a list is read
// in one consistent snapshot (its critical section held only while the references are taken, since
// converting an item may run Python code), a tuple in place, anything else through its iterator,
// which decides how many items there are. Refuses a str, then a non-sequence.
class SequenceItems {
public:
    explicit SequenceItems(PyObject *o);
    // f(PyObject *item) for each item in order.
    template <class F>
    void for_each(F &&f) {
        if (!iterator_) {
            for (const Ref &item : snapshot_) f(item.get());
            return;
        }
        while (PyObject *raw = PyIter_Next(iterator_.get())) {
            Ref item(raw);
            f(item.get());
        }
        if (PyErr_Occurred()) throw_py();
    }
    // How many items to make room for: the object's own count, capped, since only sizing depends
    // on it.
    std::size_t size_hint() const noexcept { return hint_; }

private:
    std::vector<Ref> snapshot_;
    Ref iterator_;
    std::size_t hint_ = 0;
};

// The item kinds that are rows of numbers, each narrowed to a float on its own (a point): a list of
// them takes an exact NumPy array of such rows whole (numpy::FloatRows), which gives what reading it
// row by row gives. A width of 0: not such a kind.
template <class T>
struct FloatRow {
    static constexpr std::size_t width = 0;
};
template <std::size_t N>
struct FloatRow<std::array<float, N>> {
    static constexpr std::size_t width = N;
    static std::array<float, N> make(const float *v) noexcept {
        std::array<float, N> out;
        std::copy_n(v, N, out.begin());
        return out;
    }
};
template <>
struct FloatRow<linal::Vec3> {
    static constexpr std::size_t width = 3;
    static linal::Vec3 make(const float *v) noexcept { return {v[0], v[1], v[2]}; }
};

template <class T>
struct Arg<std::vector<T>> {
    static std::vector<T> convert(PyObject *o) {
        if constexpr (FloatRow<T>::width != 0) {
            numpy::FloatRows rows;
            if (rows.open(o, FloatRow<T>::width)) {
                std::vector<T> out(rows.rows());
                float row[FloatRow<T>::width];
                for (std::size_t i = 0; i < out.size(); ++i) {
                    rows.read(i, row);
                    out[i] = FloatRow<T>::make(row);
                }
                return out;
            }
        }
        SequenceItems items(o);
        std::vector<T> out;
        out.reserve(items.size_hint());
        items.for_each([&](PyObject *item) { out.push_back(Arg<T>::convert(item)); });
        return out;
    }
};

template <class T, std::size_t N>
struct Arg<std::array<T, N>> {
    static std::array<T, N> convert(PyObject *o) {
        std::array<T, N> out;
        // A tuple's items cannot change under the conversion, and the tuple holds them.
        if (PyTuple_CheckExact(o) && PyTuple_GET_SIZE(o) == static_cast<Py_ssize_t>(N)) {
            for (std::size_t i = 0; i < N; ++i)
                out[i] = Arg<T>::convert(PyTuple_GET_ITEM(o, static_cast<Py_ssize_t>(i)));
            return out;
        }
        expect_sequence_length(o, N);
        for (std::size_t i = 0; i < N; ++i) {
            Ref item = Ref::checked(PySequence_GetItem(o, static_cast<Py_ssize_t>(i)));
            out[i] = Arg<T>::convert(item.get());
        }
        return out;
    }
};

// TypeError "'{}' object is not an instance of 'tuple'", or ValueError "expected tuple of length {},
// but got tuple of length {}".
void expect_tuple_length(PyObject *o, std::size_t n);

template <class... T>
struct Arg<std::tuple<T...>> {
    static std::tuple<T...> convert(PyObject *o) {
        expect_tuple_length(o, sizeof...(T));
        // Braced initialisation converts the items in order.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::tuple<T...>{Arg<T>::convert(PyTuple_GET_ITEM(o, I))...};
        }(std::index_sequence_for<T...>{});
    }
};

// The length and items of an object already tested to be exactly a tuple, read from its fields (as
// exact_float_value, without the accessor macros' assertions).
[[gnu::always_inline]] inline Py_ssize_t exact_tuple_size(PyObject *o) noexcept {
    return reinterpret_cast<PyVarObject *>(o)->ob_size;
}
[[gnu::always_inline]] inline PyObject *exact_tuple_item(PyObject *o, std::size_t i) noexcept {
    return reinterpret_cast<PyTupleObject *>(o)->ob_item[i];
}

// The exact forms of the fixed kinds: a tuple of exactly the right length whose items are each of
// their kind's exact form (a tuple of floats for std::array<float, 3>), read in place into R. The
// items are tested and read by constant index: they then stay in registers until the body stores
// them, where a loop wrote them one by one to the stack and the body's copy read them back in wider
// loads, which stalls.
template <class R, class... Items>
struct ExactItems {
    [[gnu::always_inline]] static bool test(PyObject *o) noexcept {
        return test(o, std::index_sequence_for<Items...>{});
    }
    [[gnu::always_inline]] static R read(PyObject *o) noexcept { return read(o, std::index_sequence_for<Items...>{}); }

private:
    template <std::size_t... I>
    [[gnu::always_inline]] static bool test(PyObject *o, std::index_sequence<I...>) noexcept {
        return PyTuple_CheckExact(o) && exact_tuple_size(o) == static_cast<Py_ssize_t>(sizeof...(I)) &&
               (ExactArg<Items>::test(exact_tuple_item(o, I)) && ...);
    }
    template <std::size_t... I>
    [[gnu::always_inline]] static R read(PyObject *o, std::index_sequence<I...>) noexcept {
        return R{ExactArg<Items>::read(exact_tuple_item(o, I))...};
    }
};

template <std::size_t, class T>
using Repeated = T;

template <class T, class Indices>
struct ExactArrayItems;
template <class T, std::size_t... I>
struct ExactArrayItems<T, std::index_sequence<I...>> {
    using type = ExactItems<std::array<T, sizeof...(I)>, Repeated<I, T>...>;
};

template <class T, std::size_t N>
    requires HasExactArg<T>
struct ExactArg<std::array<T, N>> : ExactArrayItems<T, std::make_index_sequence<N>>::type {};

template <class... T>
    requires(HasExactArg<T> && ...)
struct ExactArg<std::tuple<T...>> : ExactItems<std::tuple<T...>, T...> {};

template <class T, std::size_t N>
struct Result<std::array<T, N>> {
    static PyObject *make(const std::array<T, N> &a) {
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(N)));
        for (std::size_t i = 0; i < N; ++i) PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python(T(a[i])));
        return list.release();
    }
};

}  // namespace verodavi

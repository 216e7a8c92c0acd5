/*
 * Checks the shape of sequence and tuple arguments with fixed TypeError and ValueError texts, and
 * gathers the items of a list parameter for SequenceItems. Lists and tuples become a snapshot of
 * strong references; any other sequence keeps only an iterator, which for_each drains later.
 */
#include "frame/sequence.hpp"

#include <algorithm>

namespace verodavi {

void refuse_str(PyObject *o) {
    if (PyUnicode_Check(o)) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
}

void expect_sequence_length(PyObject *o, std::size_t n) {
    if (!PySequence_Check(o)) raise_not_instance(o, "Sequence");
    const Py_ssize_t len = PySequence_Size(o);
    // A negative size means the object's __len__ raised; that error propagates.
    if (len < 0) throw_py();
    // For n = 3 and a two-item list the text is "expected a sequence of length 3 (got 2)".
    if (static_cast<std::size_t>(len) != n)
        raise(PyExc_ValueError, std::format("expected a sequence of length {} (got {})", n, len));
}

void expect_tuple_length(PyObject *o, std::size_t n) {
    if (!PyTuple_Check(o)) raise_not_instance(o, "tuple");
    const Py_ssize_t len = PyTuple_GET_SIZE(o);
    if (static_cast<std::size_t>(len) != n)
        raise(PyExc_ValueError, std::format("expected tuple of length {}, but got tuple of length {}", n, len));
}

namespace {
// A count read from the object only sizes the first allocation.
constexpr std::size_t max_hint = std::size_t{1} << 16;
}  // namespace

SequenceItems::SequenceItems(PyObject *o) {
    refuse_str(o);
    if (!PySequence_Check(o)) raise_not_instance(o, "Sequence");
    if (PyList_Check(o)) {
        // The section holds only while references are taken, so other threads cannot resize the
        // list mid-copy.
        Py_BEGIN_CRITICAL_SECTION(o);
        const Py_ssize_t n = PyList_GET_SIZE(o);
        snapshot_.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) snapshot_.push_back(Ref::borrow(PyList_GET_ITEM(o, i)));
        Py_END_CRITICAL_SECTION();
    } else if (PyTuple_Check(o)) {
        const Py_ssize_t n = PyTuple_GET_SIZE(o);
        snapshot_.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) snapshot_.push_back(Ref::borrow(PyTuple_GET_ITEM(o, i)));
    } else {
        const Py_ssize_t n = PySequence_Size(o);
        // A failing size costs only the hint: the error is cleared and iteration still decides the
        // count.
        if (n < 0) discard_error();
        else hint_ = std::min(static_cast<std::size_t>(n), max_hint);
        iterator_ = Ref::checked(PyObject_GetIter(o));
        return;
    }
    hint_ = snapshot_.size();
}

}  // namespace verodavi

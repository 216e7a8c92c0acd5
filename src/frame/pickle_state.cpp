/*
 * Turns a __pickle_state__ argument into a StateBytes view, builds the ((), {"__pickle_state__":
 * state}) pair that __getnewargs_ex__ returns, and writes and reads the float tuple state of the
 * math classes through the pickle library. StateBytes either holds the bytes object it points into
 * or owns a copy, so its span stays valid for as long as it lives, and math_state output read back
 * by decode_math_state round-trips.
 */
#include "frame/pickle_state.hpp"

#include <algorithm>
#include <format>

#include <pickle/reader.hpp>
#include <pickle/writer.hpp>

#include "frame/once.hpp"
#include "frame/sequence.hpp"

namespace verodavi {

namespace {

Interned pickle_state_key{"__pickle_state__"};

// Every int outside 0..255 gets the one text, also those too large for a C long.
std::uint8_t byte_of(PyObject *item) {
    // The same text is used whether PyLong_AsLong overflowed a C long or the value merely fell
    // outside 0..255.
    constexpr const char *out_of_range = "out of range integral type conversion attempted";
    const long v = PyLong_AsLong(item);
    if (v == -1 && PyErr_Occurred()) {
        // Errors other than overflow, such as the TypeError of a non-int item, propagate
        // unchanged.
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_py();
        PyErr_Clear();
        raise(PyExc_OverflowError, out_of_range);
    }
    if (v < 0 || v > 255) raise(PyExc_OverflowError, out_of_range);
    return static_cast<std::uint8_t>(v);
}

}  // namespace

StateBytes Arg<StateBytes>::convert(PyObject *o) {
    StateBytes out;
    if (PyBytes_Check(o)) {
        // A bytes object cannot change, so holding a reference keeps the span valid without
        // copying.
        out.owner = Ref::borrow(o);
        out.bytes = {reinterpret_cast<const std::uint8_t *>(PyBytes_AS_STRING(o)),
                     static_cast<std::size_t>(PyBytes_GET_SIZE(o))};
        return out;
    }
    if (PyByteArray_Check(o)) {
        // Another thread could resize the bytearray while it is copied.
        Py_BEGIN_CRITICAL_SECTION(o);
        const auto *data = reinterpret_cast<const std::uint8_t *>(PyByteArray_AS_STRING(o));
        out.copy.assign(data, data + PyByteArray_GET_SIZE(o));
        Py_END_CRITICAL_SECTION();
        out.bytes = out.copy;
        return out;
    }
    // Any other sequence of ints, by the list parameter rule (a str is refused).
    SequenceItems items(o);
    // The capped hint only sizes the first allocation; for_each decides how many bytes there are.
    out.copy.reserve(items.size_hint());
    items.for_each([&](PyObject *item) { out.copy.push_back(byte_of(item)); });
    out.bytes = out.copy;
    return out;
}

PyObject *getnewargs_ex(PyObject *state) {
    // Ref takes ownership at once, so the stolen reference is released on every path; a null state
    // means its maker failed, and that pending error is raised.
    Ref owned(state);
    if (!owned) throw_py();
    Ref dict = Ref::checked(PyDict_New());
    check_status(PyDict_SetItem(dict.get(), pickle_state_key.get(), owned.get()));
    Ref args = Ref::checked(PyTuple_New(0));
    return Ref::checked(PyTuple_Pack(2, args.get(), dict.get())).release();
}

PyObject *getnewargs_ex(const pickle::Bytes &state) {
    // The new reference, or null on failure, is handed over to be stolen or reported.
    return getnewargs_ex(
        PyBytes_FromStringAndSize(reinterpret_cast<const char *>(state.data()), static_cast<Py_ssize_t>(state.size())));
}

PyObject *math_state(std::span<const double> components) {
    const std::size_t size = pickle::f64_tuple_size(components.size());
    Ref bytes = Ref::checked(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
    // The bytes object is sized exactly by f64_tuple_size, so the writer fills the whole buffer.
    pickle::write_f64_tuple(components, {reinterpret_cast<std::uint8_t *>(PyBytes_AS_STRING(bytes.get())), size});
    return bytes.release();
}

void decode_math_state(const StateBytes &state, std::span<double> out, std::string_view expecting) {
    if (auto read = pickle::read_f64_tuple(state.bytes, out, expecting); !read)
        raise(PyExc_ValueError, std::format("pickle decode failed: {}", read.error().message()));
}

}  // namespace verodavi

#include "frame/pickle_state.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <format>
#include <string>

#include "frame/once.hpp"

namespace verodavi {

namespace {

Interned pickle_state_key{"__pickle_state__"};

unsigned char byte_of(PyObject *item) {
    const long v = to_long(item);
    if (v < 0 || v > 255) raise(PyExc_OverflowError, "out of range integral type conversion attempted");
    return static_cast<unsigned char>(v);
}

}  // namespace

StateBytes Arg<StateBytes>::convert(PyObject *o) {
    StateBytes out;
    if (PyBytes_Check(o)) {
        const auto *data = reinterpret_cast<const unsigned char *>(PyBytes_AS_STRING(o));
        out.bytes.assign(data, data + PyBytes_GET_SIZE(o));
        return out;
    }
    if (PyByteArray_Check(o)) {
        // Another thread could resize the bytearray while it is copied.
        Py_BEGIN_CRITICAL_SECTION(o);
        const auto *data = reinterpret_cast<const unsigned char *>(PyByteArray_AS_STRING(o));
        out.bytes.assign(data, data + PyByteArray_GET_SIZE(o));
        Py_END_CRITICAL_SECTION();
        return out;
    }
    if (PyUnicode_Check(o)) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
    if (!PySequence_Check(o)) raise_not_instance(o, "Sequence");
    const Py_ssize_t hint = PySequence_Size(o);
    if (hint < 0)
        discard_error();
    else
        out.bytes.reserve(static_cast<std::size_t>(hint));
    Ref iter = Ref::checked(PyObject_GetIter(o));
    while (PyObject *raw = PyIter_Next(iter.get())) {
        Ref item(raw);
        out.bytes.push_back(byte_of(item.get()));
    }
    if (PyErr_Occurred()) throw_py();
    return out;
}

PyObject *getnewargs_ex(PyObject *state) {
    Ref owned(state);
    if (!owned) throw_py();
    Ref dict = Ref::checked(PyDict_New());
    check_status(PyDict_SetItem(dict.get(), pickle_state_key.get(), owned.get()));
    Ref args = Ref::checked(PyTuple_New(0));
    return Ref::checked(PyTuple_Pack(2, args.get(), dict.get())).release();
}

// Until the pickle machine lands: the direct writer and a reader for exactly that layout.
PyObject *math_state(std::span<const double> components) {
    const std::size_t n = components.size();
    Ref bytes = Ref::checked(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(5 + 9 * n)));
    auto *p = reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(bytes.get()));
    *p++ = 0x80;
    *p++ = 0x03;
    *p++ = 0x28;
    for (double c : components) {
        *p++ = 0x47;
        const auto bits = std::bit_cast<std::uint64_t>(c);
        for (int s = 56; s >= 0; s -= 8) *p++ = static_cast<unsigned char>(bits >> s);
    }
    *p++ = 0x74;
    *p++ = 0x2E;
    return bytes.release();
}

void decode_math_state(const StateBytes &state, std::span<double> out) {
    const auto &b = state.bytes;
    auto fail = [](const std::string &why) { raise(PyExc_ValueError, std::format("pickle decode failed: {}", why)); };
    std::size_t pos = 0;
    if (b.size() < 4 || b[0] != 0x80 || b[2] != 0x28) fail("eval error at offset 0: unsupported stream");
    pos = 3;
    std::vector<double> values;
    while (pos < b.size() && b[pos] == 0x47) {
        if (pos + 9 > b.size()) fail(std::format("eval error at offset {}: EOF while parsing", b.size()));
        std::uint64_t bits = 0;
        for (int i = 1; i <= 8; ++i) bits = (bits << 8) | b[pos + i];
        values.push_back(std::bit_cast<double>(bits));
        pos += 9;
    }
    if (pos + 2 > b.size() || b[pos] != 0x74 || b[pos + 1] != 0x2E)
        fail(std::format("eval error at offset {}: EOF while parsing", pos));
    pos += 2;
    if (pos != b.size()) fail(std::format("eval error at offset {}: trailing bytes found", pos));
    if (values.size() < out.size())
        fail(std::format("decoding error: invalid length {}, expected a sequence of {} f64 values", values.size(),
                         out.size()));
    std::memcpy(out.data(), values.data(), out.size() * sizeof(double));
}

}  // namespace verodavi

// The pickle state of the collision classes: a library value's serialized form (brisel's
// to_state / from_state) as the bytes of __getnewargs_ex__ and of the constructor's
// __pickle_state__.
#pragma once

#include <format>
#include <utility>

#include <brisel/serde.hpp>
#include <brisel/structure_serde.hpp>

#include "frame/pickle_state.hpp"

namespace verodavi {

// The value stored in `state`, taken as stored; ValueError "pickle decode failed: {}" with the
// reader's message otherwise.
template <class T>
T decode_record(const StateBytes &state) {
    auto value = brisel::from_state<T>(state.bytes);
    if (!value) raise(PyExc_ValueError, std::format("pickle decode failed: {}", value.error().message()));
    return std::move(*value);
}

// ((), {"__pickle_state__": the value's state}).
template <class T>
PyObject *record_getnewargs(const T &value) {
    const pickle::Bytes state = brisel::to_state(value);
    return getnewargs_ex(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(state.data()),
                                                   static_cast<Py_ssize_t>(state.size())));
}

}  // namespace verodavi

// The pickle state convention: __getnewargs_ex__ gives ((), {"__pickle_state__": bytes}) and the
// constructor takes those bytes back through the keyword-only __pickle_state__.
#pragma once

#include <cstdint>
#include <expected>
#include <format>
#include <span>
#include <string_view>
#include <vector>

#include <pickle/error.hpp>
#include <pickle/value.hpp>

#include "frame/convert.hpp"

namespace verodavi {

// The bytes given as __pickle_state__: a bytes object is held and read in place (it cannot change),
// a bytearray is copied, any other sequence of ints 0..255 is read item by item.
struct StateBytes {
    Ref owner;                       // the bytes object `bytes` points into, if any
    std::vector<std::uint8_t> copy;  // the copied bytes otherwise
    std::span<const std::uint8_t> bytes;
};

template <>
struct Arg<StateBytes> {
    static StateBytes convert(PyObject *o);
};

// ((), {"__pickle_state__": state}); steals `state`.
PyObject *getnewargs_ex(PyObject *state);

// ((), {"__pickle_state__": a new bytes object holding `state`}).
PyObject *getnewargs_ex(const pickle::Bytes &state);

// A library record's state both ways, through the library's own reader and writer (`from_state`
// reads one record or says why not, `to_state` writes one): each family names its library's pair
// once (shape::decode, curve::decode and their getnewargs).

// The record read from a __pickle_state__, or ValueError "pickle decode failed: {}" with the
// reader's message.
template <auto from_state>
auto decode_record(const StateBytes &state) {
    auto read = from_state(state.bytes);
    if (!read) raise(PyExc_ValueError, std::format("pickle decode failed: {}", read.error().message()));
    return std::move(*read);
}

// ((), {"__pickle_state__": the record's state}).
template <class T, auto to_state>
PyObject *record_getnewargs(const T &value) {
    return getnewargs_ex(to_state(value));
}

// The state of a math class: protocol 3, one tuple of the components as BINFLOATs, written
// straight into the new bytes object.
PyObject *math_state(std::span<const double> components);

// Reads a math class's state into `out` (its first out.size() numbers). Throws ValueError
// "pickle decode failed: {}" with the reader's message; `expecting` names the value there when the
// class words it its own way (pickle::read_f64_tuple).
void decode_math_state(const StateBytes &state, std::span<double> out, std::string_view expecting = {});

}  // namespace verodavi

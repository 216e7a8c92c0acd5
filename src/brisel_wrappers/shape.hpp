// What the shape classes share: the pickle state of a record, the text forms, the [x, y, z] lists,
// and the spec every shape class starts from. Each class's file adds its constructor, properties
// and own methods.
#pragma once

#include <array>
#include <cstddef>
#include <format>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>

#include <brisel/bound.hpp>
#include <brisel/serde.hpp>

#include "brisel_wrappers/convert.hpp"
#include "frame/klass.hpp"
#include "frame/number_text.hpp"
#include "frame/pickle_state.hpp"
#include "frame/sequence.hpp"

namespace verodavi::shape {

using linal::Vec3;

// ---- pickle state ----------------------------------------------------------------------------------

// The record stored in a __pickle_state__, exactly as stored (no derived field is recomputed).
// ValueError "pickle decode failed: {}" when the bytes are not such a record.
template <class R>
R decode(const StateBytes &state) {
    auto read = brisel::from_state<R>(state.bytes);
    if (!read) raise(PyExc_ValueError, std::format("pickle decode failed: {}", read.error().message()));
    return std::move(*read);
}

// ((), {"__pickle_state__": the record's state}).
template <class R>
PyObject *getnewargs(const R &r) {
    const pickle::Bytes state = brisel::to_state(r);
    return getnewargs_ex(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(state.data()),
                                                   static_cast<Py_ssize_t>(state.size())));
}

// ---- values out ------------------------------------------------------------------------------------

// A point as the list [x, y, z] (where a Vec3 result would make a Vec3 object).
inline std::array<float, 3> xyz(Vec3 v) { return {v.x, v.y, v.z}; }

// The record's bound sphere as the tuple (centre, radius).
template <class R>
std::tuple<Vec3, float> bounding_sphere(const R &r) {
    const brisel::Sphere s = brisel::broadphase(r);
    return {s.center, s.radius};
}

// ---- text ------------------------------------------------------------------------------------------

// The parts of a text form: text as it is, a float by its shortest digits, a vector or a float
// triple as "[x, y, z]", a count in decimal.
inline void append_part(std::string &out, std::string_view s) { out += s; }
inline void append_part(std::string &out, const char *s) { out += s; }
inline void append_part(std::string &out, float v) { append_number(out, v); }
inline void append_part(std::string &out, std::size_t n) { out += std::to_string(n); }
inline void append_part(std::string &out, const std::array<float, 3> &v) {
    out += '[';
    append_number(out, v[0]);
    out += ", ";
    append_number(out, v[1]);
    out += ", ";
    append_number(out, v[2]);
    out += ']';
}
inline void append_part(std::string &out, Vec3 v) { append_part(out, xyz(v)); }

template <class... P>
std::string text(const P &...parts) {
    std::string s;
    (append_part(s, parts), ...);
    return s;
}

template <class R, std::string (*Text)(const R &)>
PyObject *repr_slot(PyObject *self) {
    return to_python(Text(value_of<R>(self)));
}

// ---- the class -------------------------------------------------------------------------------------

// The spec of the shape class over R named Name, with its dataclass fields and the rows that every
// shape class has; `Text` is its repr.
template <class R, FixedString Name, std::string (*Text)(const R &)>
ClassSpec spec(const char *doc, std::initializer_list<const char *> fields) {
    using Row = Rows<Name>;
    ClassSpec s = value_class<R>(Name.data, doc);
    s.with_fields(fields);
    const MethodRow methods[] = {
        Row::template method<"__getnewargs_ex__($self)", &getnewargs<R>>(),
    };
    const SlotRow slots[] = {slot<Py_tp_repr, &repr_slot<R, Text>>()};
    s.add(methods).add(slots);
    return s;
}

}  // namespace verodavi::shape

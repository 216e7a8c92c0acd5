// The text forms of the single-precision classes (shapes, curves and their records), built from
// parts: text as it is, a float by its shortest digits (number_text.hpp), a vector or a float triple
// as "[x, y, z]", a count in decimal; and the repr slot made from such a text function.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <linal/vec.hpp>

#include "frame/klass.hpp"
#include "frame/number_text.hpp"

namespace verodavi {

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
inline void append_part(std::string &out, linal::Vec3 v) { append_part(out, std::array<float, 3>{v.x, v.y, v.z}); }

// The parts one after the other.
template <class... P>
std::string text_of(const P &...parts) {
    std::string s;
    (append_part(s, parts), ...);
    return s;
}

// The repr slot of the class over R whose text is Text(value).
template <class R, std::string (*Text)(const R &)>
PyObject *repr_slot(PyObject *self) {
    return to_python(Text(value_of<R>(self)));
}

}  // namespace verodavi

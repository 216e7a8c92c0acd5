// The parameter conversions of the math classes, in one place: every class that takes a vector,
// quaternion, matrix or transform argument converts it through the kinds declared here. Each
// math class adds its value type, its ClassOf and its conversion below.
#pragma once

#include <span>

#include <linal/vec.hpp>

#include "frame/klass.hpp"
#include "frame/once.hpp"

namespace verodavi {

using linal::DVec2;
using linal::DVec3;
using linal::DVec4;

// ---- shared steps of the vector conversions ------------------------------------------------------

// The sequence step: an object that passes the sequence check, has exactly out.size() items, each
// converting to a float. Returns false when it does not fit (with or without an error set); an
// exception that is not an Exception (KeyboardInterrupt ...) is thrown.
bool read_sequence(PyObject *o, std::span<double> out);

// The attribute step: the attributes `names`, read in order and each converted to a float. Returns
// false with the first failure set.
bool read_attributes(PyObject *o, std::span<Interned *const> names, std::span<double> out);

// ---- Vec3 ----------------------------------------------------------------------------------------

template <>
struct ClassOf<DVec3> {
    static LazyClass cls;
};
using PyDVec3 = PyValue<DVec3>;

// The Vec3 parameter conversion: exactly a Vec3; else a sequence of exactly 3 numbers; else the
// attributes x, y, z. Returns false with the attribute step's error set.
bool convert_vec3(PyObject *o, DVec3 &out);

template <>
struct Arg<DVec3> {
    static DVec3 convert(PyObject *o) {
        DVec3 v;
        if (!convert_vec3(o, v)) throw_py();
        return v;
    }
};

// ---- Vec2 ----------------------------------------------------------------------------------------

template <>
struct ClassOf<DVec2> {
    static LazyClass cls;
};
using PyDVec2 = PyValue<DVec2>;

// The Vec2 parameter conversion: exactly a Vec2; else the attributes x, y. There is no sequence
// step: tuples, lists and arrays are refused. Returns false with the attribute step's error set.
bool convert_vec2(PyObject *o, DVec2 &out);

template <>
struct Arg<DVec2> {
    static DVec2 convert(PyObject *o) {
        DVec2 v;
        if (!convert_vec2(o, v)) throw_py();
        return v;
    }
};

// ---- Vec4 ----------------------------------------------------------------------------------------

template <>
struct ClassOf<DVec4> {
    static LazyClass cls;
};
using PyDVec4 = PyValue<DVec4>;

// The Vec4 parameter conversion: exactly a Vec4; else a sequence of exactly 4 numbers; else the
// attributes x, y, z, w. Returns false with the attribute step's error set.
bool convert_vec4(PyObject *o, DVec4 &out);

template <>
struct Arg<DVec4> {
    static DVec4 convert(PyObject *o) {
        DVec4 v;
        if (!convert_vec4(o, v)) throw_py();
        return v;
    }
};

// The conversion of the vector class with N components.
template <std::size_t N>
bool convert_vector(PyObject *o, linal::Vector<double, N> &out) {
    if constexpr (N == 2) return convert_vec2(o, out);
    else if constexpr (N == 3) return convert_vec3(o, out);
    else return convert_vec4(o, out);
}

}  // namespace verodavi

// The parameter conversions of the math classes, in one place: every class that takes a vector,
// quaternion, matrix or transform argument converts it through the kinds declared here. Each
// math class adds its value type, its ClassOf and its conversion below.
#pragma once

#include <span>

#include <linal/vec.hpp>

#include "frame/klass.hpp"
#include "frame/once.hpp"

namespace verodavi {

using linal::DVec3;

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

}  // namespace verodavi

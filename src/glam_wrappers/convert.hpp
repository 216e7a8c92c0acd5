// The parameter conversions of the math classes, in one place: every class that takes a vector,
// quaternion, matrix or transform argument converts it through the kinds declared here, in double
// precision (DVec3, DQuat, DMat3, DAffine3, ...) or in single precision (Vec3, Quat, Mat3, Affine3:
// the same rules, then narrowed). Each math class adds its conversion below; its ClassOf is in
// glam_wrappers/classes.hpp.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <span>

#include <linal/affine3.hpp>
#include <linal/euler.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>
#include <linal/narrow.hpp>
#include <linal/quat.hpp>
#include <linal/vec.hpp>

#include "glam_wrappers/classes.hpp"
#include "frame/klass.hpp"
#include "frame/once.hpp"
#include "frame/sequence.hpp"

namespace verodavi {

using linal::DVec2;
using linal::DVec3;
using linal::DVec4;

// The parameter kind of a value type whose conversion is `Convert` (false with the failure set):
// the converted value, or the failure thrown on.
template <class V, bool (*Convert)(PyObject *, V &)>
struct ConvertedArg {
    static V convert(PyObject *o) {
        V v;
        if (!Convert(o, v)) throw_py();
        return v;
    }
};

// ---- flat forms ----------------------------------------------------------------------------------

// Every math value is its components in storage order (matrices column by column, an Affine3's
// translation after its matrix) with nothing in between.
template <class V>
inline constexpr std::size_t flat_size = sizeof(V) / sizeof(double);

template <class V>
using Flat = std::array<double, flat_size<V>>;

template <class V>
Flat<V> flat(const V &v) noexcept {
    static_assert(sizeof(V) == sizeof(Flat<V>));
    return std::bit_cast<Flat<V>>(v);
}

template <class V>
V from_flat(const Flat<V> &c) noexcept {
    return std::bit_cast<V>(c);
}

// ---- shared steps of the vector conversions ------------------------------------------------------

// The sequence step: an object that passes the sequence check, has exactly out.size() items, each
// converting to a float. Returns false when it does not fit (with or without an error set); an
// exception that is not an Exception (KeyboardInterrupt ...) is thrown.
bool read_sequence(PyObject *o, std::span<double> out);

// The attribute step: the attributes `names`, read in order and each converted to a float. Returns
// false with the first failure set.
bool read_attributes(PyObject *o, std::span<Interned *const> names, std::span<double> out);

// ---- Vec3 ----------------------------------------------------------------------------------------

// The Vec3 parameter conversion: exactly a Vec3; else a sequence of exactly 3 numbers; else the
// attributes x, y, z. Returns false with the attribute step's error set.
bool convert_vec3(PyObject *o, DVec3 &out);

template <>
struct Arg<DVec3> : ConvertedArg<DVec3, &convert_vec3> {};

// ---- Vec2 ----------------------------------------------------------------------------------------

// The Vec2 parameter conversion: exactly a Vec2; else the attributes x, y. There is no sequence
// step: tuples, lists and arrays are refused. Returns false with the attribute step's error set.
bool convert_vec2(PyObject *o, DVec2 &out);

template <>
struct Arg<DVec2> : ConvertedArg<DVec2, &convert_vec2> {};

// ---- Vec4 ----------------------------------------------------------------------------------------

// The Vec4 parameter conversion: exactly a Vec4; else a sequence of exactly 4 numbers; else the
// attributes x, y, z, w. Returns false with the attribute step's error set.
bool convert_vec4(PyObject *o, DVec4 &out);

template <>
struct Arg<DVec4> : ConvertedArg<DVec4, &convert_vec4> {};

// The conversion of the vector class with N components.
template <std::size_t N>
bool convert_vector(PyObject *o, linal::Vector<double, N> &out) {
    if constexpr (N == 2) return convert_vec2(o, out);
    else if constexpr (N == 3) return convert_vec3(o, out);
    else return convert_vec4(o, out);
}

}  // namespace verodavi

namespace verodavi {

using linal::DAffine3;
using linal::DMat3;
using linal::DMat4;
using linal::DQuat;
using linal::EulerRot;

// ---- Quat ----------------------------------------------------------------------------------------

// The Quat parameter conversion: exactly a Quat; else a sequence of exactly 4 numbers (x, y, z, w);
// else the attributes x, y, z, w. Never normalised. Returns false with the attribute step's error
// set.
bool convert_quat(PyObject *o, DQuat &out);

template <>
struct Arg<DQuat> : ConvertedArg<DQuat, &convert_quat> {};

// ---- Mat3 and Mat4 -------------------------------------------------------------------------------

// The matrix parameter conversions: exactly the class; else whatever the object's to_cols_array()
// returns, read as 9 (16) numbers column by column. Return false with the failure set.
bool convert_mat3(PyObject *o, DMat3 &out);
bool convert_mat4(PyObject *o, DMat4 &out);

template <>
struct Arg<DMat3> : ConvertedArg<DMat3, &convert_mat3> {};

template <>
struct Arg<DMat4> : ConvertedArg<DMat4, &convert_mat4> {};

// The column and row index of the matrix classes: an int (or anything with __index__) read as an
// unsigned 64-bit value; negative values raise OverflowError, non-integers TypeError. The range
// test is each method's own.
struct MatIndex {
    unsigned long long value;
};

template <>
struct Arg<MatIndex> {
    static MatIndex convert(PyObject *o);
};

// ---- Affine3 -------------------------------------------------------------------------------------

// The Affine3 parameter conversion: exactly an Affine3; else the attribute matrix3 by the Mat3
// conversion, then the attribute translation by the Vec3 conversion (duck-typed). Returns false
// with the first failure set.
bool convert_affine3(PyObject *o, DAffine3 &out);

template <>
struct Arg<DAffine3> : ConvertedArg<DAffine3, &convert_affine3> {};

// ---- EulerRot ------------------------------------------------------------------------------------

// An Euler order parameter takes only an EulerRot member: anything else, integers included, raises
// TypeError "'{}' object is not an instance of 'EulerRot'".
template <>
struct Arg<EulerRot> {
    static EulerRot convert(PyObject *o);
};

// ---- exact forms ---------------------------------------------------------------------------------

// Every conversion above takes an object of exactly its class as it is, first.
template <>
struct ExactArg<DVec2> : ExactValueArg<DVec2> {};
template <>
struct ExactArg<DVec3> : ExactValueArg<DVec3> {};
template <>
struct ExactArg<DVec4> : ExactValueArg<DVec4> {};
template <>
struct ExactArg<DQuat> : ExactValueArg<DQuat> {};
template <>
struct ExactArg<DMat3> : ExactValueArg<DMat3> {};
template <>
struct ExactArg<DMat4> : ExactValueArg<DMat4> {};
template <>
struct ExactArg<DAffine3> : ExactValueArg<DAffine3> {};
template <>
struct ExactArg<EulerRot> : ExactValueArg<EulerRot> {};

// ---- single precision ----------------------------------------------------------------------------

// The parameter kinds of the shape and curve classes: a Vec3, Quat, Mat3 or Affine3 parameter takes
// the double-precision rule of its math class, then narrows each component on its own
// (linal::narrow). A float parameter is Arg<float> (frame/convert.hpp).
template <class Double>
struct NarrowedArg {
    static auto convert(PyObject *o) { return linal::narrow(Arg<Double>::convert(o)); }
};

template <>
struct Arg<linal::Vec3> : NarrowedArg<DVec3> {};
template <>
struct Arg<linal::Quat> : NarrowedArg<DQuat> {};
template <>
struct Arg<linal::Mat3> : NarrowedArg<DMat3> {};
template <>
struct Arg<linal::Affine3> : NarrowedArg<DAffine3> {};

template <class Double>
struct NarrowedExactArg {
    static bool test(PyObject *o) noexcept { return ExactArg<Double>::test(o); }
    static auto read(PyObject *o) noexcept { return linal::narrow(ExactArg<Double>::read(o)); }
};

// The narrowed kinds whose conversion has the sequence step (Vec3, Quat) have a second exact form,
// the common call's literal: an exact tuple of exact floats of the value's length, each float's value
// taken in storage order as the sequence step takes it, then narrowed.
template <class Double>
struct NarrowedSequenceExactArg {
    using Items = ExactArg<Flat<Double>>;
    [[gnu::always_inline]] static bool test(PyObject *o) noexcept {
        return ExactArg<Double>::test(o) || Items::test(o);
    }
    // One of the two forms passed the test: the tuple's type is a constant to compare with, where the
    // class's is read from its cell.
    [[gnu::always_inline]] static auto read(PyObject *o) noexcept {
        if (PyTuple_CheckExact(o)) return linal::narrow(from_flat<Double>(Items::read(o)));
        return linal::narrow(ExactArg<Double>::read(o));
    }
};

template <>
struct ExactArg<linal::Vec3> : NarrowedSequenceExactArg<DVec3> {};
template <>
struct ExactArg<linal::Quat> : NarrowedSequenceExactArg<DQuat> {};
template <>
struct ExactArg<linal::Mat3> : NarrowedExactArg<DMat3> {};
template <>
struct ExactArg<linal::Affine3> : NarrowedExactArg<DAffine3> {};

// Single-precision results become new Vec3 and Mat3 objects, widened exactly.
template <class Single>
struct WidenedResult {
    [[gnu::always_inline]] static PyObject *make(const Single &v) {
        return new_value_from<decltype(linal::widen(v))>([&] { return linal::widen(v); });
    }
};

template <>
struct Result<linal::Vec3> : WidenedResult<linal::Vec3> {};
template <>
struct Result<linal::Mat3> : WidenedResult<linal::Mat3> {};

}  // namespace verodavi

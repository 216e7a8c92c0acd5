// The parameter kinds of the collision classes. A parameter of a record type reads a shape: the
// Sphere, Capsule, Cylinder and Cuboid kinds are the shape attribute readers (an object of the
// class gives a copy of its record; any other object is read through its attributes, so objects of
// other libraries pass without conversion). `const R *` (frame/klass.hpp) takes an object of R's own
// class only.
// The 3-vector and number parameters are the single-precision kinds of glam_wrappers/convert.hpp.
#pragma once

#include <optional>
#include <type_traits>

#include "brisel_wrappers/classes.hpp"
#include "glam_wrappers/convert.hpp"

namespace verodavi {

// Sphere reader: a Sphere's record; else the attributes center (the 3-vector rule) and radius (a
// float), read in that order.
template <>
struct Arg<brisel::Sphere> {
    static brisel::Sphere convert(PyObject *o);
};

// Capsule and Cylinder readers: the class's record; else the attributes p1, p2 (3-vectors) and
// radius, the axis rebuilt from the narrowed end points. Either class's object passes the other's
// attribute step.
template <>
struct Arg<brisel::Capsule> {
    static brisel::Capsule convert(PyObject *o);
};
template <>
struct Arg<brisel::Cylinder> {
    static brisel::Cylinder convert(PyObject *o);
};

// Cuboid reader: a Cuboid's record; else the attributes center (the 3-vector rule), half_extents (a
// tuple of exactly three numbers) and axes (a tuple of three such tuples), in that order. Lists are
// refused for the last two, as the cast error of the tuple kind.
template <>
struct Arg<brisel::Cuboid> {
    static brisel::Cuboid convert(PyObject *o);
};

// A reader takes its own class's object as it is: that is its exact form.
template <>
struct ExactArg<brisel::Sphere> : ExactValueArg<brisel::Sphere> {};
template <>
struct ExactArg<brisel::Capsule> : ExactValueArg<brisel::Capsule> {};
template <>
struct ExactArg<brisel::Cylinder> : ExactValueArg<brisel::Cylinder> {};
template <>
struct ExactArg<brisel::Cuboid> : ExactValueArg<brisel::Cuboid> {};

// The kinds with an attribute reader, and the parameter kind that takes an R: its reader where
// there is one, else an object of R's own class.
template <class R>
inline constexpr bool has_reader = std::is_same_v<R, brisel::Sphere> || std::is_same_v<R, brisel::Capsule> ||
                                   std::is_same_v<R, brisel::Cylinder> || std::is_same_v<R, brisel::Cuboid>;
template <class R>
using ShapeArg = std::conditional_t<has_reader<R>, R, const R *>;

// A reader as a trial whose failure is dropped (the any-shape conversion's): it reads what the
// reader reads, in the same order, but an absent attribute gives nothing instead of an
// AttributeError. A value that does not convert still throws as in the reader.
template <class R>
    requires has_reader<R>
std::optional<R> try_read(PyObject *o);

// The record a converted parameter holds, by value or by pointer.
template <class R>
const R &held(const R &r) noexcept {
    return r;
}
template <class R>
const R &held(const R *r) noexcept {
    return *r;
}

}  // namespace verodavi

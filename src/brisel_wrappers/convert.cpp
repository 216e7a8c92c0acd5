/*
 * Builds the four shape parameter readers (Sphere, Capsule, Cylinder, Cuboid) and their trial
 * forms. Each reader first takes the record of an object of its own class, else reads named
 * attributes in a fixed order and stops at the first it cannot read. A Step policy decides what a
 * failed lookup does: Required lets the lookup's error propagate, Trial gives nothing for an
 * absent attribute. read_shape picks the reader for a record type at compile time; Arg<R>::convert
 * runs it with Required, try_read runs it with Trial.
 */
#include "brisel_wrappers/convert.hpp"

#include <optional>
#include <tuple>
#include <type_traits>

#include <brisel/capsule.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/sphere.hpp>

#include "frame/sequence.hpp"

namespace verodavi {

namespace {

using linal::Vec3;

// Attribute names shared by every reader: radius serves both the sphere and the axial readers,
// center both the sphere and the cuboid readers.
Interned name_center{"center"}, name_radius{"radius"}, name_p1{"p1"}, name_p2{"p2"}, name_half_extents{"half_extents"},
    name_axes{"axes"};

// The attribute step of a reader: a parameter's read throws what the lookup raises; a trial's
// gives nothing for an absent attribute.
struct Required {
    // Used by the Arg<R>::convert entry points.
    template <class T>
    static std::optional<T> get(PyObject *o, Interned &name) {
        return attribute<T>(o, name);
    }
};
// Used by try_read, where an absent attribute means the object is not this shape.
struct Trial {
    template <class T>
    static std::optional<T> get(PyObject *o, Interned &name) {
        return attribute_if_present<T>(o, name);
    }
};

using Triple = std::tuple<float, float, float>;

// Turns one (x, y, z) tuple into a vector; the cuboid reader applies it to each of the three axes.
Vec3 vec3_of(const Triple &t) { return {std::get<0>(t), std::get<1>(t), std::get<2>(t)}; }

// Each reader stops at the first attribute it cannot read.
template <class Step>
std::optional<brisel::Sphere> read_sphere(PyObject *o) {
    // An object of the Sphere class gives a copy of its record, and no attribute is looked up.
    if (is_exactly<brisel::Sphere>(o)) return value_of<brisel::Sphere>(o);
    const std::optional<Vec3> center = Step::template get<Vec3>(o, name_center);
    if (!center) return std::nullopt;
    const std::optional<float> radius = Step::template get<float>(o, name_radius);
    if (!radius) return std::nullopt;
    return brisel::Sphere{*center, *radius};
}

// Serves both Capsule and Cylinder, so either class's object has the p1, p2 and radius the other
// reads. The record is always rebuilt by from_points, which derives the axis.
template <class Axial, class Step>
std::optional<Axial> read_axial(PyObject *o) {
    if (is_exactly<Axial>(o)) return value_of<Axial>(o);
    const std::optional<Vec3> p1 = Step::template get<Vec3>(o, name_p1);
    if (!p1) return std::nullopt;
    const std::optional<Vec3> p2 = Step::template get<Vec3>(o, name_p2);
    if (!p2) return std::nullopt;
    const std::optional<float> radius = Step::template get<float>(o, name_radius);
    if (!radius) return std::nullopt;
    return Axial::from_points(*p1, *p2, *radius);
}

// The attributes are read as center, half_extents, axes, but from_axes takes the axes before the
// half extents.
template <class Step>
std::optional<brisel::Cuboid> read_cuboid(PyObject *o) {
    if (is_exactly<brisel::Cuboid>(o)) return value_of<brisel::Cuboid>(o);
    const std::optional<Vec3> center = Step::template get<Vec3>(o, name_center);
    if (!center) return std::nullopt;
    const std::optional<Triple> h = Step::template get<Triple>(o, name_half_extents);
    if (!h) return std::nullopt;
    const auto axes = Step::template get<std::tuple<Triple, Triple, Triple>>(o, name_axes);
    if (!axes) return std::nullopt;
    const auto &[a0, a1, a2] = *axes;
    return brisel::Cuboid::from_axes(*center, {vec3_of(a0), vec3_of(a1), vec3_of(a2)},
                                     {std::get<0>(*h), std::get<1>(*h), std::get<2>(*h)});
}

// Any record type other than Sphere and Cuboid goes to the axial reader.
template <class R, class Step>
std::optional<R> read_shape(PyObject *o) {
    if constexpr (std::is_same_v<R, brisel::Sphere>) return read_sphere<Step>(o);
    else if constexpr (std::is_same_v<R, brisel::Cuboid>) return read_cuboid<Step>(o);
    else return read_axial<R, Step>(o);
}

}  // namespace

brisel::Sphere Arg<brisel::Sphere>::convert(PyObject *o) { return *read_shape<brisel::Sphere, Required>(o); }
brisel::Capsule Arg<brisel::Capsule>::convert(PyObject *o) { return *read_shape<brisel::Capsule, Required>(o); }
brisel::Cylinder Arg<brisel::Cylinder>::convert(PyObject *o) { return *read_shape<brisel::Cylinder, Required>(o); }
brisel::Cuboid Arg<brisel::Cuboid>::convert(PyObject *o) { return *read_shape<brisel::Cuboid, Required>(o); }

// Defined only in this file, so callers link only against the four instantiations below.
template <class R>
    requires has_reader<R>
std::optional<R> try_read(PyObject *o) {
    return read_shape<R, Trial>(o);
}

template std::optional<brisel::Sphere> try_read<brisel::Sphere>(PyObject *);
template std::optional<brisel::Capsule> try_read<brisel::Capsule>(PyObject *);
template std::optional<brisel::Cylinder> try_read<brisel::Cylinder>(PyObject *);
template std::optional<brisel::Cuboid> try_read<brisel::Cuboid>(PyObject *);

}  // namespace verodavi

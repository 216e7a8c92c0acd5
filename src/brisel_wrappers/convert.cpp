#include "brisel_wrappers/convert.hpp"

#include <tuple>

#include <brisel/capsule.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/sphere.hpp>

#include "frame/sequence.hpp"

namespace verodavi {

namespace {

using linal::Vec3;

Interned name_center{"center"}, name_radius{"radius"}, name_p1{"p1"}, name_p2{"p2"}, name_half_extents{"half_extents"},
    name_axes{"axes"};

template <class Axial>
Axial read_axial(PyObject *o) {
    if (is_exactly<Axial>(o)) return value_of<Axial>(o);
    const Vec3 p1 = attribute<Vec3>(o, name_p1);
    const Vec3 p2 = attribute<Vec3>(o, name_p2);
    return Axial::from_points(p1, p2, attribute<float>(o, name_radius));
}

using Triple = std::tuple<float, float, float>;

Vec3 vec3_of(const Triple &t) { return {std::get<0>(t), std::get<1>(t), std::get<2>(t)}; }

}  // namespace

brisel::Sphere Arg<brisel::Sphere>::convert(PyObject *o) {
    if (is_exactly<brisel::Sphere>(o)) return value_of<brisel::Sphere>(o);
    const Vec3 center = attribute<Vec3>(o, name_center);
    return {center, attribute<float>(o, name_radius)};
}

brisel::Capsule Arg<brisel::Capsule>::convert(PyObject *o) { return read_axial<brisel::Capsule>(o); }
brisel::Cylinder Arg<brisel::Cylinder>::convert(PyObject *o) { return read_axial<brisel::Cylinder>(o); }

brisel::Cuboid Arg<brisel::Cuboid>::convert(PyObject *o) {
    if (is_exactly<brisel::Cuboid>(o)) return value_of<brisel::Cuboid>(o);
    const Vec3 center = attribute<Vec3>(o, name_center);
    const Triple h = attribute<Triple>(o, name_half_extents);
    const auto [a0, a1, a2] = attribute<std::tuple<Triple, Triple, Triple>>(o, name_axes);
    return brisel::Cuboid::from_axes(center, {vec3_of(a0), vec3_of(a1), vec3_of(a2)},
                                     {std::get<0>(h), std::get<1>(h), std::get<2>(h)});
}

}  // namespace verodavi

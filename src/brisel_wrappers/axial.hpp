// Capsule and Cylinder: one record layout (p1, dir, radius and the derived rdv and z_aligned), so
// one constructor, one set of properties and the shared methods, each class naming itself.
#pragma once

#include <optional>
#include <tuple>

#include "brisel_wrappers/shape.hpp"

namespace verodavi::axial {

using linal::DMat3;
using linal::DVec3;
using linal::Vec3;

template <class A>
constexpr auto signature = RowsOf<A>::template signature<"(p1=None, p2=None, radius=0.0, *, __pickle_state__=None)">;

template <class A>
A make(std::optional<Vec3> p1, std::optional<Vec3> p2, std::optional<float> radius, std::optional<StateBytes> state) {
    if (state) return shape::decode<A>(*state);
    require<signature<A>>(p1, p2);
    return A::from_points(*p1, *p2, radius.value_or(0.0f));
}

// The second end point, summed in single precision.
template <class A>
Vec3 p2(const A &a) {
    return a.p1 + a.dir;
}

template <class A>
float length(const A &a) {
    return linal::length(a.dir);
}

// The axis runs along the orientation's second column, half of it being `radius` long, and the
// record's radius is `length`: the parameters trade places, as this constructor has always done.
// The end points are found in double precision and narrowed.
template <class A>
A from_center_orientation(DVec3 center, DMat3 orientation, double length, double radius) {
    const DVec3 half = (orientation.x_axis * 0.0 + orientation.y_axis * (radius * 0.5)) + orientation.z_axis * 0.0;
    return A::from_points(linal::narrow(center - half), linal::narrow(center + half), linal::narrow_f32(length));
}

template <class A>
std::string text(const A &a) {
    return text_of(ClassOf<A>::name.data, "(p1: ", a.p1, ", p2: ", p2(a), ", radius: ", a.radius, ")");
}

// The ClassSpec of the class, with every row the two classes share.
template <class A>
ClassSpec spec() {
    using R = RowsOf<A>;
    ClassSpec s = shape::spec<A, &text<A>>(doc<signature<A>>(), {"p1", "p2", "radius"});
    const PropertyRow properties[] = {
        property<"p1", &member<&A::p1>>(),
        property<"p2", &p2<A>>(),
        property<"radius", &member<&A::radius>>(),
    };
    const MethodRow methods[] = {
        R::template method<"length($self)", &length<A>>(),
        R::template method<"bounding_sphere($self)", &shape::bounding_sphere<A>>(),
        R::template static_method<"from_center_orientation(center, orientation, length, radius)",
                                  &from_center_orientation<A>>(),
    };
    s.add(properties).add(methods).add(R::template constructor<signature<A>, &make<A>>());
    return s;
}

}  // namespace verodavi::axial

// The collision classes: the value type each class's objects hold and the class's name (its
// ClassOf). Each class's own .cpp defines its LazyClass; src/module.cpp adds them to the module in its
// order.
//
// The records are declared here, not included: a class's name needs no layout, so the module's list
// and the curve family (whose aabb is a Cuboid) build without the collision library's headers, and
// do not build again when a record changes.
#pragma once

#include "frame/klass.hpp"

namespace brisel {
struct Sphere;
struct Capsule;
struct Cuboid;
struct Cylinder;
struct ConvexPolytope;
struct ConvexPolygon;
struct Plane;
struct Pointcloud;
class SpheresSoA;
template <class PCL>
struct Collider;
}  // namespace brisel

namespace wendle {
struct Line;
struct Ray;
struct LineSegment;
}  // namespace wendle

namespace verodavi {

// The shape classes hold one single-precision record each.
template <>
struct ClassOf<brisel::Sphere> {
    static constexpr FixedString name = "Sphere";
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Capsule> {
    static constexpr FixedString name = "Capsule";
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Cuboid> {
    static constexpr FixedString name = "Cuboid";
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Cylinder> {
    static constexpr FixedString name = "Cylinder";
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::ConvexPolytope> {
    static constexpr FixedString name = "ConvexPolytope";
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::ConvexPolygon> {
    static constexpr FixedString name = "ConvexPolygon";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::Line> {
    static constexpr FixedString name = "Line";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::Ray> {
    static constexpr FixedString name = "Ray";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::LineSegment> {
    static constexpr FixedString name = "LineSegment";
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Plane> {
    static constexpr FixedString name = "Plane";
    static LazyClass cls;
};

template <>
struct ClassOf<brisel::Pointcloud> {
    static constexpr FixedString name = "Pointcloud";
    static LazyClass cls;
};
// Mutable: push and clear change it in place.
template <>
struct ClassOf<brisel::SpheresSoA> {
    static constexpr FixedString name = "SphereCollection";
    static LazyClass cls;
    static constexpr bool is_mutable = true;
};

// Shape, the enumeration of the eleven kinds, has no objects of its own; its variant classes
// (Shape.Sphere ...) hold the records the shape classes hold, told apart by a tag.
struct ShapeBase {};
struct ShapeVariant {};
template <>
struct ClassOf<ShapeBase> {
    static constexpr FixedString name = "Shape";
    static LazyClass cls;
};
template <class R>
struct ClassOf<Tagged<ShapeVariant, R>> {
    static constexpr auto name = FixedString("Shape.") + ClassOf<R>::name;  // its path in the module
    static LazyClass cls;
};

// Mutable: add, include and refine_bounding change it in place.
template <>
struct ClassOf<brisel::Collider<brisel::Pointcloud>> {
    static constexpr FixedString name = "Collider";
    static LazyClass cls;
    static constexpr bool is_mutable = true;
};

}  // namespace verodavi

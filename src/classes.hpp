// Every class of the module in one place: the value type that each class's objects hold and the
// class's name (its ClassOf), and the order in which the exec step adds the classes to the module
// and to __all__. A class's own .cpp defines its LazyClass; a new class adds its ClassOf and its line
// here.
#pragma once

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/pointcloud.hpp>
#include <brisel/soa.hpp>
#include <brisel/sphere.hpp>
#include <linal/affine3.hpp>
#include <linal/euler.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>
#include <linal/quat.hpp>
#include <linal/vec.hpp>
#include <wendle/bezier.hpp>
#include <wendle/curve.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/polyline.hpp>
#include <wendle/ray.hpp>
#include <wendle/spline.hpp>

#include "frame/klass.hpp"

namespace verodavi {

// ---- the math classes ----------------------------------------------------------------------------

template <>
struct ClassOf<linal::EulerRot> {
    static constexpr FixedString name = "EulerRot";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec2> {
    static constexpr FixedString name = "Vec2";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec3> {
    static constexpr FixedString name = "Vec3";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec4> {
    static constexpr FixedString name = "Vec4";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DQuat> {
    static constexpr FixedString name = "Quat";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DMat3> {
    static constexpr FixedString name = "Mat3";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DMat4> {
    static constexpr FixedString name = "Mat4";
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DAffine3> {
    static constexpr FixedString name = "Affine3";
    static LazyClass cls;
};

// ---- the collision classes: the shape classes hold one single-precision record each ---------------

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

// ---- the curve classes: one wendle record each ----------------------------------------------------

template <>
struct ClassOf<wendle::Interval> {
    static constexpr FixedString name = "Interval";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::Nearest> {
    static constexpr FixedString name = "Nearest";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::bezier::Bezier<3>> {
    static constexpr FixedString name = "QuadraticBezier";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::bezier::Bezier<4>> {
    static constexpr FixedString name = "CubicBezier";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::polyline::Polyline> {
    static constexpr FixedString name = "Polyline";
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::spline::Spline> {
    static constexpr FixedString name = "Spline";
    static LazyClass cls;
};

// ---- the module's order --------------------------------------------------------------------------

struct ModuleClass {
    const char *name;
    LazyClass *cls;
};

template <class V>
inline constexpr ModuleClass module_class{ClassOf<V>::name.data, &ClassOf<V>::cls};

inline constexpr ModuleClass module_classes[] = {
    module_class<linal::EulerRot>,
    module_class<linal::DVec2>,
    module_class<linal::DVec3>,
    module_class<linal::DVec4>,
    module_class<linal::DQuat>,
    module_class<linal::DMat3>,
    module_class<linal::DMat4>,
    module_class<linal::DAffine3>,
    module_class<brisel::Sphere>,
    module_class<brisel::Capsule>,
    module_class<brisel::Cuboid>,
    module_class<brisel::Cylinder>,
    module_class<brisel::ConvexPolytope>,
    module_class<brisel::ConvexPolygon>,
    module_class<wendle::Line>,
    module_class<wendle::Ray>,
    module_class<wendle::LineSegment>,
    module_class<brisel::Plane>,
    module_class<brisel::Pointcloud>,
    module_class<brisel::SpheresSoA>,
    module_class<ShapeBase>,
    module_class<brisel::Collider<brisel::Pointcloud>>,
    // The curve classes come after every other class.
    module_class<wendle::Interval>,
    module_class<wendle::Nearest>,
    module_class<wendle::bezier::Bezier<3>>,
    module_class<wendle::bezier::Bezier<4>>,
    module_class<wendle::polyline::Polyline>,
    module_class<wendle::spline::Spline>,
};

}  // namespace verodavi

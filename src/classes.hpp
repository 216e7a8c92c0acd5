// Every class of the module in one place: the value type that each class's objects hold (its
// ClassOf), and the order in which the exec step adds the classes to the module and to __all__.
// A class's own .cpp defines its LazyClass; a new class adds its ClassOf and its line here.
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
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec2> {
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec3> {
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DVec4> {
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DQuat> {
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DMat3> {
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DMat4> {
    static LazyClass cls;
};
template <>
struct ClassOf<linal::DAffine3> {
    static LazyClass cls;
};

// ---- the collision classes: the shape classes hold one single-precision record each ---------------

template <>
struct ClassOf<brisel::Sphere> {
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Capsule> {
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Cuboid> {
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Cylinder> {
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::ConvexPolytope> {
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::ConvexPolygon> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::Line> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::Ray> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::LineSegment> {
    static LazyClass cls;
};
template <>
struct ClassOf<brisel::Plane> {
    static LazyClass cls;
};

template <>
struct ClassOf<brisel::Pointcloud> {
    static LazyClass cls;
};
// Mutable: push and clear change it in place.
template <>
struct ClassOf<brisel::SpheresSoA> {
    static LazyClass cls;
    static constexpr bool is_mutable = true;
};

// Shape, the enumeration of the eleven kinds, has no objects of its own; its variant classes
// (Shape.Sphere ...) hold the records the shape classes hold, told apart by a tag.
struct ShapeBase {};
struct ShapeVariant {};
template <>
struct ClassOf<ShapeBase> {
    static LazyClass cls;
};
template <class R>
struct ClassOf<Tagged<ShapeVariant, R>> {
    static LazyClass cls;
};

// Mutable: add, include and refine_bounding change it in place.
template <>
struct ClassOf<brisel::Collider<brisel::Pointcloud>> {
    static LazyClass cls;
    static constexpr bool is_mutable = true;
};

// ---- the curve classes: one wendle record each ----------------------------------------------------

template <>
struct ClassOf<wendle::Interval> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::Nearest> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::bezier::Bezier<3>> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::bezier::Bezier<4>> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::polyline::Polyline> {
    static LazyClass cls;
};
template <>
struct ClassOf<wendle::spline::Spline> {
    static LazyClass cls;
};

// ---- the module's order --------------------------------------------------------------------------

struct ModuleClass {
    const char *name;
    LazyClass *cls;
};

inline constexpr ModuleClass module_classes[] = {
    {"EulerRot", &ClassOf<linal::EulerRot>::cls},
    {"Vec2", &ClassOf<linal::DVec2>::cls},
    {"Vec3", &ClassOf<linal::DVec3>::cls},
    {"Vec4", &ClassOf<linal::DVec4>::cls},
    {"Quat", &ClassOf<linal::DQuat>::cls},
    {"Mat3", &ClassOf<linal::DMat3>::cls},
    {"Mat4", &ClassOf<linal::DMat4>::cls},
    {"Affine3", &ClassOf<linal::DAffine3>::cls},
    {"Sphere", &ClassOf<brisel::Sphere>::cls},
    {"Capsule", &ClassOf<brisel::Capsule>::cls},
    {"Cuboid", &ClassOf<brisel::Cuboid>::cls},
    {"Cylinder", &ClassOf<brisel::Cylinder>::cls},
    {"ConvexPolytope", &ClassOf<brisel::ConvexPolytope>::cls},
    {"ConvexPolygon", &ClassOf<brisel::ConvexPolygon>::cls},
    {"Line", &ClassOf<wendle::Line>::cls},
    {"Ray", &ClassOf<wendle::Ray>::cls},
    {"LineSegment", &ClassOf<wendle::LineSegment>::cls},
    {"Plane", &ClassOf<brisel::Plane>::cls},
    {"Pointcloud", &ClassOf<brisel::Pointcloud>::cls},
    {"SphereCollection", &ClassOf<brisel::SpheresSoA>::cls},
    {"Shape", &ClassOf<ShapeBase>::cls},
    {"Collider", &ClassOf<brisel::Collider<brisel::Pointcloud>>::cls},
    // The curve classes come after every other class.
    {"Interval", &ClassOf<wendle::Interval>::cls},
    {"Nearest", &ClassOf<wendle::Nearest>::cls},
    {"QuadraticBezier", &ClassOf<wendle::bezier::Bezier<3>>::cls},
    {"CubicBezier", &ClassOf<wendle::bezier::Bezier<4>>::cls},
    {"Polyline", &ClassOf<wendle::polyline::Polyline>::cls},
    {"Spline", &ClassOf<wendle::spline::Spline>::cls},
};

}  // namespace verodavi

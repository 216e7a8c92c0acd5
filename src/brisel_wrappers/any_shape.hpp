// The eleven shape kinds as one list, and what is made from it: the any-shape union that every
// parameter taking "any shape" converts to (AnyShape), and the Shape variant classes (Shape.Sphere
// ...), whose objects the sweeps return, holding the same records as the shape classes, told apart
// by the tag ShapeVariant.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <brisel/pointcloud.hpp>

#include "brisel_wrappers/convert.hpp"

namespace verodavi {

// The kinds in the order of the Shape enumeration and of the any-shape union.
template <class... R>
struct KindList {
    template <template <class...> class T>
    using apply = T<R...>;
    template <template <class> class F>
    using map = KindList<F<R>...>;
    static constexpr std::size_t size = sizeof...(R);
};

using ShapeKinds =
    KindList<brisel::Sphere, brisel::Capsule, brisel::Cuboid, brisel::Cylinder, brisel::ConvexPolytope,
             brisel::ConvexPolygon, wendle::Line, wendle::Ray, wendle::LineSegment, brisel::Plane, brisel::Pointcloud>;

// The variant class over R is ClassOf<VariantOf<R>> (classes.hpp).
template <class R>
using VariantOf = Tagged<ShapeVariant, R>;

// Made in shape_enum.cpp, one explicit instantiation per kind.
extern template struct ClassOf<VariantOf<brisel::Sphere>>;
extern template struct ClassOf<VariantOf<brisel::Capsule>>;
extern template struct ClassOf<VariantOf<brisel::Cuboid>>;
extern template struct ClassOf<VariantOf<brisel::Cylinder>>;
extern template struct ClassOf<VariantOf<brisel::ConvexPolytope>>;
extern template struct ClassOf<VariantOf<brisel::ConvexPolygon>>;
extern template struct ClassOf<VariantOf<wendle::Line>>;
extern template struct ClassOf<VariantOf<wendle::Ray>>;
extern template struct ClassOf<VariantOf<wendle::LineSegment>>;
extern template struct ClassOf<VariantOf<brisel::Plane>>;
extern template struct ClassOf<VariantOf<brisel::Pointcloud>>;

// ---- the any-shape union ---------------------------------------------------------------------------

// What the union holds of a kind: the small records by value; the records that own lists (polygon,
// polytope, point cloud) by a pointer into the immutable object they were read from, which the call
// holds, so that passing a 10,000-point cloud copies nothing. The union lives for one call.
template <class R>
using Held = std::conditional_t<std::is_trivially_copyable_v<R>, R, const R *>;

using AnyShape = ShapeKinds::map<Held>::apply<std::variant>;

// f(record) with the record the union holds, whatever its kind.
template <class F>
decltype(auto) visit_shape(const AnyShape &s, F &&f) {
    return std::visit([&](const auto &h) -> decltype(auto) { return f(held(h)); }, s);
}

// f(record) with the record an object of one of the eleven shape classes or of a Shape variant class
// holds, read in place in the object (immutable, and held by the caller); false, f not called, for
// any other object. The classes are tested as the any-shape conversion tests them. A caller that
// stores the record (a scene adding it) reads it here rather than from a copy in the union: a copy
// just written and read back wider than it was written waits for its stores to reach the cache.
template <class F>
bool visit_shape_object(PyObject *o, F &&f) {
    PyTypeObject *type = Py_TYPE(o);
    const auto take = [&]<class C, class R>(std::type_identity<C>, std::type_identity<R>) {
        if (type != ClassOf<C>::cls.peek()) return false;
        if constexpr (std::is_same_v<C, R>) f(value_of<R>(o));
        else f(value_of<C>(o).value);
        return true;
    };
    return [&]<class... R>(KindList<R...>) {
        return (take(std::type_identity<R>{}, std::type_identity<R>{}) || ...) ||
               (take(std::type_identity<VariantOf<R>>{}, std::type_identity<R>{}) || ...);
    }(ShapeKinds{});
}

// The any-shape conversion: an object of one of the eleven shape classes or of a Shape variant
// class gives the record it holds; else the Sphere, Capsule, Cuboid and Cylinder readers are tried in
// that order (their failures dropped); else TypeError "expected a Shape (Sphere, Cuboid, Cylinder,
// etc.)". The class tests come first (the classes are final, so exact tests) and cost a pointer
// comparison each.
template <>
struct Arg<AnyShape> {
    static AnyShape convert(PyObject *o);
};

// The same conversion as a trial, into `out`: false where it would raise its TypeError (a reader's
// failure is dropped alike; KeyboardInterrupt and the other non-Exception errors still go on). The
// union is written in place: returned through an optional, its copy was a third of a `collides`
// call.
bool try_any_shape(PyObject *o, AnyShape &out);
// Its last steps alone, for an object that is of none of the shape classes: the Sphere, Capsule,
// Cuboid and Cylinder readers in that order.
bool try_read_shape(PyObject *o, AnyShape &out);

}  // namespace verodavi

// The pair matrix: for every ordered pair of the eleven shape kinds, the test that answers whether
// two shapes touch. Each unordered pair has one test, `a_b_collides<F>` with a before b in the kind
// order of common.hpp; the mirrored cell calls it with the operands swapped, so both orders give
// the same answer. Where both operands are of one kind (capsules, cylinders, boxes, polytopes,
// polygons) the receiver is the first operand, which can matter only for rounding at exact
// contact. A point cloud against a point cloud is not a pair test: the typed form does not compile
// and the variant form answers nothing.
//
// Form::bounded is what a shape's `collides` method runs: the tests that have a bound pre-test
// run it. Form::narrow is what a scene query runs after its own broad phase: the same tests
// without those pre-tests (a sphere meets a polytope's face planes without its box). A point
// cloud's tests are the exception: a scene runs their bounded form, so that it answers as the
// cloud does, the tree question first.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <variant>

#include <brisel/collide/capsule.hpp>
#include <brisel/collide/convex_polygon.hpp>
#include <brisel/collide/convex_polytope.hpp>
#include <brisel/collide/cuboid.hpp>
#include <brisel/collide/cylinder.hpp>
#include <brisel/collide/line.hpp>
#include <brisel/collide/plane.hpp>
#include <brisel/collide/pointcloud.hpp>
#include <brisel/collide/sphere.hpp>

namespace brisel {

namespace collide {

// The rows of the matrix: one overload of `pair_test` per unordered pair of kinds, in kind order.
template <Form F> bool pair_test(const Sphere &a, const Sphere &b) { return sphere_sphere_collides<F>(a, b); }
template <Form F> bool pair_test(const Sphere &a, const Capsule &b) { return sphere_capsule_collides<F>(a, b); }
template <Form F> bool pair_test(const Sphere &a, const Cuboid &b) { return sphere_cuboid_collides<F>(a, b); }
template <Form F> bool pair_test(const Sphere &a, const Cylinder &b) { return sphere_cylinder_collides<F>(a, b); }
template <Form F> bool pair_test(const Sphere &a, const ConvexPolytope &b) { return sphere_polytope_collides<F>(a, b); }
template <Form F> bool pair_test(const Sphere &a, const ConvexPolygon &b) { return sphere_polygon_collides<F>(a, b); }
template <Form F, LineKind L> bool pair_test(const Sphere &a, const L &b) { return sphere_line_collides<F>(a, b); }
template <Form F> bool pair_test(const Sphere &a, const Plane &b) { return sphere_plane_collides<F>(a, b); }
template <Form F> bool pair_test(const Sphere &a, const Pointcloud &b) { return sphere_pointcloud_collides<F>(a, b); }

template <Form F> bool pair_test(const Capsule &a, const Capsule &b) { return capsule_capsule_collides<F>(a, b); }
template <Form F> bool pair_test(const Capsule &a, const Cuboid &b) { return capsule_cuboid_collides<F>(a, b); }
template <Form F> bool pair_test(const Capsule &a, const Cylinder &b) { return capsule_cylinder_collides<F>(a, b); }
template <Form F> bool pair_test(const Capsule &a, const ConvexPolytope &b) {
    return capsule_polytope_collides<F>(a, b);
}
template <Form F> bool pair_test(const Capsule &a, const ConvexPolygon &b) { return capsule_polygon_collides<F>(a, b); }
template <Form F, LineKind L> bool pair_test(const Capsule &a, const L &b) { return capsule_line_collides<F>(a, b); }
template <Form F> bool pair_test(const Capsule &a, const Plane &b) { return capsule_plane_collides<F>(a, b); }
template <Form F> bool pair_test(const Capsule &a, const Pointcloud &b) { return capsule_pointcloud_collides<F>(a, b); }

template <Form F> bool pair_test(const Cuboid &a, const Cuboid &b) { return cuboid_cuboid_collides<F>(a, b); }
template <Form F> bool pair_test(const Cuboid &a, const Cylinder &b) { return cuboid_cylinder_collides<F>(a, b); }
template <Form F> bool pair_test(const Cuboid &a, const ConvexPolytope &b) { return cuboid_polytope_collides<F>(a, b); }
template <Form F> bool pair_test(const Cuboid &a, const ConvexPolygon &b) { return cuboid_polygon_collides<F>(a, b); }
template <Form F, LineKind L> bool pair_test(const Cuboid &a, const L &b) { return cuboid_line_collides<F>(a, b); }
template <Form F> bool pair_test(const Cuboid &a, const Plane &b) { return cuboid_plane_collides<F>(a, b); }
template <Form F> bool pair_test(const Cuboid &a, const Pointcloud &b) { return cuboid_pointcloud_collides<F>(a, b); }

template <Form F> bool pair_test(const Cylinder &a, const Cylinder &b) { return cylinder_cylinder_collides<F>(a, b); }
template <Form F> bool pair_test(const Cylinder &a, const ConvexPolytope &b) {
    return cylinder_polytope_collides<F>(a, b);
}
template <Form F> bool pair_test(const Cylinder &a, const ConvexPolygon &b) {
    return cylinder_polygon_collides<F>(a, b);
}
template <Form F, LineKind L> bool pair_test(const Cylinder &a, const L &b) { return cylinder_line_collides<F>(a, b); }
template <Form F> bool pair_test(const Cylinder &a, const Plane &b) { return cylinder_plane_collides<F>(a, b); }
template <Form F> bool pair_test(const Cylinder &a, const Pointcloud &b) {
    return cylinder_pointcloud_collides<F>(a, b);
}

template <Form F> bool pair_test(const ConvexPolytope &a, const ConvexPolytope &b) {
    return polytope_polytope_collides<F>(a, b);
}
template <Form F> bool pair_test(const ConvexPolytope &a, const ConvexPolygon &b) {
    return polytope_polygon_collides<F>(a, b);
}
template <Form F, LineKind L> bool pair_test(const ConvexPolytope &a, const L &b) {
    return polytope_line_collides<F>(a, b);
}
template <Form F> bool pair_test(const ConvexPolytope &a, const Plane &b) { return polytope_plane_collides<F>(a, b); }
template <Form F> bool pair_test(const ConvexPolytope &a, const Pointcloud &b) {
    return polytope_pointcloud_collides<F>(a, b);
}

template <Form F> bool pair_test(const ConvexPolygon &a, const ConvexPolygon &b) {
    return polygon_polygon_collides<F>(a, b);
}
template <Form F, LineKind L> bool pair_test(const ConvexPolygon &a, const L &b) {
    return polygon_line_collides<F>(a, b);
}
template <Form F> bool pair_test(const ConvexPolygon &a, const Plane &b) { return polygon_plane_collides<F>(a, b); }
template <Form F> bool pair_test(const ConvexPolygon &a, const Pointcloud &b) {
    return polygon_pointcloud_collides<F>(a, b);
}

template <Form F, LineKind A, LineKind B> bool pair_test(const A &a, const B &b) { return line_line_collides<F>(a, b); }
template <Form F, LineKind L> bool pair_test(const L &a, const Plane &b) { return line_plane_collides<F>(a, b); }
template <Form F, LineKind L> bool pair_test(const L &a, const Pointcloud &b) {
    return line_pointcloud_collides<F>(a, b);
}

template <Form F> bool pair_test(const Plane &a, const Plane &b) { return plane_plane_collides<F>(a, b); }
template <Form F> bool pair_test(const Plane &a, const Pointcloud &b) { return plane_pointcloud_collides<F>(a, b); }

// Whether the row (a, b) exists, in this operand order.
template <class A, class B>
concept HasPairTest = requires(const A &a, const B &b) {
    { pair_test<Form::bounded>(a, b) } -> std::same_as<bool>;
};

}  // namespace collide

// Whether the shapes touch: the cell of the matrix for (receiver a, other b).
template <Form F = Form::bounded, class A, class B>
    requires collide::HasPairTest<A, B> || collide::HasPairTest<B, A>
bool collides(const A &a, const B &b) {
    if constexpr (collide::HasPairTest<A, B>) return collide::pair_test<F>(a, b);
    else return collide::pair_test<F>(b, a);
}

// The matrix over a tagged union of shapes (any std::variant of shape kinds): empty for a pair the
// pair tests do not answer (a point cloud against a point cloud).
template <Form F = Form::bounded, class... Ts>
std::optional<bool> collides(const std::variant<Ts...> &a, const std::variant<Ts...> &b) {
    return std::visit(
        []<class A, class B>(const A &x, const B &y) -> std::optional<bool> {
            if constexpr (collide::HasPairTest<A, B> || collide::HasPairTest<B, A>) return collides<F>(x, y);
            else return std::nullopt;
        },
        a, b);
}

}  // namespace brisel

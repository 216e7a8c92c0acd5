// The pair matrix: for every ordered pair of the eleven shape kinds, the test that answers whether
// two shapes touch. Each unordered pair has one test with a fixed operand order; the mirrored cell
// forwards to it with the operands swapped, so both orders give the same answer. Where both
// operands are of one kind (capsules, cylinders, boxes, polytopes, polygons) the receiver is the
// first operand, which can matter only for rounding at exact contact. A point cloud against a
// point cloud is not a pair test: the typed form does not compile and the variant form answers
// nothing.
//
// Form::bounded is what a shape's `collides` method runs: the tests that have a bound pre-test
// run it. Form::narrow is what a scene query runs after its own broad phase: the same tests
// without those pre-tests (a point cloud then scans its points instead of asking its tree first),
// and the sphere-polytope test by face planes alone.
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

enum class Form { bounded, narrow };

namespace collide {

// The rows of the matrix: one overload of `pair_test` per unordered pair of kinds, with the
// operands in the order its test takes them. Where a test has a bound pre-test, the row runs it
// for Form::bounded only.
template <Form F>
constexpr bool bounded = F == Form::bounded;

// ---- spheres ----------------------------------------------------------------------------------

// Sphere against sphere.
template <Form F>
bool pair_test(const Sphere &a, const Sphere &b) { return sphere_sphere_collides(a, b); }
// Sphere against capsule.
template <Form F>
bool pair_test(const Sphere &a, const Capsule &b) { return sphere_capsule_collides(a, b); }
// Sphere against box.
template <Form F>
bool pair_test(const Sphere &a, const Cuboid &b) { return sphere_cuboid_collides(a, b); }
// Sphere against cylinder.
template <Form F>
bool pair_test(const Sphere &a, const Cylinder &b) { return sphere_cylinder_collides(a, b); }
// Sphere against half-space.
template <Form F>
bool pair_test(const Sphere &a, const Plane &b) { return sphere_plane_collides(a, b); }
// Sphere against polytope, the polytope's box first when bounded; then the face planes.
template <Form F>
bool pair_test(const Sphere &a, const ConvexPolytope &b) {
    return bounded<F> ? sphere_polytope_collides(a, as_ref(b)) : sphere_polytope_collides_narrow(a, b.planes);
}
// Sphere against polygon, bound spheres first in both forms.
template <Form F>
bool pair_test(const Sphere &a, const ConvexPolygon &b) { return sphere_polygon_collides(a, as_ref(b)); }

// ---- capsules ---------------------------------------------------------------------------------

// Capsule against capsule, bound pre-test when bounded.
template <Form F>
bool pair_test(const Capsule &a, const Capsule &b) {
    return bounded<F> ? capsule_capsule_collides(a, b) : capsule_capsule_collides_narrow(a, b);
}
// Capsule against half-space.
template <Form F>
bool pair_test(const Capsule &a, const Plane &b) { return capsule_plane_collides(a, b); }
// Capsule against box, bound pre-test when bounded.
template <Form F>
bool pair_test(const Capsule &a, const Cuboid &b) {
    return bounded<F> ? capsule_cuboid_collides(a, b) : capsule_cuboid_collides_narrow(a, b);
}
// Capsule against polygon, bound spheres first in both forms.
template <Form F>
bool pair_test(const Capsule &a, const ConvexPolygon &b) { return capsule_polygon_collides(a, as_ref(b)); }

// ---- cylinders --------------------------------------------------------------------------------

// Cylinder against cylinder, bound pre-test when bounded.
template <Form F>
bool pair_test(const Cylinder &a, const Cylinder &b) {
    return bounded<F> ? cylinder_cylinder_collides(a, b) : cylinder_cylinder_collides_narrow(a, b);
}
// Cylinder against half-space.
template <Form F>
bool pair_test(const Cylinder &a, const Plane &b) { return cylinder_plane_collides(a, b); }
// Cylinder against polytope, bound pre-test when bounded.
template <Form F>
bool pair_test(const Cylinder &a, const ConvexPolytope &b) {
    return bounded<F> ? cylinder_polytope_collides(a, as_ref(b)) : cylinder_polytope_collides_narrow(a, as_ref(b));
}
// Cylinder against box, bound pre-test when bounded.
template <Form F>
bool pair_test(const Cylinder &a, const Cuboid &b) {
    return bounded<F> ? cylinder_cuboid_collides(a, b) : cylinder_cuboid_collides_narrow(a, b);
}
// Cylinder against capsule, bound pre-test when bounded.
template <Form F>
bool pair_test(const Cylinder &a, const Capsule &b) {
    return bounded<F> ? cylinder_capsule_collides(a, b) : cylinder_capsule_collides_narrow(a, b);
}
// Cylinder against polygon, bound pre-test when bounded.
template <Form F>
bool pair_test(const Cylinder &a, const ConvexPolygon &b) {
    return bounded<F> ? cylinder_polygon_collides(a, as_ref(b)) : cylinder_polygon_collides_narrow(a, as_ref(b));
}

// ---- boxes, half-spaces, polytopes ------------------------------------------------------------

// Box against half-space.
template <Form F>
bool pair_test(const Cuboid &a, const Plane &b) { return cuboid_plane_collides(a, b); }
// Box against box: the bound pre-test, when bounded, only for boxes that are not both aligned.
template <Form F>
bool pair_test(const Cuboid &a, const Cuboid &b) {
    return bounded<F> ? cuboid_cuboid_collides(a, b) : cuboid_cuboid_collides_narrow(a, b);
}
// Half-space against half-space.
template <Form F>
bool pair_test(const Plane &a, const Plane &b) { return plane_plane_collides(a, b); }
// Polytope against half-space, the polytope's box first in both forms.
template <Form F>
bool pair_test(const ConvexPolytope &a, const Plane &b) { return polytope_plane_collides(as_ref(a), b); }
// Polytope against polytope, the two boxes first when bounded; then face planes against vertices.
template <Form F>
bool pair_test(const ConvexPolytope &a, const ConvexPolytope &b) {
    return bounded<F> ? polytope_polytope_collides(as_ref(a), as_ref(b))
                      : polytope_polytope_collides_narrow(as_ref(a), as_ref(b));
}
// Polytope against capsule, the polytope's box first when bounded; then the face planes.
template <Form F>
bool pair_test(const ConvexPolytope &a, const Capsule &b) {
    return bounded<F> ? collides_capsule(as_ref(a), b) : collides_capsule(std::span<const HalfSpace>(a.planes), b);
}
// Polytope against box, the polytope's box first when bounded; then the face planes.
template <Form F>
bool pair_test(const ConvexPolytope &a, const Cuboid &b) {
    return bounded<F> ? collides_cuboid(as_ref(a), b) : collides_cuboid(std::span<const HalfSpace>(a.planes), b);
}

// ---- polygons ---------------------------------------------------------------------------------

// Polygon against box, bound spheres first in both forms.
template <Form F>
bool pair_test(const ConvexPolygon &a, const Cuboid &b) { return ref_polygon_cuboid_collides(as_ref(a), b); }
// Polygon against polytope, bound spheres first in both forms.
template <Form F>
bool pair_test(const ConvexPolygon &a, const ConvexPolytope &b) {
    return ref_polygon_polytope_collides(as_ref(a), b.planes, b.vertices, b.obb);
}
// Polygon against polygon, bound spheres first in both forms.
template <Form F>
bool pair_test(const ConvexPolygon &a, const ConvexPolygon &b) { return ref_polygon_polygon_collides(as_ref(a), as_ref(b)); }
// Polygon against half-space.
template <Form F>
bool pair_test(const ConvexPolygon &a, const Plane &b) { return ref_polygon_infinite_plane_collides(a.vertices_3d, b); }

// ---- point clouds: the cloud is the receiver of its own tests ---------------------------------

// Sphere against cloud: the point tree, asked at the sphere's centre.
template <Form F>
bool pair_test(const Sphere &a, const Pointcloud &b) { return sphere_pointcloud_collides(a, b); }
// Cloud against capsule: the tree asked at the capsule's bound first when bounded; then a scan.
template <Form F>
bool pair_test(const Pointcloud &a, const Capsule &b) {
    return bounded<F> ? pointcloud_capsule_collides(a, b) : pointcloud_capsule_collides_narrow(a, b);
}
// Cloud against box: the tree asked at the box's bound first when bounded; then a scan.
template <Form F>
bool pair_test(const Pointcloud &a, const Cuboid &b) {
    return bounded<F> ? pointcloud_cuboid_collides(a, b) : pointcloud_cuboid_collides_narrow(a, b);
}
// Cloud against cylinder: the tree asked at the cylinder's bound first when bounded; then a scan.
template <Form F>
bool pair_test(const Pointcloud &a, const Cylinder &b) {
    return bounded<F> ? pointcloud_cylinder_collides(a, b) : pointcloud_cylinder_collides_narrow(a, b);
}
// Cloud against polytope: the tree asked at the polytope's bound first when bounded; then a scan.
template <Form F>
bool pair_test(const Pointcloud &a, const ConvexPolytope &b) {
    return bounded<F> ? pointcloud_polytope_collides(a, b) : pointcloud_polytope_collides_narrow(a, b);
}
// Cloud against polygon: a scan.
template <Form F>
bool pair_test(const Pointcloud &a, const ConvexPolygon &b) { return pointcloud_polygon_collides(a, as_ref(b)); }
// Cloud against half-space: a scan.
template <Form F>
bool pair_test(const Pointcloud &a, const Plane &b) { return pointcloud_plane_collides(a, b); }
// Cloud against a line, ray or segment: a scan.
template <Form F, LineKind L>
bool pair_test(const Pointcloud &a, const L &b) { return pointcloud_line_collides(a, b); }

// ---- lines, rays and segments: the solid or polygon first -------------------------------------

// Sphere against a line kind.
template <Form F, LineKind L>
bool pair_test(const Sphere &a, const L &b) { return sphere_line_collides(a, b); }
// Capsule against a line kind.
template <Form F, LineKind L>
bool pair_test(const Capsule &a, const L &b) { return capsule_line_collides(a, b); }
// Box against a line kind.
template <Form F, LineKind L>
bool pair_test(const Cuboid &a, const L &b) { return cuboid_line_collides(a, b); }
// Cylinder against a line kind.
template <Form F, LineKind L>
bool pair_test(const Cylinder &a, const L &b) { return cylinder_line_collides(a, b); }
// Polytope against a line kind.
template <Form F, LineKind L>
bool pair_test(const ConvexPolytope &a, const L &b) { return polytope_line_collides(as_ref(a), b); }
// Polygon against a line kind.
template <Form F, LineKind L>
bool pair_test(const ConvexPolygon &a, const L &b) { return polygon_line_collides(as_ref(a), b); }
// Half-space against a line kind.
template <Form F, LineKind L>
bool pair_test(const Plane &a, const L &b) { return plane_line_collides(a, b); }
// Two line kinds: never.
template <Form F, LineKind A, LineKind B>
bool pair_test(const A &a, const B &b) { return line_line_collides(a, b); }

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
    if constexpr (collide::HasPairTest<A, B>)
        return collide::pair_test<F>(a, b);
    else
        return collide::pair_test<F>(b, a);
}

template <class A, class B>
bool collides_narrow(const A &a, const B &b) {
    return collides<Form::narrow>(a, b);
}

// The matrix over a tagged union of shapes (any std::variant of shape kinds): empty for a pair the
// pair tests do not answer (a point cloud against a point cloud).
template <Form F = Form::bounded, class... Ts>
std::optional<bool> collides(const std::variant<Ts...> &a, const std::variant<Ts...> &b) {
    return std::visit(
        []<class A, class B>(const A &x, const B &y) -> std::optional<bool> {
            if constexpr (collide::HasPairTest<A, B> || collide::HasPairTest<B, A>)
                return collides<F>(x, y);
            else
                return std::nullopt;
        },
        a, b);
}

}  // namespace brisel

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

// One specialisation per unordered pair, in the operand order of its test; the primary template
// has no test.
template <class A, class B>
struct PairTest {};

template <class A, class B>
concept HasPairTest = requires(const A &a, const B &b) {
    { PairTest<A, B>::template run<Form::bounded>(a, b) } -> std::same_as<bool>;
};

#define BRISEL_PAIR(A, B, body)                                   \
    template <>                                                   \
    struct PairTest<A, B> {                                       \
        template <Form F>                                         \
        static bool run([[maybe_unused]] const A &a, [[maybe_unused]] const B &b) { \
            constexpr bool bounded = F == Form::bounded;          \
            (void)bounded;                                        \
            body                                                  \
        }                                                         \
    }

// R1 to R6
BRISEL_PAIR(Sphere, Sphere, return sphere_sphere_collides(a, b););
BRISEL_PAIR(Sphere, Capsule, return sphere_capsule_collides(a, b););
BRISEL_PAIR(Sphere, Cuboid, return sphere_cuboid_collides(a, b););
BRISEL_PAIR(Sphere, Cylinder, return sphere_cylinder_collides(a, b););
BRISEL_PAIR(Sphere, Plane, return sphere_plane_collides(a, b););
BRISEL_PAIR(Sphere, ConvexPolytope,
            return bounded ? sphere_polytope_collides(a, as_ref(b)) : sphere_polytope_collides_narrow(a, b.planes););
// R7, R8
BRISEL_PAIR(Capsule, Capsule,
            return bounded ? capsule_capsule_collides(a, b) : capsule_capsule_collides_narrow(a, b););
BRISEL_PAIR(Capsule, Plane, return capsule_plane_collides(a, b););
// R9, R10, R15
BRISEL_PAIR(Cylinder, Cylinder,
            return bounded ? cylinder_cylinder_collides(a, b) : cylinder_cylinder_collides_narrow(a, b););
BRISEL_PAIR(Cylinder, Plane, return cylinder_plane_collides(a, b););
BRISEL_PAIR(Cylinder, ConvexPolytope,
            return bounded ? cylinder_polytope_collides(a, as_ref(b)) : cylinder_polytope_collides_narrow(a, as_ref(b)););
// R11, R12, R13, R14
BRISEL_PAIR(Cuboid, Plane, return cuboid_plane_collides(a, b););
BRISEL_PAIR(Plane, Plane, return plane_plane_collides(a, b););
BRISEL_PAIR(ConvexPolytope, Plane, return polytope_plane_collides(as_ref(a), b););
BRISEL_PAIR(ConvexPolytope, ConvexPolytope,
            return bounded ? polytope_polytope_collides(as_ref(a), as_ref(b))
                           : polytope_polytope_collides_narrow(as_ref(a), as_ref(b)););
// K1 to K6
BRISEL_PAIR(Capsule, Cuboid,
            return bounded ? capsule_cuboid_collides(a, b) : capsule_cuboid_collides_narrow(a, b););
BRISEL_PAIR(Cylinder, Cuboid,
            return bounded ? cylinder_cuboid_collides(a, b) : cylinder_cuboid_collides_narrow(a, b););
BRISEL_PAIR(Cylinder, Capsule,
            return bounded ? cylinder_capsule_collides(a, b) : cylinder_capsule_collides_narrow(a, b););
BRISEL_PAIR(ConvexPolytope, Capsule,
            return bounded ? collides_capsule(as_ref(a), b) : collides_capsule(std::span<const HalfSpace>(a.planes), b););
BRISEL_PAIR(Cuboid, Cuboid, return bounded ? cuboid_cuboid_collides(a, b) : cuboid_cuboid_collides_narrow(a, b););
BRISEL_PAIR(ConvexPolytope, Cuboid,
            return bounded ? collides_cuboid(as_ref(a), b) : collides_cuboid(std::span<const HalfSpace>(a.planes), b););
// P1 to P8
BRISEL_PAIR(Sphere, ConvexPolygon, return sphere_polygon_collides(a, as_ref(b)););
BRISEL_PAIR(Capsule, ConvexPolygon, return capsule_polygon_collides(a, as_ref(b)););
BRISEL_PAIR(ConvexPolygon, Cuboid, return ref_polygon_cuboid_collides(as_ref(a), b););
BRISEL_PAIR(Cylinder, ConvexPolygon,
            return bounded ? cylinder_polygon_collides(a, as_ref(b)) : cylinder_polygon_collides_narrow(a, as_ref(b)););
BRISEL_PAIR(ConvexPolygon, ConvexPolytope,
            return ref_polygon_polytope_collides(as_ref(a), b.planes, b.vertices, b.obb););
BRISEL_PAIR(ConvexPolygon, ConvexPolygon, return ref_polygon_polygon_collides(as_ref(a), as_ref(b)););
BRISEL_PAIR(ConvexPolygon, Plane, return ref_polygon_infinite_plane_collides(a.vertices_3d, b););

// C1, C2: the cloud is the receiver of its own tests.
BRISEL_PAIR(Sphere, Pointcloud, return sphere_pointcloud_collides(a, b););
BRISEL_PAIR(Pointcloud, Capsule,
            return bounded ? pointcloud_capsule_collides(a, b) : pointcloud_capsule_collides_narrow(a, b););
BRISEL_PAIR(Pointcloud, Cuboid,
            return bounded ? pointcloud_cuboid_collides(a, b) : pointcloud_cuboid_collides_narrow(a, b););
BRISEL_PAIR(Pointcloud, Cylinder,
            return bounded ? pointcloud_cylinder_collides(a, b) : pointcloud_cylinder_collides_narrow(a, b););
BRISEL_PAIR(Pointcloud, ConvexPolytope,
            return bounded ? pointcloud_polytope_collides(a, b) : pointcloud_polytope_collides_narrow(a, b););
BRISEL_PAIR(Pointcloud, ConvexPolygon, return pointcloud_polygon_collides(a, as_ref(b)););
BRISEL_PAIR(Pointcloud, Plane, return pointcloud_plane_collides(a, b););

#undef BRISEL_PAIR

template <LineKind L>
struct PairTest<Pointcloud, L> {
    template <Form>
    static bool run(const Pointcloud &a, const L &b) { return pointcloud_line_collides(a, b); }
};

// L1 to L5, P7, L6 to L8, L9: the solid or polygon first, generic over the line kind.
template <LineKind L>
struct PairTest<Sphere, L> {
    template <Form>
    static bool run(const Sphere &a, const L &b) { return sphere_line_collides(a, b); }
};
template <LineKind L>
struct PairTest<Capsule, L> {
    template <Form>
    static bool run(const Capsule &a, const L &b) { return capsule_line_collides(a, b); }
};
template <LineKind L>
struct PairTest<Cuboid, L> {
    template <Form>
    static bool run(const Cuboid &a, const L &b) { return cuboid_line_collides(a, b); }
};
template <LineKind L>
struct PairTest<Cylinder, L> {
    template <Form>
    static bool run(const Cylinder &a, const L &b) { return cylinder_line_collides(a, b); }
};
template <LineKind L>
struct PairTest<ConvexPolytope, L> {
    template <Form>
    static bool run(const ConvexPolytope &a, const L &b) { return polytope_line_collides(as_ref(a), b); }
};
template <LineKind L>
struct PairTest<ConvexPolygon, L> {
    template <Form>
    static bool run(const ConvexPolygon &a, const L &b) { return polygon_line_collides(as_ref(a), b); }
};
template <LineKind L>
struct PairTest<Plane, L> {
    template <Form>
    static bool run(const Plane &a, const L &b) { return plane_line_collides(a, b); }
};
template <LineKind A, LineKind B>
struct PairTest<A, B> {
    template <Form>
    static bool run(const A &a, const B &b) { return line_line_collides(a, b); }
};

}  // namespace collide

// Whether the shapes touch: the cell of the matrix for (receiver a, other b).
template <Form F = Form::bounded, class A, class B>
    requires collide::HasPairTest<A, B> || collide::HasPairTest<B, A>
bool collides(const A &a, const B &b) {
    if constexpr (collide::HasPairTest<A, B>)
        return collide::PairTest<A, B>::template run<F>(a, b);
    else
        return collide::PairTest<B, A>::template run<F>(b, a);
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

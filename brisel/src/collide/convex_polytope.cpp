/*
 * Tests convex polytopes against each other and against a plane, each in a bounded form and a
 * narrow form. The bounded polytope pair first compares the two oriented boxes and stops on a
 * miss, while the bounded plane test simply forwards to the narrow one. The narrow pair test
 * checks each polytope's vertices against the other's face planes.
 */
#include <brisel/collide/convex_polytope.hpp>
#include <brisel/collide/cuboid.hpp>

namespace brisel {
namespace {

// In line at both calls: the two loops are the whole narrow test.
[[gnu::always_inline]] inline bool faces_overlap(std::span<const HalfSpace> planes, std::span<const Vec3> vertices) {
    // A plane separates when even the lowest vertex along its normal lies beyond its offset; an
    // empty plane list never separates.
    for (const HalfSpace &p : planes)
        if (min_projection(p.normal, vertices) > p.offset) return false;
    return true;
}

}  // namespace

template <Form F>
bool polytope_polytope_collides(const ConvexPolytope &a, const ConvexPolytope &b) {
    if constexpr (collide::bounded<F>) {
        if (!cuboid_cuboid_collides<F>(a.obb, b.obb)) return false;
        return polytope_polytope_collides<Form::narrow>(a, b);
    } else {
        // Both directions are needed, since a separating face may belong to either polytope.
        return faces_overlap(a.planes, b.vertices) && faces_overlap(b.planes, a.vertices);
    }
}

template <Form F>
bool polytope_plane_collides(const ConvexPolytope &polytope, const Plane &plane) {
    if constexpr (collide::bounded<F>) return polytope_plane_collides<Form::narrow>(polytope, plane);
    const Cuboid &box = polytope.obb;
    // The box's lowest projection along the normal; above d, the plane is missed without reading
    // the vertices.
    if (linal::dot(plane.normal, box.center) - axis_reach(box, plane.normal) > plane.d) return false;
    return min_projection(plane.normal, polytope.vertices) <= plane.d;
}

template bool polytope_polytope_collides<Form::bounded>(const ConvexPolytope &, const ConvexPolytope &);
template bool polytope_polytope_collides<Form::narrow>(const ConvexPolytope &, const ConvexPolytope &);
template bool polytope_plane_collides<Form::bounded>(const ConvexPolytope &, const Plane &);
template bool polytope_plane_collides<Form::narrow>(const ConvexPolytope &, const Plane &);

}  // namespace brisel

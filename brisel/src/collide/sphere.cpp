/*
 * Tests a sphere against a convex polytope; the bounded form rejects early by distance to the
 * polytope's box, then runs the narrow form's per-plane test.
 */
#include <brisel/collide/sphere.hpp>

namespace brisel {

template <Form F>
bool sphere_polytope_collides(const Sphere &s, const ConvexPolytope &polytope) {
    if constexpr (collide::bounded<F>) {
        if (point_dist_sq(polytope.obb, s.center) > s.radius * s.radius) return false;
        return sphere_polytope_collides<Form::narrow>(s, polytope);
    } else {
        // The sphere is rejected only when its centre lies more than the radius outside some
        // plane.
        for (const HalfSpace &p : polytope.planes)
            if (linal::dot(p.normal, s.center) - p.offset > s.radius) return false;
        return true;
    }
}

template bool sphere_polytope_collides<Form::bounded>(const Sphere &, const ConvexPolytope &);
template bool sphere_polytope_collides<Form::narrow>(const Sphere &, const ConvexPolytope &);

}  // namespace brisel

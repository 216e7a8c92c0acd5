#include <brisel/collide/sphere.hpp>

namespace brisel {

bool sphere_polytope_collides_narrow(const Sphere &s, std::span<const HalfSpace> planes) {
    for (const HalfSpace &p : planes)
        if (linal::dot(p.normal, s.center) - p.offset > s.radius) return false;
    return true;
}

bool sphere_polytope_collides(const Sphere &s, const RefConvexPolytope &polytope) {
    if (point_dist_sq(polytope.obb, s.center) > s.radius * s.radius) return false;
    return sphere_polytope_collides_narrow(s, polytope.planes);
}

}  // namespace brisel

#include <brisel/collide/sphere.hpp>

#include <cmath>

#include <linal/narrow.hpp>

namespace brisel {

bool rim_reached_measured(const Cylinder &c, Vec3 centre, float radius, bool written) {
    if (!linal::is_finite(centre) || !std::isfinite(radius) || !linal::is_finite(c.p1) || !linal::is_finite(c.dir) ||
        !std::isfinite(c.radius) || !std::isfinite(c.rdv))
        return written;
    const linal::DVec3 dir = linal::widen(c.dir);
    const linal::DVec3 w = linal::widen(centre) - linal::widen(c.p1);
    const double t = linal::dot(w, dir) * static_cast<double>(c.rdv);
    const linal::DVec3 perp = w - dir * t;
    const double p = linal::dot(perp, perp);
    const double beyond = t < 0.0 ? t : (t > 1.0 ? t - 1.0 : 0.0);
    const double axial = linal::dot(dir, dir) * (beyond * beyond);
    const double big_r = c.radius, r = radius;
    const double k = ((axial + p) + big_r * big_r) - r * r;
    return k <= 0.0 || k * k <= (4.0 * (big_r * big_r)) * p;
}

template <Form F>
bool sphere_polytope_collides(const Sphere &s, const ConvexPolytope &polytope) {
    if constexpr (collide::bounded<F>) {
        if (point_dist_sq(polytope.obb, s.center) > s.radius * s.radius) return false;
        return sphere_polytope_collides<Form::narrow>(s, polytope);
    } else {
        for (const HalfSpace &p : polytope.planes)
            if (linal::dot(p.normal, s.center) - p.offset > s.radius) return false;
        return true;
    }
}

template bool sphere_polytope_collides<Form::bounded>(const Sphere &, const ConvexPolytope &);
template bool sphere_polytope_collides<Form::narrow>(const Sphere &, const ConvexPolytope &);

}  // namespace brisel

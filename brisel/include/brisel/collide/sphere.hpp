// Pair tests of the sphere against the round and boxed shapes, half-spaces and polytopes.
#pragma once

#include <brisel/capsule.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>

namespace brisel {

inline bool sphere_sphere_collides(const Sphere &a, const Sphere &b) {
    const Vec3 d = a.center - b.center;
    const float reach = a.radius + b.radius;
    return linal::dot(d, d) <= reach * reach;
}

// The closest axis point, from the z components alone for a z-aligned capsule.
inline bool sphere_capsule_collides(const Sphere &s, const Capsule &c) {
    Vec3 q;
    if (c.z_aligned) {
        const float t = collide::clamp01(((s.center.z - c.p1.z) * c.dir.z) * c.rdv);
        q = {c.p1.x, c.p1.y, c.p1.z + c.dir.z * t};
    } else {
        const float t = collide::clamp01(linal::dot(s.center - c.p1, c.dir) * c.rdv);
        q = c.p1 + c.dir * t;
    }
    const Vec3 d = s.center - q;
    const float reach = s.radius + c.radius;
    return linal::dot(d, d) <= reach * reach;
}

inline bool sphere_cuboid_collides(const Sphere &s, const Cuboid &box) {
    return point_dist_sq(box, s.center) <= s.radius * s.radius;
}

// Exact against the flat-capped solid: beside the wall, over a cap disc, or at a rim circle.
inline bool sphere_cylinder_collides(const Sphere &s, const Cylinder &c) {
    const Vec3 w = s.center - c.p1;
    const float t = linal::dot(w, c.dir) * c.rdv;
    const Vec3 perp = w - c.dir * t;
    const float p = linal::dot(perp, perp);
    const float big_r = c.radius;
    const float r = s.radius;
    if (0.0f <= t && t <= 1.0f) {
        const float reach = big_r + r;
        return p <= reach * reach;
    }
    const float cap = t < 0.0f ? 0.0f : 1.0f;
    const float axial = linal::dot(c.dir, c.dir) * ((t - cap) * (t - cap));
    if (p <= big_r * big_r) return axial <= r * r;
    const float k = ((axial + p) + big_r * big_r) - r * r;
    if (k <= 0.0f) return true;
    return k * k <= (4.0f * (big_r * big_r)) * p;
}

inline bool sphere_plane_collides(const Sphere &s, const Plane &plane) {
    return linal::dot(plane.normal, s.center) - plane.d <= s.radius;
}

// Sphere against polytope: rejected by the stored box (bounded form only), then by any face plane
// it lies wholly beyond. Conservative near edges and corners, where no single face separates.
bool sphere_polytope_collides(const Sphere &s, const RefConvexPolytope &polytope);
bool sphere_polytope_collides_narrow(const Sphere &s, std::span<const HalfSpace> planes);

}  // namespace brisel

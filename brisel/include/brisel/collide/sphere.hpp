// Pair tests of the sphere against every kind.
#pragma once

#include <cmath>

#include <brisel/axis.hpp>
#include <brisel/capsule.hpp>
#include <brisel/collide/common.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>
#include <linal/narrow.hpp>

namespace brisel {

template <Form F>
inline bool sphere_sphere_collides(const Sphere &a, const Sphere &b) {
    const Vec3 d = a.center - b.center;
    const float reach = a.radius + b.radius;
    return linal::dot(d, d) <= reach * reach;
}

// The closest axis point, from the z components alone for a z-aligned capsule.
template <Form F>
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

template <Form F>
inline bool sphere_cuboid_collides(const Sphere &s, const Cuboid &box) {
    return point_dist_sq(box, s.center) <= s.radius * s.radius;
}

// Whether the ball (centre, radius) reaches the nearer rim circle of the cylinder (or, within the
// span, its wall), by the rim test written below worked out in double: for the rim test's products
// of squares, which overflow single precision from lengths of about 2^31 on (k^2 against 4 R^2 p,
// both +inf, read as a contact at any distance). Shapes that are not finite keep the `written`
// answer. Inline, and calling nothing: a call, even one never made, would have the loops that run
// the rim test keep their values in memory around it.
inline bool rim_reached_measured(const Cylinder &c, Vec3 centre, float radius, bool written) {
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
    const double big_r = static_cast<double>(c.radius), r = static_cast<double>(radius);
    const double k = ((axial + p) + big_r * big_r) - r * r;
    return k <= 0.0 || k * k <= (4.0 * (big_r * big_r)) * p;
}

// Exact against the flat-capped solid: beside the wall, over a cap disc, or at a rim circle. A rim
// contact read from overflowed products is measured in double instead; where one product overflows
// alone, the written answer is the right one and stays.
template <Form F>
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
    // A contact read from k^2 = +inf could only be one from 4 R^2 p = +inf as well.
    const float kk = k * k;
    return kk <= (4.0f * (big_r * big_r)) * p && (kk < INF_F32 || rim_reached_measured(c, s.center, r, true));
}

// Sphere against polytope: rejected by the stored box (bounded form only), then by any face plane
// it lies wholly beyond. Conservative near edges and corners, where no single face separates.
template <Form F>
bool sphere_polytope_collides(const Sphere &s, const ConvexPolytope &polytope);

// The bound spheres (both forms), then the centre's distance to the filled polygon.
template <Form F>
bool sphere_polygon_collides(const Sphere &s, const ConvexPolygon &polygon);

// The closest point of the piece to the centre; a direction of squared length <= EPSILON makes
// the piece its origin.
template <Form F, LineKind L>
inline bool sphere_line_collides(const Sphere &s, const L &line) {
    const LinePiece lp = line_piece(line);
    const float k = axis_rdv(lp.dir);
    // The infinite bounds of a line leave t as it is; a ray clamps below only.
    const float t = collide::clamp_nan_through(linal::dot(s.center - lp.origin, lp.dir) * k, lp.t_min, lp.t_max);
    const Vec3 d = (lp.origin + lp.dir * t) - s.center;
    return linal::dot(d, d) <= s.radius * s.radius;
}

template <Form F>
inline bool sphere_plane_collides(const Sphere &s, const Plane &plane) {
    return linal::dot(plane.normal, s.center) - plane.d <= s.radius;
}

// The cloud's point tree, asked at the centre mapped into the cloud's frame (both forms).
template <Form F>
bool sphere_pointcloud_collides(const Sphere &s, const Pointcloud &cloud);

}  // namespace brisel

/*
 * Collides cylinders, running from p1 along dir with a radius, with cylinders, convex polytopes
 * and planes. Cylinder pairs hit when the axes come within the summed radii, or when one of five
 * points sampled on either axis lies within that axis's radius of the other solid. The polytope
 * test tries the axis against the polytope, then its vertices inside the cylinder, then rejects
 * only on a plane beyond the cylinder's lowest reach.
 */
#include <brisel/bound.hpp>
#include <brisel/collide/cylinder.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/collide/line.hpp>

namespace brisel {
namespace {

// Squared distance from q to the solid cylinder.
float solid_dist_sq(const Cylinder &c, Vec3 q) {
    const Vec3 w = q - c.p1;
    const float t = linal::dot(w, c.dir) * c.rdv;
    const Vec3 perp = w - c.dir * t;
    const float perp2 = linal::dot(perp, perp);
    // e is how far t lies outside [0, 1]; the squared length of dir turns it into a squared axial
    // distance.
    const float e = t - collide::clamp01(t);
    const float axial = linal::dot(c.dir, c.dir) * (e * e);
    // Outside the wall the radial gap adds on. With |dir| = 2, t = 1.5, perp2 = 9 and radius 1,
    // this gives 4 * 0.25 + 2 * 2 = 5.
    if (perp2 > c.radius * c.radius) {
        const float radial = std::sqrt(perp2) - c.radius;
        return axial + radial * radial;
    }
    return axial;
}

}  // namespace

template <Form F>
bool cylinder_cylinder_collides(const Cylinder &a, const Cylinder &b) {
    if constexpr (collide::bounded<F>)
        if (bounds_apart(broadphase(a), broadphase(b))) return false;
    const float reach = a.radius + b.radius;
    if (segment_segment_dist_sq(a.p1, a.dir, b.p1, b.dir) <= reach * reach) return true;
    // Each axis is sampled at its ends and quarter points, each point tested against the other
    // cylinder.
    constexpr float samples[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float s : samples)
        if (solid_dist_sq(b, a.p1 + a.dir * s) <= a.radius * a.radius) return true;
    for (float s : samples)
        if (solid_dist_sq(a, b.p1 + b.dir * s) <= b.radius * b.radius) return true;
    return false;
}

template <Form F>
bool cylinder_polytope_collides(const Cylinder &c, const ConvexPolytope &polytope) {
    if constexpr (collide::bounded<F>)
        if (bounds_apart(broadphase(c), broadphase(polytope.obb))) return false;
    if (piece_polytope_hits(c.p1, c.dir, polytope.planes, polytope.obb, 0.0f, 1.0f)) return true;
    for (const Vec3 &v : polytope.vertices)
        if (cylinder_contains_point(c, v)) return true;
    const float len2 = linal::dot(c.dir, c.dir);
    // A degenerate axis or a planeless polytope is not rejected here.
    if (len2 <= EPSILON || polytope.planes.empty()) return true;
    const Vec3 u = c.dir / std::sqrt(len2);
    const Vec3 p2 = c.p1 + c.dir;
    for (const HalfSpace &p : polytope.planes) {
        const float un = linal::dot(u, p.normal);
        // The lower end's projection minus the radius times the sine of the axis-to-normal angle;
        // fmax keeps rounding from taking the root of a negative number.
        const float low = std::fmin(linal::dot(p.normal, c.p1), linal::dot(p.normal, p2)) -
                          c.radius * std::sqrt(std::fmax(1.0f - un * un, 0.0f));
        if (low > p.offset) return false;
    }
    return true;
}

template <Form F>
bool cylinder_plane_collides(const Cylinder &c, const Plane &plane) {
    if constexpr (collide::bounded<F>) return cylinder_plane_collides<Form::narrow>(c, plane);
    const float len2 = linal::dot(c.dir, c.dir);
    // With a degenerate axis the full radius counts along any normal.
    float k = 1.0f;
    if (!(len2 <= EPSILON)) {
        const float nd = linal::dot(plane.normal, c.dir);
        k = std::sqrt(std::fmax(1.0f - (nd * nd) / len2, 0.0f));
    }
    const float low = std::fmin(linal::dot(plane.normal, c.p1), linal::dot(plane.normal, c.p1 + c.dir));
    // For an axis along the normal, k is 0 and only the lower end counts.
    return low - c.radius * k <= plane.d;
}

template bool cylinder_cylinder_collides<Form::bounded>(const Cylinder &, const Cylinder &);
template bool cylinder_cylinder_collides<Form::narrow>(const Cylinder &, const Cylinder &);
template bool cylinder_polytope_collides<Form::bounded>(const Cylinder &, const ConvexPolytope &);
template bool cylinder_polytope_collides<Form::narrow>(const Cylinder &, const ConvexPolytope &);
template bool cylinder_plane_collides<Form::bounded>(const Cylinder &, const Plane &);
template bool cylinder_plane_collides<Form::narrow>(const Cylinder &, const Plane &);

}  // namespace brisel

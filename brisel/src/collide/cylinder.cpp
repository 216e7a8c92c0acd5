#include <brisel/bound.hpp>
#include <brisel/collide/convex_polygon.hpp>
#include <brisel/collide/cuboid.hpp>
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
    const float e = t - collide::clamp01(t);
    const float axial = linal::dot(c.dir, c.dir) * (e * e);
    if (perp2 > c.radius * c.radius) {
        const float radial = std::sqrt(perp2) - c.radius;
        return axial + radial * radial;
    }
    return axial;
}

template <bool Bounded>
bool cylinder_cylinder(const Cylinder &a, const Cylinder &b) {
    if constexpr (Bounded)
        if (bounds_apart(broadphase(a), broadphase(b))) return false;
    const float reach = a.radius + b.radius;
    if (segment_segment_dist_sq(a.p1, a.dir, b.p1, b.dir) <= reach * reach) return true;
    constexpr float samples[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float s : samples)
        if (solid_dist_sq(b, a.p1 + a.dir * s) <= a.radius * a.radius) return true;
    for (float s : samples)
        if (solid_dist_sq(a, b.p1 + b.dir * s) <= b.radius * b.radius) return true;
    return false;
}

template <bool Bounded>
bool cylinder_cuboid(const Cylinder &c, const Cuboid &box) {
    if constexpr (Bounded)
        if (bounds_apart(broadphase(c), broadphase(box))) return false;
    if (axis_cuboid_candidates_hit(c.p1, c.dir, c.radius, box)) return true;
    // The corners in world coordinates through the stored axes, the s0 = -1 ones first.
    const auto &h = box.half_extents;
    for (float s0 : {-1.0f, 1.0f}) {
        bool any = false;
        for (float s1 : {-1.0f, 1.0f})
            for (float s2 : {-1.0f, 1.0f}) {
                const Vec3 corner =
                    ((box.center + box.axes[0] * (s0 * h[0])) + box.axes[1] * (s1 * h[1])) + box.axes[2] * (s2 * h[2]);
                any |= cylinder_contains_point(c, corner);
            }
        if (any) return true;
    }
    return false;
}

// A sphere (centre p, radius rs) against the solid cylinder: over a cap disc, beside the wall, or
// within reach of a rim circle. The three are ORed without branching; the answer is the same.
bool sphere_touches_solid(const Cylinder &c, Vec3 p, float rs) {
    const Vec3 v = p - c.p1;
    const float t = linal::dot(v, c.dir) * c.rdv;
    const Vec3 perp = v - c.dir * t;
    const float perp2 = linal::dot(perp, perp);
    const float tc = collide::clamp01(t);
    const float ax2 = ((t - tc) * (t - tc)) * linal::dot(c.dir, c.dir);
    const float rc = c.radius;
    const float q = ((ax2 + perp2) + rc * rc) - rs * rs;
    const bool cap = (perp2 <= rc * rc) & (ax2 <= rs * rs);
    const bool wall = (0.0f <= t) & (t <= 1.0f) & (perp2 <= (rc + rs) * (rc + rs));
    const bool rim = (q <= 0.0f) | (q * q <= (4.0f * (rc * rc)) * perp2);
    return cap | wall | rim;
}

template <bool Bounded>
bool cylinder_capsule(const Cylinder &c, const Capsule &k) {
    using collide::clamp01;
    if constexpr (Bounded)
        if (bounds_apart(broadphase(c), broadphase(k))) return false;
    const Vec3 w = k.p1 - c.p1;
    const float a = linal::dot(c.dir, c.dir);
    const float e = linal::dot(k.dir, k.dir);
    const float cc = linal::dot(c.dir, w);
    const float f = linal::dot(k.dir, w);
    const float b = linal::dot(c.dir, k.dir);

    float s_near;
    if (e <= EPSILON) {
        s_near = 0.0f;
    } else if (a <= EPSILON) {
        s_near = clamp01(-f / e);
    } else {
        const float denom = a * e - b * b;
        s_near = std::fabs(denom) <= EPSILON ? 0.5f : clamp01((cc * b - a * f) / denom);
    }
    float s_cap0 = 0.0f;
    float s_cap1 = 1.0f;
    if (std::fabs(b) > EPSILON) {
        s_cap0 = clamp01(-cc / b);
        s_cap1 = clamp01((a - cc) / b);
    }

    const auto hit = [&](float s) { return sphere_touches_solid(c, k.p1 + k.dir * s, k.radius); };
    const float first[4] = {0.0f, 1.0f, s_near, s_cap0};
    const float second[4] = {s_cap1, 0.25f, 0.5f, 0.75f};
    bool any = false;
    for (float s : first) any |= hit(s);
    if (any) return true;
    for (float s : second) any |= hit(s);
    return any;
}

template <bool Bounded>
bool cylinder_polygon(const Cylinder &c, const RefConvexPolygon &polygon) {
    if constexpr (Bounded)
        if (bounds_apart(broadphase(c), broadphase(polygon))) return false;
    for (const Vec3 &v : polygon.vertices_3d)
        if (cylinder_contains_point(c, v)) return true;
    return parametric_line_dist_sq(polygon, c.p1, c.dir, 0.0f, 1.0f) <= c.radius * c.radius;
}

template <bool Bounded>
bool cylinder_polytope(const Cylinder &c, const RefConvexPolytope &polytope) {
    if constexpr (Bounded)
        if (bounds_apart(broadphase(c), broadphase(polytope.obb))) return false;
    if (line_polytope_collides(c.p1, c.dir, polytope.planes, polytope.obb, 0.0f, 1.0f)) return true;
    for (const Vec3 &v : polytope.vertices)
        if (cylinder_contains_point(c, v)) return true;
    const float len2 = linal::dot(c.dir, c.dir);
    if (len2 <= EPSILON || polytope.planes.empty()) return true;
    const Vec3 u = c.dir / std::sqrt(len2);
    const Vec3 p2 = c.p1 + c.dir;
    for (const HalfSpace &p : polytope.planes) {
        const float un = linal::dot(u, p.normal);
        const float low = std::fmin(linal::dot(p.normal, c.p1), linal::dot(p.normal, p2)) -
                          c.radius * std::sqrt(std::fmax(1.0f - un * un, 0.0f));
        if (low > p.offset) return false;
    }
    return true;
}

}  // namespace

bool cylinder_contains_point(const Cylinder &c, Vec3 x) {
    const Vec3 v = x - c.p1;
    const float a = c.rdv * linal::dot(c.dir, v);
    if (a < 0.0f || a > 1.0f) return false;
    const Vec3 radial = v - c.dir * a;
    return linal::dot(radial, radial) <= c.radius * c.radius;
}

bool cylinder_cylinder_collides(const Cylinder &a, const Cylinder &b) { return cylinder_cylinder<true>(a, b); }
bool cylinder_cylinder_collides_narrow(const Cylinder &a, const Cylinder &b) {
    return cylinder_cylinder<false>(a, b);
}

bool cylinder_plane_collides(const Cylinder &c, const Plane &plane) {
    const float len2 = linal::dot(c.dir, c.dir);
    float k = 1.0f;
    if (!(len2 <= EPSILON)) {
        const float nd = linal::dot(plane.normal, c.dir);
        k = std::sqrt(std::fmax(1.0f - (nd * nd) / len2, 0.0f));
    }
    const float low = std::fmin(linal::dot(plane.normal, c.p1), linal::dot(plane.normal, c.p1 + c.dir));
    return low - c.radius * k <= plane.d;
}

bool cylinder_cuboid_collides(const Cylinder &c, const Cuboid &box) { return cylinder_cuboid<true>(c, box); }
bool cylinder_cuboid_collides_narrow(const Cylinder &c, const Cuboid &box) { return cylinder_cuboid<false>(c, box); }

bool cylinder_capsule_collides(const Cylinder &c, const Capsule &k) { return cylinder_capsule<true>(c, k); }
bool cylinder_capsule_collides_narrow(const Cylinder &c, const Capsule &k) { return cylinder_capsule<false>(c, k); }

bool cylinder_polygon_collides(const Cylinder &c, const RefConvexPolygon &polygon) {
    return cylinder_polygon<true>(c, polygon);
}
bool cylinder_polygon_collides_narrow(const Cylinder &c, const RefConvexPolygon &polygon) {
    return cylinder_polygon<false>(c, polygon);
}

bool cylinder_polytope_collides(const Cylinder &c, const RefConvexPolytope &polytope) {
    return cylinder_polytope<true>(c, polytope);
}
bool cylinder_polytope_collides_narrow(const Cylinder &c, const RefConvexPolytope &polytope) {
    return cylinder_polytope<false>(c, polytope);
}

}  // namespace brisel

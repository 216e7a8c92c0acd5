#include <brisel/bound.hpp>
#include <brisel/collide/capsule.hpp>
#include <brisel/collide/cuboid.hpp>
#include <brisel/collide/sphere.hpp>

namespace brisel {
namespace {

// The exact test of a z-aligned axis against an axis-aligned box: the distance in x and y plus
// the gap between the z intervals.
bool vertical_capsule_aligned_box(const Capsule &capsule, const Cuboid &box) {
    using collide::positive_part;
    const float r2 = capsule.radius * capsule.radius;
    const Vec3 d = capsule.p1 - box.center;
    const auto &h = box.half_extents;
    const float ex = positive_part(std::fabs(d.x) - h[0]);
    const float ey = positive_part(std::fabs(d.y) - h[1]);
    const float xy = ex * ex + ey * ey;
    if (xy > r2) return false;
    const float z0 = d.z;
    const float z1 = d.z + capsule.dir.z;
    // The number-preferring min and max: a NaN far end leaves the interval at the near end, rather
    // than half NaN, which would read as no gap at all.
    const float zmax = std::fmax(z0, z1);
    const float zmin = std::fmin(z0, z1);
    float gap = 0.0f;
    if (zmax < -h[2]) {
        gap = -h[2] - zmax;
    } else {
        const float above = zmin - h[2];
        if (above > 0.0f) gap = above;
    }
    return xy + gap * gap <= r2;
}

// rim_reached_measured out of line: the test below runs eight times over in the capsule's test, which
// carries its values across the call better than eight copies of the measure.
[[gnu::noinline]] bool rim_reached_out_of_line(const Cylinder &c, Vec3 p, float rs) {
    return rim_reached_measured(c, p, rs, true);
}

// A sphere (centre p, radius rs) against the solid cylinder: over a cap disc, beside the wall, or
// within reach of a rim circle. The three are ORed without branching; the answer is the same. A rim
// contact read from overflowed products is measured in double instead.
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
    const float qq = q * q;
    const bool rim_written = qq <= (4.0f * (rc * rc)) * perp2;
    // A contact read from q^2 = +inf could only be one from 4 R^2 perp2 = +inf as well.
    const bool rim = (q <= 0.0f) | (rim_written && (qq < INF_F32 || rim_reached_out_of_line(c, p, rs)));
    return cap | wall | rim;
}

}  // namespace

template <Form F>
bool capsule_cuboid_collides(const Capsule &capsule, const Cuboid &box) {
    if constexpr (collide::bounded<F>)
        if (bounds_apart(broadphase(capsule), broadphase(box))) return false;
    if (capsule.z_aligned && box.axis_aligned) return vertical_capsule_aligned_box(capsule, box);
    return axis_cuboid_candidates_hit(capsule.p1, capsule.dir, capsule.radius, box);
}

template <Form F>
bool capsule_cylinder_collides(const Capsule &k, const Cylinder &c) {
    using collide::clamp01;
    if constexpr (collide::bounded<F>)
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

template <Form F>
bool capsule_polytope_collides(const Capsule &capsule, const ConvexPolytope &polytope) {
    if constexpr (collide::bounded<F>) {
        if (!sphere_cuboid_collides<F>(broadphase(capsule), polytope.obb)) return false;
        return capsule_polytope_collides<Form::narrow>(capsule, polytope);
    } else {
        const Vec3 p2 = capsule.p1 + capsule.dir;
        for (const HalfSpace &p : polytope.planes) {
            const float low = std::fmin(linal::dot(p.normal, capsule.p1), linal::dot(p.normal, p2)) - capsule.radius;
            if (low > p.offset) return false;
        }
        return true;
    }
}

template bool capsule_cuboid_collides<Form::bounded>(const Capsule &, const Cuboid &);
template bool capsule_cuboid_collides<Form::narrow>(const Capsule &, const Cuboid &);
template bool capsule_cylinder_collides<Form::bounded>(const Capsule &, const Cylinder &);
template bool capsule_cylinder_collides<Form::narrow>(const Capsule &, const Cylinder &);
template bool capsule_polytope_collides<Form::bounded>(const Capsule &, const ConvexPolytope &);
template bool capsule_polytope_collides<Form::narrow>(const Capsule &, const ConvexPolytope &);

}  // namespace brisel

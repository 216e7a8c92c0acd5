/*
 * Collides oriented boxes with boxes, cylinders and convex polytopes. Two axis-aligned boxes take
 * a per-axis interval test; other box pairs may first be rejected on broadphase bounds in the
 * bounded form, then take the 15-axis separating test in a's frame. The cylinder test tries
 * parameters along the cylinder's axis against the box, then the box's corners inside the
 * cylinder. The polytope test rejects on the polytope's box, then on any face plane the whole box
 * lies beyond.
 */
#include <brisel/bound.hpp>
#include <brisel/collide/cuboid.hpp>
#include <brisel/collide/cylinder.hpp>

namespace brisel {
namespace {

// Touching counts as overlap: centres 3 apart on x with half extents 1 and 2 give 3 <= 3.
bool both_aligned_overlap(const Cuboid &a, const Cuboid &b) {
    return std::fabs(b.center.x - a.center.x) <= a.half_extents[0] + b.half_extents[0] &&
           std::fabs(b.center.y - a.center.y) <= a.half_extents[1] + b.half_extents[1] &&
           std::fabs(b.center.z - a.center.z) <= a.half_extents[2] + b.half_extents[2];
}

// The 15 candidate axes in a fixed order; a strictly greater projected gap separates (NaN never
// does).
bool separating_axes_overlap(const Cuboid &a, const Cuboid &b, Vec3 t) {
    // r[i][j] is a's axis i against b's axis j, so every later projection is read from r instead
    // of new dot products.
    float r[3][3];
    float abs_r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = linal::dot(a.axes[i], b.axes[j]);
            // The slack keeps the vanishing cross axes of parallel edges from separating.
            abs_r[i][j] = std::fabs(r[i][j]) + 1e-6f;
        }
    // The centre offset expressed in a's axes.
    const float ti[3] = {linal::dot(t, a.axes[0]), linal::dot(t, a.axes[1]), linal::dot(t, a.axes[2])};
    const auto &ea = a.half_extents;
    const auto &eb = b.half_extents;

    // Along a's axis i, b reaches the sum of its half extents times abs_r[i][j].
    for (int i = 0; i < 3; ++i) {
        const float rb = (eb[0] * abs_r[i][0] + eb[1] * abs_r[i][1]) + eb[2] * abs_r[i][2];
        if (std::fabs(ti[i]) > ea[i] + rb) return false;
    }
    // Along b's axis j, the offset projects to the sum of ti times column j of r.
    for (int j = 0; j < 3; ++j) {
        const float proj = (ti[0] * r[0][j] + ti[1] * r[1][j]) + ti[2] * r[2][j];
        const float ra = (ea[0] * abs_r[0][j] + ea[1] * abs_r[1][j]) + ea[2] * abs_r[2][j];
        if (std::fabs(proj) > eb[j] + ra) return false;
    }
    // The nine cross axes, their offsets and radii written from r and abs_r as for orthonormal
    // frames.
    const auto &A = abs_r;
    // a0 x b0, a0 x b1, a0 x b2
    if (std::fabs(ti[2] * r[1][0] - ti[1] * r[2][0]) >
        ((ea[1] * A[2][0] + ea[2] * A[1][0]) + eb[1] * A[0][2]) + eb[2] * A[0][1])
        return false;
    if (std::fabs(ti[2] * r[1][1] - ti[1] * r[2][1]) >
        ((ea[1] * A[2][1] + ea[2] * A[1][1]) + eb[0] * A[0][2]) + eb[2] * A[0][0])
        return false;
    if (std::fabs(ti[2] * r[1][2] - ti[1] * r[2][2]) >
        ((ea[1] * A[2][2] + ea[2] * A[1][2]) + eb[0] * A[0][1]) + eb[1] * A[0][0])
        return false;
    // a1 x b0, a1 x b1, a1 x b2
    if (std::fabs(ti[0] * r[2][0] - ti[2] * r[0][0]) >
        ((ea[0] * A[2][0] + ea[2] * A[0][0]) + eb[1] * A[1][2]) + eb[2] * A[1][1])
        return false;
    if (std::fabs(ti[0] * r[2][1] - ti[2] * r[0][1]) >
        ((ea[0] * A[2][1] + ea[2] * A[0][1]) + eb[0] * A[1][2]) + eb[2] * A[1][0])
        return false;
    if (std::fabs(ti[0] * r[2][2] - ti[2] * r[0][2]) >
        ((ea[0] * A[2][2] + ea[2] * A[0][2]) + eb[0] * A[1][1]) + eb[1] * A[1][0])
        return false;
    // a2 x b0, a2 x b1, a2 x b2
    if (std::fabs(ti[1] * r[0][0] - ti[0] * r[1][0]) >
        ((ea[0] * A[1][0] + ea[1] * A[0][0]) + eb[1] * A[2][2]) + eb[2] * A[2][1])
        return false;
    if (std::fabs(ti[1] * r[0][1] - ti[0] * r[1][1]) >
        ((ea[0] * A[1][1] + ea[1] * A[0][1]) + eb[0] * A[2][2]) + eb[2] * A[2][0])
        return false;
    if (std::fabs(ti[1] * r[0][2] - ti[0] * r[1][2]) >
        ((ea[0] * A[1][2] + ea[1] * A[0][2]) + eb[0] * A[2][1]) + eb[1] * A[2][0])
        return false;
    return true;
}

}  // namespace

// Works in the box's frame and tries eight parameters on the axis segment: its two ends and each
// slab's clamped entry and exit. For example, dl.x = -3, rl.x = 4 and h[0] = 1 give slab[0] =
// {0.5, 1}.
bool axis_cuboid_candidates_hit(Vec3 p1, Vec3 dir, float radius, const Cuboid &box) {
    using collide::clamp01;
    using collide::positive_part;
    const float r2 = radius * radius;
    const Vec3 d = p1 - box.center;
    Vec3 dl;
    Vec3 rl;
    // The axes of an axis-aligned box are taken as the world axes, so no projection is needed.
    if (box.axis_aligned) {
        dl = d;
        rl = dir;
    } else {
        dl = {linal::dot(d, box.axes[0]), linal::dot(d, box.axes[1]), linal::dot(d, box.axes[2])};
        rl = {linal::dot(dir, box.axes[0]), linal::dot(dir, box.axes[1]), linal::dot(dir, box.axes[2])};
    }
    const auto &h = box.half_extents;
    float slab[3][2];
    for (int k = 0; k < 3; ++k) {
        // A direction within EPSILON of parallel to a slab gets MAX_F32, which lands both of its
        // parameters on 0 or 1, already among the candidates.
        const float inv = std::fabs(rl[k]) > EPSILON ? 1.0f / rl[k] : MAX_F32;
        slab[k][0] = clamp01((-h[k] - dl[k]) * inv);
        slab[k][1] = clamp01((h[k] - dl[k]) * inv);
    }
    // The squared distance from the point at t to the box, summed from each axis's excess past the
    // half extent.
    const auto hit = [&](float t) {
        const float qx = positive_part(std::fabs(dl.x + rl.x * t) - h[0]);
        const float qy = positive_part(std::fabs(dl.y + rl.y * t) - h[1]);
        const float qz = positive_part(std::fabs(dl.z + rl.z * t) - h[2]);
        return (qx * qx + qy * qy) + qz * qz <= r2;
    };
    // Two groups of four candidates; any hit decides, so the grouping only orders the work.
    const float first[4] = {0.0f, 1.0f, slab[0][0], slab[0][1]};
    const float second[4] = {slab[1][0], slab[1][1], slab[2][0], slab[2][1]};
    bool any = false;
    for (float t : first) any |= hit(t);
    if (any) return true;
    for (float t : second) any |= hit(t);
    return any;
}

template <Form F>
bool cuboid_cuboid_collides(const Cuboid &a, const Cuboid &b) {
    // Two aligned boxes take the cheap test at once, with no broadphase step even in the bounded
    // form.
    if (a.axis_aligned && b.axis_aligned) return both_aligned_overlap(a, b);
    if constexpr (collide::bounded<F>)
        if (bounds_apart(broadphase(a), broadphase(b))) return false;
    return separating_axes_overlap(a, b, b.center - a.center);
}

template <Form F>
bool cuboid_cylinder_collides(const Cuboid &box, const Cylinder &c) {
    if constexpr (collide::bounded<F>)
        if (bounds_apart(broadphase(c), broadphase(box))) return false;
    // If no sampled axis point reaches the box, a corner inside the cylinder can still make
    // contact.
    if (axis_cuboid_candidates_hit(c.p1, c.dir, c.radius, box)) return true;
    // The corners in world coordinates through the stored axes, the s0 = -1 ones first.
    const auto &h = box.half_extents;
    // Four corners per value of s0, so a hit among the first four returns before the rest are
    // built.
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

template <Form F>
bool cuboid_polytope_collides(const Cuboid &box, const ConvexPolytope &polytope) {
    if constexpr (collide::bounded<F>) {
        if (!cuboid_cuboid_collides<F>(box, polytope.obb)) return false;
        return cuboid_polytope_collides<Form::narrow>(box, polytope);
    } else {
        const auto &h = box.half_extents;
        for (const HalfSpace &p : polytope.planes) {
            const Vec3 n = p.normal;
            // Centre projection minus the box's reach along n. For n = (0,0,1), unit axes, h =
            // (1,1,1), centre z = 5 and offset 3, low is 4, which is above 3, so the pair is
            // apart.
            const float low =
                linal::dot(n, box.center) -
                (h[2] * std::fabs(linal::dot(n, box.axes[2])) +
                 (h[0] * std::fabs(linal::dot(n, box.axes[0])) + h[1] * std::fabs(linal::dot(n, box.axes[1]))));
            if (low > p.offset) return false;
        }
        return true;
    }
}

template bool cuboid_cuboid_collides<Form::bounded>(const Cuboid &, const Cuboid &);
template bool cuboid_cuboid_collides<Form::narrow>(const Cuboid &, const Cuboid &);
template bool cuboid_cylinder_collides<Form::bounded>(const Cuboid &, const Cylinder &);
template bool cuboid_cylinder_collides<Form::narrow>(const Cuboid &, const Cylinder &);
template bool cuboid_polytope_collides<Form::bounded>(const Cuboid &, const ConvexPolytope &);
template bool cuboid_polytope_collides<Form::narrow>(const Cuboid &, const ConvexPolytope &);

}  // namespace brisel

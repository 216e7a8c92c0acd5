#include <brisel/bound.hpp>

#include <cmath>

namespace brisel {

namespace {

// The box of an axis p1 + s * dir (s in [0, 1]) whose half extents along it are length / 2 + along
// and `across` on the other two axes. The axes: d = dir / |dir|, a helper H (x unless d is nearly
// along x), u = normalize(d x H), v = d x u.
Cuboid axis_box(Vec3 p1, Vec3 dir, float along, float across, float short_extent) {
    const Vec3 center = p1 + dir * 0.5f;
    const float len = std::sqrt((dir.x * dir.x + dir.y * dir.y) + dir.z * dir.z);
    if (len < EPSILON) return {center, identity_axes, {short_extent, short_extent, short_extent}, true};
    const Vec3 d{dir.x / len, dir.y / len, dir.z / len};
    const Vec3 h = std::fabs(d.x) < 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
    const Vec3 c = linal::cross(d, h);
    const Vec3 u = c * (1.0f / std::sqrt(linal::dot(c, c)));
    const Vec3 v = linal::cross(d, u);
    return Cuboid::from_axes(center, {d, u, v}, {len * 0.5f + along, across, across});
}

// The box from lo to hi, world-aligned.
Cuboid span_box(Vec3 lo, Vec3 hi) {
    return {(lo + hi) * 0.5f, identity_axes, {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f}, true};
}

// The box of an axis from p1 to p1 + dir grown by r on every side.
Cuboid axis_aabb(Vec3 p1, Vec3 dir, float r) {
    const Vec3 e = p1 + dir;
    const Vec3 lo = linal::fmin(p1, e) - Vec3::splat(r);
    const Vec3 hi = linal::fmax(p1, e) + Vec3::splat(r);
    return span_box(lo, hi);
}

}  // namespace

Cuboid obb(const Sphere &s) { return {s.center, identity_axes, {s.radius, s.radius, s.radius}, true}; }
Cuboid obb(const Capsule &c) { return axis_box(c.p1, c.dir, c.radius, c.radius, c.radius); }
Cuboid obb(const Cylinder &c) { return axis_box(c.p1, c.dir, 0.0f, c.radius, c.radius); }
Cuboid obb(const Cuboid &c) { return c; }

Cuboid obb(const wendle::LineSegment &s) {
    const Vec3 e = s.end - s.start;
    if (std::sqrt((e.x * e.x + e.y * e.y) + e.z * e.z) < EPSILON)
        return {(s.start + s.start) * 0.5f,
                identity_axes,
                {(s.start.x - s.start.x) * 0.5f, (s.start.y - s.start.y) * 0.5f, (s.start.z - s.start.z) * 0.5f},
                true};
    Cuboid box = axis_box(s.start, e, 0.0f, 0.0f, 0.0f);
    box.center = (s.start + s.end) * 0.5f;
    return box;
}

Cuboid obb(const ConvexPolygon &p) {
    return Cuboid::from_axes(p.center, {p.u_axis, p.v_axis, p.normal}, {p.bounding_radius, p.bounding_radius, 0.0f});
}

Cuboid obb(const ConvexPolytope &p) { return p.obb; }

Cuboid aabb(const Sphere &s) { return obb(s); }
Cuboid aabb(const Capsule &c) { return axis_aabb(c.p1, c.dir, c.radius); }
Cuboid aabb(const Cylinder &c) { return axis_aabb(c.p1, c.dir, c.radius); }

// Each world axis e_k reaches h0*|a0 . e_k| + h1*|a1 . e_k| + h2*|a2 . e_k|, every dot product over
// all three components, so a non-finite component anywhere in an axis shows as NaN.
Cuboid aabb(const Cuboid &c) {
    if (c.axis_aligned) return c;
    std::array<float, 3> half;
    for (int k = 0; k < 3; ++k) half[k] = axis_reach(c, identity_axes[k]);
    return {c.center, identity_axes, half, true};
}

Cuboid aabb(const wendle::LineSegment &s) { return span_box(linal::fmin(s.start, s.end), linal::fmax(s.start, s.end)); }

Cuboid aabb(const ConvexPolygon &p) {
    if (p.vertices_3d.empty()) return {p.center, identity_axes, {0.0f, 0.0f, 0.0f}, true};
    Vec3 lo = p.vertices_3d.front(), hi = lo;
    for (const Vec3 &v : p.vertices_3d) {
        lo = linal::fmin(lo, v);
        hi = linal::fmax(hi, v);
    }
    return span_box(lo, hi);
}

Cuboid aabb(const ConvexPolytope &p) { return aabb(p.obb); }

}  // namespace brisel

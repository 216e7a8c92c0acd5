// The bounds of every bounded shape kind: the bounding sphere (broadphase), the only bound the
// broad phases use, and the boxes a caller may ask for, oriented (obb) and world-aligned (aabb).
// Planes, lines and rays are unbounded and have none.
#pragma once

#include <cmath>

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/point.hpp>
#include <brisel/sphere.hpp>
#include <wendle/line_segment.hpp>

namespace brisel {

// Length of a half-extent triple, sqrt((h0*h0 + h1*h1) + h2*h2).
inline float half_extents_length(const std::array<float, 3> &h) {
    return std::sqrt((h[0] * h[0] + h[1] * h[1]) + h[2] * h[2]);
}

inline Sphere broadphase(const Sphere &s) { return s; }

// The centre of an axis's bound: the only part of it that reads p1.
inline Vec3 axial_centre(Vec3 p1, Vec3 dir) { return p1 + dir * 0.5f; }
// The capsule's sphere also encloses the flat-capped cylinder of the same axis and radius.
inline Sphere axial_broadphase(Vec3 p1, Vec3 dir, float radius, bool z_aligned) {
    const float len = z_aligned ? std::fabs(dir.z) : std::sqrt((dir.x * dir.x + dir.y * dir.y) + dir.z * dir.z);
    return {axial_centre(p1, dir), len * 0.5f + radius};
}

inline Sphere broadphase(const Capsule &c) { return axial_broadphase(c.p1, c.dir, c.radius, c.z_aligned); }
inline Sphere broadphase(const Cylinder &c) { return axial_broadphase(c.p1, c.dir, c.radius, c.z_aligned); }

inline Sphere broadphase(const Cuboid &c) { return {c.center, half_extents_length(c.half_extents)}; }

inline Sphere broadphase(const ConvexPolytope &p) { return broadphase(p.obb); }

inline Sphere broadphase(const ConvexPolygon &p) { return {p.center, p.bounding_radius}; }
inline Sphere broadphase(const RefConvexPolygon &p) { return {p.center, p.bounding_radius}; }

inline Sphere broadphase(const wendle::LineSegment &s) {
    const Vec3 d = s.end - s.start;
    return {(s.start + s.end) * 0.5f, 0.5f * std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z)};
}

inline Sphere broadphase(const Point &p) { return {to_vec3(p), 0.0f}; }

// The bound rejection of the pair tests: the spheres are strictly farther apart than the sum of
// their radii. A NaN anywhere does not reject.
inline bool bounds_apart(const Sphere &a, const Sphere &b) {
    const Vec3 d = a.center - b.center;
    const float reach = a.radius + b.radius;
    return linal::dot(d, d) > reach * reach;
}

// ---- boxes ------------------------------------------------------------------------------------------

// The identity axes of a world-aligned box.
inline constexpr std::array<Vec3, 3> identity_axes{Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f},
                                                   Vec3{0.0f, 0.0f, 1.0f}};

// The oriented box. A sphere's is world-aligned; a capsule's, cylinder's and segment's first axis
// runs along the shape (the other two from a fixed helper direction), or is the world's when the
// axis is shorter than the single-precision epsilon (the length itself: a NaN length is not short);
// a polygon's axes are its frame (u, v, normal) with no thickness; a box and a polytope give their
// own box.
Cuboid obb(const Sphere &s);
Cuboid obb(const Capsule &c);
Cuboid obb(const Cylinder &c);
Cuboid obb(const Cuboid &c);
Cuboid obb(const wendle::LineSegment &s);
Cuboid obb(const ConvexPolygon &p);
Cuboid obb(const ConvexPolytope &p);

// The world-aligned box. A cylinder gets its capsule's (its flat ends bounded as if rounded); an
// oriented box its extent along each world axis (a box flagged aligned is returned as it is); a
// polygon the box of its world vertices (its centre, with no size, when it has none); a polytope
// the box of its stored box.
Cuboid aabb(const Sphere &s);
Cuboid aabb(const Capsule &c);
Cuboid aabb(const Cylinder &c);
Cuboid aabb(const Cuboid &c);
Cuboid aabb(const wendle::LineSegment &s);
Cuboid aabb(const ConvexPolygon &p);
Cuboid aabb(const ConvexPolytope &p);

}  // namespace brisel

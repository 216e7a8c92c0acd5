// The bounding sphere of every bounded shape kind: the only bound the broad phases use. Planes,
// lines and rays are unbounded and have none.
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

// The capsule's sphere also encloses the flat-capped cylinder of the same axis and radius.
inline Sphere axial_broadphase(Vec3 p1, Vec3 dir, float radius, bool z_aligned) {
    const float len = z_aligned ? std::fabs(dir.z) : std::sqrt((dir.x * dir.x + dir.y * dir.y) + dir.z * dir.z);
    return {p1 + dir * 0.5f, len * 0.5f + radius};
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

}  // namespace brisel

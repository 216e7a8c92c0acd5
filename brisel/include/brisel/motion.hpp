// The motions of the shape records, in place: scale (each record about its own fixed point),
// translate, rotate by a matrix or a quaternion, and map by an affine transform (both about the world
// origin). A shape's motion and a scene's motion of the same record are these functions.
//
// Every rule is applied as written, whatever the argument: a negative factor flips directions and
// sizes, a matrix that is not a rotation changes lengths while radii and extents stay, and a
// quaternion of length L scales by L^2 (it is never normalised). Derived fields are brought up to
// date where the rule says so and carried over where it does not: a rotation keeps a capsule's rdv,
// an affine map recomputes it.
//
// Fixed points of scale: Sphere and Cuboid their centre, Capsule and Cylinder p1, Line and Ray their
// origin, LineSegment its start, ConvexPolygon its centre (within its plane), Plane and
// ConvexPolytope the world origin.
#pragma once

#include <concepts>

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/math.hpp>
#include <brisel/transforms.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace brisel {

namespace motion_detail {

inline Vec3 point(const Mat3 &m, Vec3 p) { return linal::mul_vec3(m, p); }
inline Vec3 point(const Quat &q, Vec3 p) { return rotate_vec(q, p); }
inline Vec3 point(const Affine3 &a, Vec3 p) { return linal::transform_point3(a, p); }
// A direction moves by the linear part only.
inline Vec3 direction(const Mat3 &m, Vec3 v) { return linal::mul_vec3(m, v); }
inline Vec3 direction(const Quat &q, Vec3 v) { return rotate_vec(q, v); }
inline Vec3 direction(const Affine3 &a, Vec3 v) { return linal::mul_vec3(a.matrix3, v); }

}  // namespace motion_detail

// ---- Sphere ---------------------------------------------------------------------------------------

inline void scale(Sphere &s, float f) { s.radius = s.radius * f; }
inline void translate(Sphere &s, Vec3 t) { s.center = s.center + t; }
template <class Map>
void apply(Sphere &s, const Map &m) {
    s.center = motion_detail::point(m, s.center);
}

// ---- Capsule and Cylinder -------------------------------------------------------------------------

template <class Axial>
concept AxialRecord = std::same_as<Axial, Capsule> || std::same_as<Axial, Cylinder>;

// z_aligned is kept: only the axis's length changes.
template <AxialRecord A>
void scale(A &a, float f) {
    a.dir = a.dir * f;
    a.radius = a.radius * f;
    a.rdv = axis_rdv(a.dir);
}
template <AxialRecord A>
void translate(A &a, Vec3 t) {
    a.p1 = a.p1 + t;
}
// A rotation keeps rdv (the length of a rotated axis does not change); an affine map recomputes it.
template <AxialRecord A, class Map>
void apply(A &a, const Map &m) {
    a.p1 = motion_detail::point(m, a.p1);
    a.dir = motion_detail::direction(m, a.dir);
    a.z_aligned = axis_z_aligned(a.dir);
    if constexpr (std::same_as<Map, Affine3>) a.rdv = axis_rdv(a.dir);
}

// ---- Cuboid -----------------------------------------------------------------------------------------

inline void scale(Cuboid &c, float f) {
    for (float &h : c.half_extents) h = h * f;
}
inline void translate(Cuboid &c, Vec3 t) { c.center = c.center + t; }
// Axes are moved, not renormalised; half extents stay.
template <class Map>
void apply(Cuboid &c, const Map &m) {
    c.center = motion_detail::point(m, c.center);
    for (Vec3 &a : c.axes) a = motion_detail::direction(m, a);
    c.axis_aligned = axes_aligned(c.axes);
}

// ---- Plane: the half-space n . x <= d ---------------------------------------------------------------

inline void scale(Plane &p, float f) { p.d = p.d * f; }
inline void translate(Plane &p, Vec3 t) { p.d = p.d + linal::dot(p.normal, t); }
// The normal moves by the matrix itself (no inverse transpose, no renormalisation); an affine map's
// translation then moves the offset along the moved normal.
template <class Map>
void apply(Plane &p, const Map &m) {
    p.normal = motion_detail::direction(m, p.normal);
    if constexpr (std::same_as<Map, Affine3>) p.d = p.d + linal::dot(p.normal, m.translation);
}

// ---- Line and Ray -----------------------------------------------------------------------------------

template <class L>
concept LineRecord = std::same_as<L, wendle::Line> || std::same_as<L, wendle::Ray>;

template <LineRecord L>
void scale(L &l, float f) {
    l.dir = l.dir * f;
}
template <LineRecord L>
void translate(L &l, Vec3 t) {
    l.origin = l.origin + t;
}
template <LineRecord L, class Map>
void apply(L &l, const Map &m) {
    l.origin = motion_detail::point(m, l.origin);
    l.dir = motion_detail::direction(m, l.dir);
}

// ---- LineSegment ------------------------------------------------------------------------------------

inline void scale(wendle::LineSegment &s, float f) { s.end = s.start + (s.end - s.start) * f; }
inline void translate(wendle::LineSegment &s, Vec3 t) {
    s.start = s.start + t;
    s.end = s.end + t;
}
template <class Map>
void apply(wendle::LineSegment &s, const Map &m) {
    s.start = motion_detail::point(m, s.start);
    s.end = motion_detail::point(m, s.end);
}

// ---- ConvexPolygon ----------------------------------------------------------------------------------

// Within its own plane: the frame coordinates scale, and the edges, world vertices and bounding
// radius are rebuilt from them.
void scale(ConvexPolygon &p, float f);
// The frame quantities (the 2-D vertices, edges and radius) stay.
void translate(ConvexPolygon &p, Vec3 t);
template <class Map>
void apply(ConvexPolygon &p, const Map &m) {
    if constexpr (std::same_as<Map, Quat>) {
        rotate_quat(p, m);
    } else {
        p.center = motion_detail::point(m, p.center);
        p.normal = motion_detail::direction(m, p.normal);
        p.u_axis = motion_detail::direction(m, p.u_axis);
        p.v_axis = motion_detail::direction(m, p.v_axis);
        for (Vec3 &v : p.vertices_3d) v = motion_detail::point(m, v);
    }
}

// ---- ConvexPolytope ---------------------------------------------------------------------------------

// About the world origin: offsets, vertices, the box's centre and half extents all times f.
void scale(ConvexPolytope &p, float f);
void translate(ConvexPolytope &p, Vec3 t);
// A matrix keeps the offsets; an affine map moves them along the moved normals (transform).
template <class Map>
void apply(ConvexPolytope &p, const Map &m) {
    if constexpr (std::same_as<Map, Quat>) {
        rotate_quat(p, m);
    } else if constexpr (std::same_as<Map, Affine3>) {
        transform(p, m);
    } else {
        for (HalfSpace &h : p.planes) h.normal = motion_detail::direction(m, h.normal);
        for (Vec3 &v : p.vertices) v = motion_detail::point(m, v);
        apply(p.obb, m);
    }
}

// ---- the uniform names ------------------------------------------------------------------------------

// rotate_mat, rotate_quat and transform of every record, one name per argument kind.
template <class R>
void rotate_mat(R &r, const Mat3 &m) {
    apply(r, m);
}
template <class R>
    requires(!std::same_as<R, Cuboid> && !std::same_as<R, ConvexPolygon> && !std::same_as<R, ConvexPolytope>)
void rotate_quat(R &r, const Quat &q) {
    apply(r, q);
}
template <class R>
    requires(!std::same_as<R, ConvexPolytope>)
void transform(R &r, const Affine3 &a) {
    apply(r, a);
}

}  // namespace brisel

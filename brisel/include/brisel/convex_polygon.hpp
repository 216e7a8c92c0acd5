// A flat convex polygon held twice: in the 2-D frame of its own plane (with outward edge normals
// and offsets for inside tests) and in world coordinates (for separating-axis tests).
#pragma once

#include <span>
#include <vector>

#include <brisel/math.hpp>
#include <brisel/transforms.hpp>

namespace brisel {

// How far beyond an edge, in plane coordinates, the pair tests still count a point as inside the
// outline. Unit: length.
inline constexpr float EDGE_SLACK = 1e-6f;
// A polygon's first plane axis is normal x y unless |normal.y| reaches FRAME_SWITCH, where that
// product shrinks; then normal x x. Unit: a component of the normal.
inline constexpr float FRAME_SWITCH = 0.9f;

struct ConvexPolygon {
    Vec3 center;                          // origin of the frame, a point of the plane
    Vec3 normal;                          // stored as given (not normalised)
    Vec3 u_axis;                          // world direction of the frame's x
    Vec3 v_axis;                          // world direction of the frame's y
    std::vector<Point2> vertices_2d;      // counter-clockwise after construction
    std::vector<Vec3> vertices_3d;        // derived: the same vertices in space
    std::vector<Point2> edge_normals_2d;  // derived: edge i runs from vertex i to vertex i + 1
    std::vector<float> edge_offsets_2d;   // derived: inside edge i when dot(normal_i, p) <= offset_i
    float bounding_radius;                // derived: largest frame distance of a vertex from center

    // Picks the in-plane axes from the normal, then finishes as with_axes. A zero normal (or one
    // parallel to the helper direction) gives non-finite axes; nothing refuses it.
    static ConvexPolygon make(Vec3 center, Vec3 normal, std::vector<Point2> vertices_2d);
    // Keeps the axes as given, fixes the winding to counter-clockwise and fills the derived fields.
    static ConvexPolygon with_axes(Vec3 center, Vec3 normal, Vec3 u_axis, Vec3 v_axis, std::vector<Point2> vertices_2d);
};

// Rebuild edge_normals_2d and edge_offsets_2d from vertices_2d. A zero-length edge gets NaN.
void recompute_edges(ConvexPolygon &polygon);
// Rebuild vertices_3d and bounding_radius from center, u_axis, v_axis and vertices_2d.
void recompute_3d(ConvexPolygon &polygon);

// Rotates the frame and the world vertices about the origin; the plane coordinates, edge data and
// radius are frame quantities and stay.
void rotate_quat(ConvexPolygon &polygon, const Quat &q);

// A read-only borrowed view, made on the spot so that one test serves a polygon wherever it lives.
struct RefConvexPolygon {
    std::span<const Point2> vertices_2d;
    std::span<const Vec3> vertices_3d;
    std::span<const Point2> edge_normals_2d;
    std::span<const float> edge_offsets_2d;
    Vec3 center;
    Vec3 normal;
    Vec3 u_axis;
    Vec3 v_axis;
    float bounding_radius;
};

inline RefConvexPolygon as_ref(const ConvexPolygon &p) {
    return {p.vertices_2d, p.vertices_3d, p.edge_normals_2d, p.edge_offsets_2d, p.center,
            p.normal,      p.u_axis,      p.v_axis,          p.bounding_radius};
}

}  // namespace brisel

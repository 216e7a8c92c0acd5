/*
 * Builds convex polygons from a centre, normal and 2-D outline: make picks in-plane axes,
 * with_axes orders the outline counter-clockwise, then recompute_edges derives edge normals and
 * offsets and recompute_3d the world vertices and bounding radius. rotate_quat turns the frame and
 * stored world vertices in place.
 */
#include <brisel/convex_polygon.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brisel {

ConvexPolygon ConvexPolygon::make(Vec3 center, Vec3 normal, std::vector<Point2> vertices_2d) {
    // The helper axis is chosen away from the normal, so the cross product stays well away from
    // zero length.
    const Vec3 h = std::fabs(normal.y) < FRAME_SWITCH ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
    const Vec3 c = linal::cross(normal, h);
    const Vec3 u_axis = c * (1.0f / std::sqrt(linal::dot(c, c)));
    // With a unit normal, u × n is unit and completes a right-handed in-plane frame.
    const Vec3 v_axis = linal::cross(u_axis, normal);
    return with_axes(center, normal, u_axis, v_axis, std::move(vertices_2d));
}

ConvexPolygon ConvexPolygon::with_axes(Vec3 center, Vec3 normal, Vec3 u_axis, Vec3 v_axis,
                                       std::vector<Point2> vertices_2d) {
    const std::size_t n = vertices_2d.size();
    float s = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &a = vertices_2d[i];
        const Point2 &b = vertices_2d[i + 1 < n ? i + 1 : 0];
        // The shoelace sum is twice the signed area; a negative sum means clockwise. Example:
        // (0,0), (1,0), (0,1) sum to 1 and keep their order.
        s = s + (a[0] * b[1] - b[0] * a[1]);
    }
    // A zero or NaN sum keeps the order.
    if (s < 0.0f && n > 1) std::reverse(vertices_2d.begin(), vertices_2d.end());
    ConvexPolygon p{center, normal, u_axis, v_axis, std::move(vertices_2d), {}, {}, {}, 0.0f};
    recompute_edges(p);
    recompute_3d(p);
    return p;
}

void recompute_edges(ConvexPolygon &p) {
    const std::size_t n = p.vertices_2d.size();
    std::vector<Point2> normals;
    std::vector<float> offsets;
    normals.reserve(n);
    offsets.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &a = p.vertices_2d[i];
        const Point2 &b = p.vertices_2d[i + 1 < n ? i + 1 : 0];
        const float dx = b[0] - a[0];
        const float dy = b[1] - a[1];
        const float len = std::sqrt(dx * dx + dy * dy);
        // No length guard: a zero-length edge gives NaN, which the tests carry.
        const Point2 nrm{dy / len, -dx / len};
        normals.push_back(nrm);
        offsets.push_back(a[0] * nrm[0] + a[1] * nrm[1]);
    }
    p.edge_normals_2d = std::move(normals);
    p.edge_offsets_2d = std::move(offsets);
}

void recompute_3d(ConvexPolygon &p) {
    std::vector<Vec3> world;
    world.reserve(p.vertices_2d.size());
    float radius = 0.0f;
    for (const Point2 &v : p.vertices_2d) {
        world.push_back(v[1] * p.v_axis + (v[0] * p.u_axis + p.center));
        // The radius is the largest vertex distance from the centre, measured in plane
        // coordinates.
        radius = std::fmax(radius, std::sqrt(v[0] * v[0] + v[1] * v[1]));
    }
    p.vertices_3d = std::move(world);
    p.bounding_radius = radius;
}

void rotate_quat(ConvexPolygon &p, const Quat &q) {
    p.center = rotate_vec(q, p.center);
    p.normal = rotate_vec(q, p.normal);
    p.u_axis = rotate_vec(q, p.u_axis);
    p.v_axis = rotate_vec(q, p.v_axis);
    // The 2-D outline and edge data stay valid, since a rotation keeps plane coordinates.
    for (Vec3 &v : p.vertices_3d) v = rotate_vec(q, v);
}

}  // namespace brisel

/*
 * Scales and translates polygons and polytopes in place. Polygon scaling works on the 2D vertices,
 * then rebuilds edges and 3D vertices from them; polygon translation moves only centre and 3D
 * vertices.
 */
#include <brisel/motion.hpp>

namespace brisel {

void scale(ConvexPolygon &p, float f) {
    for (Point2 &v : p.vertices_2d) v = {v[0] * f, v[1] * f};
    recompute_edges(p);
    recompute_3d(p);
}

void translate(ConvexPolygon &p, Vec3 t) {
    p.center = p.center + t;
    for (Vec3 &v : p.vertices_3d) v = v + t;
}

void scale(ConvexPolytope &p, float f) {
    for (HalfSpace &h : p.planes) h.offset = h.offset * f;
    for (Vec3 &v : p.vertices) v = v * f;
    p.obb.center = p.obb.center * f;
    scale(p.obb, f);
}

void translate(ConvexPolytope &p, Vec3 t) {
    // Each offset grows by t's component along that plane's normal.
    for (HalfSpace &h : p.planes) h.offset = h.offset + linal::dot(h.normal, t);
    for (Vec3 &v : p.vertices) v = v + t;
    p.obb.center = p.obb.center + t;
}

}  // namespace brisel

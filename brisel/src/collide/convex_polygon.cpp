/*
 * Collision tests between convex polygons and spheres, capsules, cuboids, cylinders, polytopes,
 * planes and other polygons. A polygon is read through a RefConvexPolygon view that holds its 3-D
 * vertices, its centre, normal and u/v axes, and its 2-D vertices, edge normals and edge offsets.
 * The distance helpers take a point into the plane's frame (height plus x and y), test it against
 * the 2-D edges, and fall back to the nearest boundary edge when it lies outside; segment and line
 * distances also check the plane crossing and the distances to the 3-D edges. The pair tests use
 * separating axes: face normals, edge normals and crossed edge directions, each widened by
 * EDGE_SLACK. Most bounded forms forward to the narrow form, which runs its own broadphase check;
 * the explicit instantiations at the end provide both forms of each test.
 */
#include <algorithm>
#include <cmath>

#include <brisel/bound.hpp>
#include <brisel/collide/capsule.hpp>
#include <brisel/collide/convex_polygon.hpp>
#include <brisel/collide/convex_polytope.hpp>
#include <brisel/collide/cuboid.hpp>
#include <brisel/collide/cylinder.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/collide/sphere.hpp>
#include <linal/narrow.hpp>

namespace brisel {
namespace {

// Squared length below which a crossed axis is skipped: edges that are nearly parallel give an
// axis that is mostly rounding noise.
constexpr float CROSS_FLOOR = 1e-10f;

// Taking the smaller size keeps every index in range for both the normals and the offsets, even if
// the two arrays differ in length.
std::size_t edge_count(const RefConvexPolygon &polygon) {
    return std::min(polygon.edge_normals_2d.size(), polygon.edge_offsets_2d.size());
}

// h is the offset along the normal; x and y are the offsets along the u and v axes.
struct PlaneCoords {
    float h;
    float x;
    float y;
};

PlaneCoords plane_coords(const RefConvexPolygon &polygon, Vec3 point) {
    const Vec3 d = point - polygon.center;
    return {linal::dot(d, polygon.normal), linal::dot(d, polygon.u_axis), linal::dot(d, polygon.v_axis)};
}

// EDGE_SLACK lets a point lying on or just past the edge line still count as inside.
bool outside_edge(const RefConvexPolygon &polygon, std::size_t i, float x, float y) {
    const Point2 &en = polygon.edge_normals_2d[i];
    return x * en[0] + y * en[1] > polygon.edge_offsets_2d[i] + EDGE_SLACK;
}

bool inside_every_edge(const RefConvexPolygon &polygon, float x, float y) {
    const std::size_t n = edge_count(polygon);
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &en = polygon.edge_normals_2d[i];
        // The test is written as a negated <=, so a NaN coordinate fails it and reads as outside
        // rather than inside.
        if (!(x * en[0] + y * en[1] <= polygon.edge_offsets_2d[i] + EDGE_SLACK)) return false;
    }
    return true;
}

// Calls f(start, edge vector) for every 3-D edge, the last one back to the first vertex.
template <class F>
void for_each_edge_3d(std::span<const Vec3> v, F &&f) {
    const std::size_t n = v.size();
    // The index wraps at n, so the last edge runs from the last vertex back to vertex 0.
    for (std::size_t i = 0; i < n; ++i) f(v[i], v[i + 1 == n ? 0 : i + 1] - v[i]);
}

// The span of the projections onto l, seeded with the given bounds (number-preferring min/max).
struct Span {
    float lo;
    float hi;
};

// With no points the span stays {seed, -seed}, an inverted span. fmin and fmax keep the number
// over a NaN projection.
Span project(std::span<const Vec3> points, Vec3 l, float seed) {
    Span s{seed, -seed};
    for (const Vec3 &v : points) {
        const float p = linal::dot(v, l);
        s.lo = std::fmin(s.lo, p);
        s.hi = std::fmax(s.hi, p);
    }
    return s;
}

// l = a x b divided by its length, l2 being its squared length, as written; but where l2 overflows
// single precision (from edges of about 2^32 on), worked out in double: divided by that infinity the
// axis would come out zero and separate nothing, so that two polygons apart across a pair of long
// edges would read as touching at any distance. (Of finite edges, whose l2 is NaN only by an
// overflow; others keep the written quotient.)
[[gnu::noinline]] Vec3 unit_cross_measured(Vec3 a, Vec3 b) {
    // A cross product of finite floats cannot overflow in double, so the normalised axis survives
    // the narrowing.
    const linal::DVec3 d = linal::cross(linal::widen(a), linal::widen(b));
    return linal::narrow(d / std::sqrt(linal::dot(d, d)));
}
Vec3 unit_cross(Vec3 a, Vec3 b, Vec3 l, float l2) {
    // The negated < catches both +inf and NaN. The double path runs only when both edges are
    // finite.
    if (!(l2 < INF_F32) && linal::is_finite(a) && linal::is_finite(b)) [[unlikely]]
        return unit_cross_measured(a, b);
    return l / std::sqrt(l2);
}

// The world direction of edge i's outward 2-D normal.
Vec3 edge_normal_3d(const RefConvexPolygon &polygon, std::size_t i) {
    // Lifts the in-plane normal into world space through the plane's u and v axes.
    const Point2 &en = polygon.edge_normals_2d[i];
    return polygon.u_axis * en[0] + polygon.v_axis * en[1];
}

// Edges longer than 64 (squared length above 4096) are measured in double. The written foot point
// a + e*u is rounded to a few ulps of the edge's length along the edge, which from about that length
// on outgrows the rounding of the point's own coordinates: a point on a 2e12-long edge of a swept
// line's strip measured up to 65,536 away. Shorter edges keep the single-precision formula bit for
// bit.
constexpr float LONG_EDGE_SQ = 4096.0f;

// Squared distance from (x, y) to the edge from a to b, in double, where the differences of the
// floats are exact (or nearly) and a product keeps them to 2^-53: inside the edge's span it is the
// distance across (the cross product over the length), which needs no foot point; beyond an end,
// the distance to that vertex. A NaN coordinate gives NaN, as the written formula does.
float long_edge_dist_sq(const Point2 &a, const Point2 &b, float x, float y) {
    const double ex = double(b[0]) - double(a[0]), ey = double(b[1]) - double(a[1]);
    const double px = double(x) - double(a[0]), py = double(y) - double(a[1]);
    const double along = px * ex + py * ey;
    const double len2 = ex * ex + ey * ey;
    // At or before a, the nearest point is a itself. Past b it is b. Between them, across^2/len2
    // is the squared perpendicular distance. Example: a=(0,0), b=(100,0), point (50,3):
    // along=5000, len2=10000, across=-300, giving 90000/10000 = 9.
    if (along <= 0.0) return float(px * px + py * py);
    if (along >= len2) {
        const double qx = double(x) - double(b[0]), qy = double(y) - double(b[1]);
        return float(qx * qx + qy * qy);
    }
    const double across = px * ey - py * ex;
    return float(across * across / len2);
}

}  // namespace

// With no vertices this returns MAX_F32. Otherwise the first edge seeds best and later edges
// replace it only when strictly closer.
float closest_edge_dist_sq_2d(std::span<const Point2> vertices_2d, float x, float y) {
    const std::size_t n = vertices_2d.size();
    if (n == 0) return MAX_F32;
    float best = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &a = vertices_2d[i];
        const Point2 &b = vertices_2d[i + 1 == n ? 0 : i + 1];
        const float ex = b[0] - a[0];
        const float ey = b[1] - a[1];
        const float len2 = ex * ex + ey * ey;
        float d2;
        if (len2 > LONG_EDGE_SQ) {
            d2 = long_edge_dist_sq(a, b, x, y);
        } else {
            // A degenerate edge (len2 <= EPSILON) takes u=0, which measures to a. Example:
            // a=(0,0), b=(4,0), point (6,1): u=24/16=1.5 is clamped to 1, the foot is (4,0), and
            // d2 = 4+1 = 5.
            float u = len2 > EPSILON ? ((x - a[0]) * ex + (y - a[1]) * ey) / len2 : 0.0f;
            u = collide::clamp01(u);
            const float dx = x - (a[0] + ex * u);
            const float dy = y - (a[1] + ey * u);
            d2 = dx * dx + dy * dy;
        }
        if (i == 0 || d2 < best) best = d2;
    }
    return best;
}

// Inside every edge, only the height counts. Past any edge, the squared height is added to the
// squared in-plane distance to the nearest boundary edge. The loop returns at the first edge found
// outside.
float point_dist_sq(const RefConvexPolygon &polygon, Vec3 point) {
    const PlaneCoords c = plane_coords(polygon, point);
    const std::size_t n = edge_count(polygon);
    for (std::size_t i = 0; i < n; ++i)
        if (outside_edge(polygon, i, c.x, c.y))
            return c.h * c.h + closest_edge_dist_sq_2d(polygon.vertices_2d, c.x, c.y);
    return c.h * c.h;
}

float segment_dist_sq(const RefConvexPolygon &polygon, Vec3 p, Vec3 d) {
    const Vec3 q = p + d;
    // Both endpoints seed the best distance; MAX_F32 in the inner fmin leaves a finite value even
    // if a point distance is NaN.
    float best = std::fmin(std::fmin(MAX_F32, point_dist_sq(polygon, p)), point_dist_sq(polygon, q));
    const float h0 = linal::dot(p - polygon.center, polygon.normal);
    const float h1 = linal::dot(q - polygon.center, polygon.normal);
    // Heights of opposite sign (or zero) mean the segment meets the plane. The EPSILON guard
    // avoids dividing by a near-zero height difference when the segment runs along the plane.
    // Example: h0=2, h1=-1 gives a crossing at 2/3 of d.
    if (h0 * h1 <= 0.0f && std::fabs(h0 - h1) > EPSILON) {
        const Vec3 x = p + d * (h0 / (h0 - h1));
        const PlaneCoords c = plane_coords(polygon, x);
        if (inside_every_edge(polygon, c.x, c.y)) return 0.0f;
    }
    // If the segment misses the face, its nearest approach can still lie on one of the polygon's
    // 3-D edges.
    for_each_edge_3d(polygon.vertices_3d, [&](Vec3 start, Vec3 e) {
        best = std::fmin(best, clamped_line_segment_dist_sq(p, d, start, e, 0.0f, 1.0f));
    });
    return best;
}

// Same scheme as segment_dist_sq, on the parameter range [t_min, t_max]. An infinite bound adds no
// endpoint, and the plane crossing counts only when its t falls within the range.
float parametric_line_dist_sq(const RefConvexPolygon &polygon, Vec3 origin, Vec3 dir, float t_min, float t_max) {
    float best = MAX_F32;
    if (std::isfinite(t_min)) best = std::fmin(best, point_dist_sq(polygon, origin + dir * t_min));
    if (std::isfinite(t_max)) best = std::fmin(best, point_dist_sq(polygon, origin + dir * t_max));
    const float nd = linal::dot(polygon.normal, dir);
    if (std::fabs(nd) > EPSILON) {
        const float t = -linal::dot(origin - polygon.center, polygon.normal) / nd;
        if (t_min <= t && t <= t_max) {
            const PlaneCoords c = plane_coords(polygon, origin + dir * t);
            if (inside_every_edge(polygon, c.x, c.y)) return 0.0f;
        }
    }
    for_each_edge_3d(polygon.vertices_3d, [&](Vec3 start, Vec3 e) {
        best = std::fmin(best, clamped_line_segment_dist_sq(origin, dir, start, e, t_min, t_max));
    });
    return best;
}

template <Form F>
bool cuboid_polygon_collides(const Cuboid &box, const ConvexPolygon &record) {
    if constexpr (collide::bounded<F>) return cuboid_polygon_collides<Form::narrow>(box, record);
    const RefConvexPolygon polygon = as_ref(record);
    if (bounds_apart(broadphase(polygon), broadphase(box))) return false;
    const Vec3 c = box.center;
    const Vec3 pc = polygon.center;
    const Vec3 n = polygon.normal;

    // First axis is the polygon's normal: the box centre's distance from the polygon's plane must
    // not exceed the box's reach along that normal.
    if (std::fabs(linal::dot(c, n) - linal::dot(pc, n)) > axis_reach(box, n) + EDGE_SLACK) return false;

    // Next come the box's three face axes, each against the polygon's projected span.
    for (int k = 0; k < 3; ++k) {
        const Vec3 a = box.axes[k];
        const Span s = project(polygon.vertices_3d, a, MAX_F32);
        const float ca = linal::dot(c, a);
        const float h = box.half_extents[k];
        if (s.lo > (ca + h) + EDGE_SLACK || s.hi < (ca - h) - EDGE_SLACK) return false;
    }

    // The flag stands in for a break, which the edge lambda cannot do; once it is set, the
    // remaining edges are skipped.
    bool separated = false;
    for_each_edge_3d(polygon.vertices_3d, [&](Vec3, Vec3 e) {
        if (separated) return;
        for (int k = 0; k < 3 && !separated; ++k) {
            Vec3 l = linal::cross(e, box.axes[k]);
            const float l2 = linal::dot(l, l);
            // Edges nearly parallel to a box axis give no usable axis and are skipped.
            if (l2 < CROSS_FLOOR) continue;
            l = l / std::sqrt(l2);
            const Span s = project(polygon.vertices_3d, l, MAX_F32);
            const float r = axis_reach(box, l);
            const float cl = linal::dot(c, l);
            if ((cl + r) + EDGE_SLACK < s.lo || s.hi < (cl - r) - EDGE_SLACK) separated = true;
        }
    });
    return !separated;
}

template <Form F>
bool polygon_polygon_collides(const ConvexPolygon &a_record, const ConvexPolygon &b_record) {
    if constexpr (collide::bounded<F>) return polygon_polygon_collides<Form::narrow>(a_record, b_record);
    const RefConvexPolygon a = as_ref(a_record), b = as_ref(b_record);
    if (bounds_apart(broadphase(a), broadphase(b))) return false;

    // Each polygon takes the role of p once, so both face normals and both edge sets are tried.
    const RefConvexPolygon *order[2][2] = {{&a, &b}, {&b, &a}};
    for (const auto &pq : order) {
        const RefConvexPolygon &p = *pq[0];
        const RefConvexPolygon &q = *pq[1];
        // The other polygon's vertices must reach both sides of p's plane level; otherwise the
        // plane separates them.
        const Span s = project(q.vertices_3d, p.normal, INF_F32);
        const float level = linal::dot(p.normal, p.center);
        if (s.lo > level + EDGE_SLACK || s.hi < level - EDGE_SLACK) return false;
    }
    for (const auto &pq : order) {
        const RefConvexPolygon &p = *pq[0];
        const RefConvexPolygon &q = *pq[1];
        const std::size_t n = std::min(p.vertices_2d.size(), edge_count(p));
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 w = edge_normal_3d(p, i);
            // The 2-D offset is measured from p's centre, hence the added dot(w, p.center). If
            // every vertex of q lies beyond that edge line, the polygons are apart.
            if (min_projection(w, q.vertices_3d) > (p.edge_offsets_2d[i] + linal::dot(w, p.center)) + EDGE_SLACK)
                return false;
        }
    }

    // With no vertices in a there are no edges to cross, and the pair reads as touching.
    if (a.vertices_3d.empty()) return true;
    bool separated = false;
    for_each_edge_3d(a.vertices_3d, [&](Vec3, Vec3 ea) {
        if (separated) return;
        for_each_edge_3d(b.vertices_3d, [&](Vec3, Vec3 eb) {
            if (separated) return;
            Vec3 l = linal::cross(ea, eb);
            const float l2 = linal::dot(l, l);
            if (l2 < CROSS_FLOOR) return;
            // Each edge-pair axis is normalised, through the double path where l2 overflows,
            // before both polygons are projected onto it.
            l = unit_cross(ea, eb, l, l2);
            const Span sa = project(a.vertices_3d, l, MAX_F32);
            const Span sb = project(b.vertices_3d, l, MAX_F32);
            if (sa.lo > sb.hi + EDGE_SLACK || sb.lo > sa.hi + EDGE_SLACK) separated = true;
        });
    });
    return !separated;
}

template <Form F>
bool polytope_polygon_collides(const ConvexPolytope &polytope, const ConvexPolygon &record) {
    if constexpr (collide::bounded<F>) return polytope_polygon_collides<Form::narrow>(polytope, record);
    const RefConvexPolygon polygon = as_ref(record);
    if (bounds_apart(broadphase(polygon), broadphase(polytope.obb))) return false;

    const Span s = project(polytope.vertices, polygon.normal, INF_F32);
    const float level = linal::dot(polygon.normal, polygon.center);
    // The polygon's plane level must lie within the polytope's vertex span along the normal. No
    // slack is added here.
    if (s.lo > level || s.hi < level) return false;

    const std::size_t n = std::min(polygon.vertices_2d.size(), edge_count(polygon));
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 w = edge_normal_3d(polygon, i);
        // All polytope vertices beyond one of the polygon's edge lines means separation.
        if (min_projection(w, polytope.vertices) > linal::dot(w, polygon.center) + polygon.edge_offsets_2d[i])
            return false;
    }

    if (polytope.planes.empty()) return true;
    for (const HalfSpace &p : polytope.planes)
        if (min_projection(p.normal, polygon.vertices_3d) > p.offset) return false;
    return true;
}

template <Form F>
bool polygon_plane_collides(const ConvexPolygon &polygon, const Plane &plane) {
    if constexpr (collide::bounded<F>) return polygon_plane_collides<Form::narrow>(polygon, plane);
    // The polygon touches the plane once its lowest vertex along the normal reaches the plane's d.
    return min_projection(plane.normal, polygon.vertices_3d) <= plane.d;
}

template <Form F>
bool sphere_polygon_collides(const Sphere &s, const ConvexPolygon &polygon) {
    if constexpr (collide::bounded<F>) return sphere_polygon_collides<Form::narrow>(s, polygon);
    if (bounds_apart(s, broadphase(polygon))) return false;
    // Squared distances are compared, so no square root is taken.
    return point_dist_sq(as_ref(polygon), s.center) <= s.radius * s.radius;
}

template <Form F>
bool capsule_polygon_collides(const Capsule &c, const ConvexPolygon &polygon) {
    if constexpr (collide::bounded<F>) return capsule_polygon_collides<Form::narrow>(c, polygon);
    if (bounds_apart(broadphase(c), broadphase(polygon))) return false;
    // The capsule is its segment grown by the radius, so its segment's distance is compared to
    // radius^2.
    return segment_dist_sq(as_ref(polygon), c.p1, c.dir) <= c.radius * c.radius;
}

template <Form F>
bool cylinder_polygon_collides(const Cylinder &c, const ConvexPolygon &polygon) {
    if constexpr (collide::bounded<F>)
        if (bounds_apart(broadphase(c), broadphase(polygon))) return false;
    // A polygon vertex inside the cylinder is enough. Otherwise the axis segment (t from 0 to 1)
    // is measured to the polygon and compared against radius^2.
    for (const Vec3 &v : polygon.vertices_3d)
        if (cylinder_contains_point(c, v)) return true;
    return parametric_line_dist_sq(as_ref(polygon), c.p1, c.dir, 0.0f, 1.0f) <= c.radius * c.radius;
}

// These instantiations give each test a bounded and a narrow form for callers in other files.
template bool sphere_polygon_collides<Form::bounded>(const Sphere &, const ConvexPolygon &);
template bool sphere_polygon_collides<Form::narrow>(const Sphere &, const ConvexPolygon &);
template bool capsule_polygon_collides<Form::bounded>(const Capsule &, const ConvexPolygon &);
template bool capsule_polygon_collides<Form::narrow>(const Capsule &, const ConvexPolygon &);
template bool cuboid_polygon_collides<Form::bounded>(const Cuboid &, const ConvexPolygon &);
template bool cuboid_polygon_collides<Form::narrow>(const Cuboid &, const ConvexPolygon &);
template bool cylinder_polygon_collides<Form::bounded>(const Cylinder &, const ConvexPolygon &);
template bool cylinder_polygon_collides<Form::narrow>(const Cylinder &, const ConvexPolygon &);
template bool polytope_polygon_collides<Form::bounded>(const ConvexPolytope &, const ConvexPolygon &);
template bool polytope_polygon_collides<Form::narrow>(const ConvexPolytope &, const ConvexPolygon &);
template bool polygon_polygon_collides<Form::bounded>(const ConvexPolygon &, const ConvexPolygon &);
template bool polygon_polygon_collides<Form::narrow>(const ConvexPolygon &, const ConvexPolygon &);
template bool polygon_plane_collides<Form::bounded>(const ConvexPolygon &, const Plane &);
template bool polygon_plane_collides<Form::narrow>(const ConvexPolygon &, const Plane &);

}  // namespace brisel

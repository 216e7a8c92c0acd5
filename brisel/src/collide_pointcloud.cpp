/*
 * Tests a point cloud, whose points are balls of point_radius, against many shapes and other
 * clouds. Each query shape is first mapped into the cloud's own frame by its inverse_transform, so
 * the stored coordinates are read unchanged. Points come as separate x, y, z arrays and are
 * scanned eight at a time and then one by one, or one by one throughout; spheres and clouds ask
 * the cloud's tree instead. Bounded forms first ask the tree whether the shape's broadphase sphere
 * reaches the cloud, and collection queries gate on the clouds' bounds first.
 */
#include <array>

#include <brisel/axis.hpp>
#include <brisel/bound.hpp>
#include <brisel/collide/convex_polygon.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/collide/pointcloud.hpp>
#include <linal/affine3.hpp>

namespace brisel {
namespace {

// ---- the shape in the cloud's frame ---------------------------------------------------------------

Vec3 map_point(const Affine3 &m, Vec3 p) { return linal::transform_point3(m, p); }
// Only the linear part is applied, with no translation, since directions and normals do not move
// with position.
Vec3 map_vector(const Affine3 &m, Vec3 v) { return linal::mul_vec3(m.matrix3, v); }

Sphere in_frame(const Pointcloud &c, const Sphere &s) {
    // An unplaced cloud's frame is the world frame, so the shape is returned as given.
    if (!c.inverse_transform) return s;
    return {map_point(*c.inverse_transform, s.center), s.radius};
}

Plane in_frame(const Pointcloud &c, const Plane &p) {
    if (!c.inverse_transform) return p;
    const Vec3 n = map_vector(*c.inverse_transform, p.normal);
    // For a rotation M with translation t, the plane n·x = d becomes n'·x' = d + n'·t with n' = M
    // n, since x = M^T (x' − t).
    return {n, p.d + linal::dot(n, c.inverse_transform->translation)};
}

Cuboid in_frame(const Pointcloud &c, const Cuboid &b) {
    if (!c.inverse_transform) return b;
    const Affine3 &m = *c.inverse_transform;
    const std::array<Vec3, 3> axes{map_vector(m, b.axes[0]), map_vector(m, b.axes[1]), map_vector(m, b.axes[2])};
    return {map_point(m, b.center), axes, b.half_extents, axes_aligned(axes)};
}

template <class Axial>
Axial in_frame_axial(const Pointcloud &c, const Axial &a) {
    if (!c.inverse_transform) return a;
    const Vec3 dir = map_vector(*c.inverse_transform, a.dir);
    // The radius is kept, while rdv and the z-aligned flag are recomputed from the mapped
    // direction rather than copied.
    return {map_point(*c.inverse_transform, a.p1), dir, a.radius, axis_rdv(dir), axis_z_aligned(dir)};
}

LinePiece in_frame(const Pointcloud &c, LinePiece p) {
    if (!c.inverse_transform) return p;
    // t_min and t_max carry over because the parameter along the mapped direction names the same
    // positions.
    return {map_point(*c.inverse_transform, p.origin), map_vector(*c.inverse_transform, p.dir), p.t_min, p.t_max};
}

// ---- point scans ----------------------------------------------------------------------------------

struct Lanes {
    const float *x;
    const float *y;
    const float *z;
    std::size_t n;
    std::size_t blocks;  // the points decided eight at a time
};

Lanes lanes(const Pointcloud &c) {
    const std::size_t n = c.spheres.len();
    // blocks is n rounded down to a multiple of eight: n = 21 gives 16, leaving points 16 to 20 to
    // the single-point predicate.
    return {c.spheres.x(), c.spheres.y(), c.spheres.z(), n, n / 8 * 8};
}

// Eight points at a time by the block predicate (each block as two groups of four, the first
// decided before the second), then the rest one by one by the single-point predicate.
template <class Block, class Single>
bool scan(const Lanes &l, Block block, Single single) {
    for (std::size_t o = 0; o < l.blocks; o += 8) {
        for (std::size_t g = 0; g < 8; g += 4) {
            bool any = false;
            // All four points of a group are evaluated before the group's result is checked, so a
            // hit ends the scan only after its whole group.
            for (std::size_t j = o + g; j < o + g + 4; ++j) any |= block(l.x[j], l.y[j], l.z[j]);
            if (any) return true;
        }
    }
    for (std::size_t i = l.blocks; i < l.n; ++i)
        if (single(Vec3{l.x[i], l.y[i], l.z[i]})) return true;
    return false;
}

// One point at a time.
template <class Single>
bool scan_single(const Lanes &l, Single single) {
    for (std::size_t i = 0; i < l.n; ++i)
        if (single(Vec3{l.x[i], l.y[i], l.z[i]})) return true;
    return false;
}

bool scan_plane(const Pointcloud &c, const Plane &p) {
    // A point hits when its centre lies within point_radius of the half-space n·q ≤ d: with d = 2
    // and point_radius 0.5, a point at n·q = 2.4 counts.
    const float rhs = p.d + c.point_radius;
    const Vec3 n = p.normal;
    const auto test = [&](Vec3 q) { return linal::dot(n, q) <= rhs; };
    return scan(lanes(c), [&](float x, float y, float z) { return test({x, y, z}); }, test);
}

bool scan_piece(const Pointcloud &c, const LinePiece &lp) {
    const float ee = linal::dot(lp.dir, lp.dir);
    // A direction of near-zero length gives k = 0, so s is 0 before the clamp instead of a
    // division by a tiny length.
    const float k = ee > EPSILON ? 1.0f / ee : 0.0f;
    const float pr2 = c.point_radius * c.point_radius;
    return scan_single(lanes(c), [&](Vec3 p) {
        // A line leaves s as it is, a ray clamps it below at 0, a segment to [0, 1].
        const float s = collide::clamp_nan_through(k * linal::dot(p - lp.origin, lp.dir), lp.t_min, lp.t_max);
        const Vec3 d = p - (lp.origin + lp.dir * s);
        // Example: origin 0, dir (2,0,0), point (3,1,0) give s = 1.5; a segment clamps it to 1,
        // leaving squared distance 2, while a ray keeps 1.5 for squared distance 1.
        return linal::dot(d, d) <= pr2;
    });
}

bool scan_polytope(const Pointcloud &c, std::span<const HalfSpace> planes) {
    const float pr = c.point_radius;
    const auto block = [&](float x, float y, float z) {
        // The largest excess over every plane, the point radius taken off each.
        float worst = -MAX_F32;
        for (const HalfSpace &h : planes) {
            const float e = (linal::dot(h.normal, Vec3{x, y, z}) - h.offset) - pr;
            worst = worst < e ? e : worst;
        }
        // Every plane is evaluated for every point; with no planes worst stays at −MAX_F32 and
        // every point counts as inside.
        return worst <= 0.0f;
    };
    const auto single = [&](Vec3 p) {
        for (const HalfSpace &h : planes)
            if (!(linal::dot(h.normal, p) - h.offset <= pr)) return false;
        return true;
    };
    return scan(lanes(c), block, single);
}

bool scan_cuboid(const Pointcloud &c, const Cuboid &b) {
    const float pr2 = c.point_radius * c.point_radius;
    // Blocks project onto the stored axes even for an axis-aligned box; single points take the
    // box distance with its axis-aligned shortcut.
    const auto block = [&](float x, float y, float z) {
        const Vec3 d = Vec3{x, y, z} - b.center;
        const float q0 = collide::positive_part(std::fabs(linal::dot(d, b.axes[0])) - b.half_extents[0]);
        const float q1 = collide::positive_part(std::fabs(linal::dot(d, b.axes[1])) - b.half_extents[1]);
        const float q2 = collide::positive_part(std::fabs(linal::dot(d, b.axes[2])) - b.half_extents[2]);
        // Each q is the distance outside the box along one axis, zero within its slab, so the sum
        // is the squared distance to the box: half extents 1 and projections (2, 0.5, 0) give 1.
        return (q0 * q0 + q1 * q1) + q2 * q2 <= pr2;
    };
    const auto single = [&](Vec3 p) { return point_dist_sq(b, p) <= pr2; };
    return scan(lanes(c), block, single);
}

bool scan_capsule(const Pointcloud &c, const Capsule &k) {
    const float reach = k.radius + c.point_radius;
    const float reach2 = reach * reach;
    const auto test = [&](Vec3 p) {
        // rdv scales the projection to the 0..1 parameter from p1 to p1 + dir; clamping picks the
        // nearer end for points beyond it.
        const float s = collide::clamp01(linal::dot(p - k.p1, k.dir) * k.rdv);
        const Vec3 d = p - (k.p1 + k.dir * s);
        return linal::dot(d, d) <= reach2;
    };
    return scan(lanes(c), [&](float x, float y, float z) { return test({x, y, z}); }, test);
}

bool scan_cylinder(const Pointcloud &c, const Cylinder &k) {
    const float pr = c.point_radius;
    const float r = k.radius;
    const float dd = linal::dot(k.dir, k.dir);
    // a is the unclamped axial parameter, perp2 the squared distance from the axis line, ax2 the
    // squared distance beyond the nearer cap along the axis, zero between the caps.
    struct Parts {
        float a, perp2, ax2;
    };
    const auto parts = [&](Vec3 p) {
        const Vec3 v = p - k.p1;
        const float a = linal::dot(v, k.dir) * k.rdv;
        const Vec3 perp = v - k.dir * a;
        const float ac = collide::clamp01(a);
        // dd turns the parameter overshoot into squared length: a = 1.2 with dd = 4 gives 0.04 · 4
        // = 0.16.
        return Parts{a, linal::dot(perp, perp), ((a - ac) * (a - ac)) * dd};
    };
    // Eight at a time: the same predicate without the square root.
    const auto block = [&](float x, float y, float z) {
        const Parts q = parts({x, y, z});
        // Between the caps only the lateral distance counts, so the point must lie within r + pr
        // of the axis.
        if (0.0f <= q.a && q.a <= 1.0f) return q.perp2 <= (r + pr) * (r + pr);
        const float rim = ((q.ax2 + q.perp2) + r * r) - pr * pr;
        // Beyond a cap with perp2 > r², (√perp2 − r)² + ax2 ≤ pr² expands to rim ≤ 2r√perp2,
        // tested as rim ≤ 0 or rim² ≤ 4r²·perp2. With r = 1, pr = 0.5, perp2 = 1.21, ax2 = 0.16,
        // rim is 2.12 and 4.49 ≤ 4.84 hits, as the single predicate also finds.
        return (q.perp2 <= r * r && q.ax2 <= pr * pr) || rim <= 0.0f || rim * rim <= (4.0f * (r * r)) * q.perp2;
    };
    const auto single = [&](Vec3 p) {
        const Parts q = parts(p);
        float dist2 = q.ax2;
        // Within the radius the cap face is straight ahead, so only the axial distance counts;
        // outside it the rim adds a radial term.
        if (q.perp2 > r * r) {
            const float radial = std::sqrt(q.perp2) - r;
            dist2 = q.ax2 + radial * radial;
        }
        return dist2 <= pr * pr;
    };
    return scan(lanes(c), block, single);
}

bool tree_reaches(const Pointcloud &c, const Sphere &bound) { return c.tree_collides(bound.center, bound.radius); }

template <bool Bounded>
bool cloud_polytope(const Pointcloud &c, const ConvexPolytope &polytope) {
    // A copy only when the cloud is placed.
    ConvexPolytope moved;
    // p refers to the caller's polytope unless the cloud is placed, in which case it refers to the
    // mapped copy.
    const ConvexPolytope *p = &polytope;
    if (c.inverse_transform) {
        moved = polytope;
        transform(moved, *c.inverse_transform);
        p = &moved;
    }
    if constexpr (Bounded)
        if (!tree_reaches(c, broadphase(p->obb))) return false;
    return collides_polytope_ref(c, as_ref(*p));
}

template <bool Bounded>
bool cloud_cuboid(const Pointcloud &c, const Cuboid &box) {
    const Cuboid b = in_frame(c, box);
    if constexpr (Bounded)
        if (!tree_reaches(c, broadphase(b))) return false;
    return scan_cuboid(c, b);
}

template <bool Bounded>
bool cloud_capsule(const Pointcloud &c, const Capsule &capsule) {
    const Capsule k = in_frame_axial(c, capsule);
    if constexpr (Bounded)
        if (!tree_reaches(c, broadphase(k))) return false;
    return scan_capsule(c, k);
}

template <bool Bounded>
bool cloud_cylinder(const Pointcloud &c, const Cylinder &cylinder) {
    const Cylinder k = in_frame_axial(c, cylinder);
    if constexpr (Bounded)
        if (!tree_reaches(c, broadphase(k))) return false;
    return scan_cylinder(c, k);
}

// Whether some cloud's bound touches the sphere; then every cloud, in order.
template <class Test>
bool any_cloud(const BroadCollection<Pointcloud> &clouds, const Sphere &bound, Test test) {
    // An empty collection answers false before the eight-lane bound test runs.
    if (clouds.bounds.len() == 0) return false;
    if (!clouds.bounds.any_collides_sphere_f32x8(bound)) return false;
    // Once any bound touches, each cloud is tested in full in stored order, not only those whose
    // bound was hit.
    for (const Pointcloud &c : clouds.items)
        if (test(c)) return true;
    return false;
}

// Whether a point of the querier, taken into the holder's frame, lies within the querier's point
// radius of a ball of the holder (the holder's tree adds its own point radius).
bool cloud_queries_cloud(const Pointcloud &querier, const Pointcloud &holder) {
    std::optional<Affine3> unplace;
    // The inverse of the querier's inverse transform is its placement, taking its points to the
    // world before the holder's inverse takes them into the holder's frame.
    if (querier.inverse_transform) unplace = linal::inverse(*querier.inverse_transform);
    const auto to_holder = [&](Vec3 q) {
        if (unplace) q = map_point(*unplace, q);
        if (holder.inverse_transform) q = map_point(*holder.inverse_transform, q);
        return q;
    };
    const Lanes l = lanes(querier);
    const float r = querier.point_radius;
    std::array<float, 8> xs, ys, zs, rs;
    // Every lane carries the querier's point radius, so rs is filled once and reused for each
    // block.
    rs.fill(r);
    for (std::size_t o = 0; o < l.blocks; o += 8) {
        for (std::size_t j = 0; j < 8; ++j) {
            const Vec3 q = to_holder({l.x[o + j], l.y[o + j], l.z[o + j]});
            xs[j] = q.x;
            ys[j] = q.y;
            zs[j] = q.z;
        }
        if (holder.tree_collides_simd(xs, ys, zs, rs)) return true;
    }
    for (std::size_t i = l.blocks; i < l.n; ++i)
        if (holder.tree_collides(to_holder({l.x[i], l.y[i], l.z[i]}), r)) return true;
    return false;
}

}  // namespace

bool sphere_pointcloud_collides(const Sphere &s, const Pointcloud &cloud) {
    const Sphere m = in_frame(cloud, s);
    return cloud.tree_collides(m.center, m.radius);
}

bool pointcloud_plane_collides(const Pointcloud &cloud, const Plane &plane) {
    return scan_plane(cloud, in_frame(cloud, plane));
}

bool pointcloud_line_collides(const Pointcloud &cloud, const wendle::Line &line) {
    // Each kind of line becomes a LinePiece differing only in its t range, then is mapped and
    // scanned the same way.
    return scan_piece(cloud, in_frame(cloud, line_piece(line)));
}
bool pointcloud_line_collides(const Pointcloud &cloud, const wendle::Ray &ray) {
    return scan_piece(cloud, in_frame(cloud, line_piece(ray)));
}
bool pointcloud_line_collides(const Pointcloud &cloud, const wendle::LineSegment &segment) {
    // The segment's direction is mapped as a vector, not rebuilt from mapped end points.
    return scan_piece(cloud, in_frame(cloud, line_piece(segment)));
}

bool pointcloud_polygon_collides(const Pointcloud &cloud, const RefConvexPolygon &polygon) {
    // The point test reads the frame and the 2-D outline only, so the moved polygon needs no copy
    // of its lists: its frame is mapped, its plane coordinates kept.
    RefConvexPolygon p = polygon;
    if (cloud.inverse_transform) {
        const Affine3 &m = *cloud.inverse_transform;
        p.center = map_point(m, polygon.center);
        p.normal = map_vector(m, polygon.normal);
        p.u_axis = map_vector(m, polygon.u_axis);
        p.v_axis = map_vector(m, polygon.v_axis);
        p.vertices_3d = {};
    }
    const float pr2 = cloud.point_radius * cloud.point_radius;
    return scan_single(lanes(cloud), [&](Vec3 q) { return point_dist_sq(p, q) <= pr2; });
}

bool collides_polytope_ref(const Pointcloud &cloud, const RefConvexPolytope &polytope) {
    // The planes are used as given, so the polytope must already be in the cloud's frame, as
    // cloud_polytope ensures.
    return scan_polytope(cloud, polytope.planes);
}

// The plain forms check the cloud's tree first; the narrow forms go straight to the point scan.
bool pointcloud_polytope_collides(const Pointcloud &c, const ConvexPolytope &p) { return cloud_polytope<true>(c, p); }
bool pointcloud_polytope_collides_narrow(const Pointcloud &c, const ConvexPolytope &p) {
    return cloud_polytope<false>(c, p);
}
bool pointcloud_cuboid_collides(const Pointcloud &c, const Cuboid &b) { return cloud_cuboid<true>(c, b); }
bool pointcloud_cuboid_collides_narrow(const Pointcloud &c, const Cuboid &b) { return cloud_cuboid<false>(c, b); }
bool pointcloud_capsule_collides(const Pointcloud &c, const Capsule &k) { return cloud_capsule<true>(c, k); }
bool pointcloud_capsule_collides_narrow(const Pointcloud &c, const Capsule &k) { return cloud_capsule<false>(c, k); }
bool pointcloud_cylinder_collides(const Pointcloud &c, const Cylinder &k) { return cloud_cylinder<true>(c, k); }
bool pointcloud_cylinder_collides_narrow(const Pointcloud &c, const Cylinder &k) {
    return cloud_cylinder<false>(c, k);
}

bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Sphere &s) {
    return any_cloud(clouds, s, [&](const Pointcloud &c) { return sphere_pointcloud_collides(s, c); });
}
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Capsule &k) {
    // Within a collection each cloud runs the narrow form, so no per-cloud tree check follows the
    // collection's bound test.
    return any_cloud(clouds, broadphase(k), [&](const Pointcloud &c) { return cloud_capsule<false>(c, k); });
}
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Cylinder &k) {
    return any_cloud(clouds, broadphase(k), [&](const Pointcloud &c) { return cloud_cylinder<false>(c, k); });
}
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Cuboid &b) {
    return any_cloud(clouds, broadphase(b), [&](const Pointcloud &c) { return cloud_cuboid<false>(c, b); });
}
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const RefConvexPolygon &p) {
    return any_cloud(clouds, Sphere{p.center, p.bounding_radius},
                     [&](const Pointcloud &c) { return pointcloud_polygon_collides(c, p); });
}
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const ConvexPolytope &p) {
    return any_cloud(clouds, broadphase(p.obb), [&](const Pointcloud &c) { return cloud_polytope<false>(c, p); });
}

bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Pointcloud &other) {
    return any_cloud(clouds, broadphase(other), [&](const Pointcloud &a) {
        // An empty cloud on either side never collides.
        if (a.size() == 0 || other.size() == 0) return false;
        // The cloud with fewer points asks; on equal counts the other cloud asks.
        return a.size() < other.size() ? cloud_queries_cloud(a, other) : cloud_queries_cloud(other, a);
    });
}

}  // namespace brisel

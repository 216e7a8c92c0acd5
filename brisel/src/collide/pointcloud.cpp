#include <algorithm>
#include <array>
#include <cmath>

#include <brisel/axis.hpp>
#include <brisel/bound.hpp>
#include <brisel/collide/distance.hpp>
#include <brisel/collide/pair.hpp>
#include <brisel/scene_limits.hpp>
#include <linal/affine3.hpp>
#include <linal/lanes.hpp>
#include <linal/narrow.hpp>

namespace brisel {
namespace {

namespace lanes = linal::lanes;

// ---- the shape in the cloud's frame ---------------------------------------------------------------

Vec3 map_point(const Affine3 &m, Vec3 p) { return linal::transform_point3(m, p); }
Vec3 map_vector(const Affine3 &m, Vec3 v) { return linal::mul_vec3(m.matrix3, v); }

Sphere in_frame(const Pointcloud &c, const Sphere &s) {
    if (!c.inverse_transform) return s;
    return {map_point(*c.inverse_transform, s.center), s.radius};
}

Plane in_frame(const Pointcloud &c, const Plane &p) {
    if (!c.inverse_transform) return p;
    const Vec3 n = map_vector(*c.inverse_transform, p.normal);
    return {n, p.d + linal::dot(n, c.inverse_transform->translation)};
}

Cuboid in_frame(const Pointcloud &c, const Cuboid &b) {
    if (!c.inverse_transform) return b;
    const Affine3 &m = *c.inverse_transform;
    return Cuboid::from_axes(map_point(m, b.center),
                             {map_vector(m, b.axes[0]), map_vector(m, b.axes[1]), map_vector(m, b.axes[2])},
                             b.half_extents);
}

template <class Axial>
Axial in_frame_axial(const Pointcloud &c, const Axial &a) {
    if (!c.inverse_transform) return a;
    return Axial::from_dir(map_point(*c.inverse_transform, a.p1), map_vector(*c.inverse_transform, a.dir), a.radius);
}

LinePiece in_frame(const Pointcloud &c, LinePiece p) {
    if (!c.inverse_transform) return p;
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

Lanes lanes_of(const Pointcloud &c) {
    const std::size_t n = c.spheres.len();
    return {c.spheres.x(), c.spheres.y(), c.spheres.z(), n, n / 8 * 8};
}

// Eight points at a time by the point predicate, as two groups of four lanes whose answers are
// ORed (which is the answer of the first group decided before the second); the last fewer than
// eight as one more block, its empty slots filled with copies of the last point. So every point is
// decided by the one predicate, wherever it stands in the cloud.
template <class Block>
bool scan(const Lanes &l, Block block) {
    for (std::size_t o = 0; o < l.blocks; o += 8) {
        const lanes::M4 first = block(lanes::load3(l.x + o, l.y + o, l.z + o));
        const lanes::M4 second = block(lanes::load3(l.x + o + 4, l.y + o + 4, l.z + o + 4));
        if (lanes::any(first | second)) return true;
    }
    if (l.blocks == l.n) return false;
    float x[8], y[8], z[8];
    for (std::size_t j = 0; j < 8; ++j) {
        const std::size_t i = std::min(l.blocks + j, l.n - 1);
        x[j] = l.x[i];
        y[j] = l.y[i];
        z[j] = l.z[i];
    }
    const lanes::M4 first = block(lanes::load3(x, y, z));
    return lanes::any(l.n - l.blocks > 4 ? first | block(lanes::load3(x + 4, y + 4, z + 4)) : first);
}

lanes::V4 splat3(Vec3 v) { return lanes::splat3(v.x, v.y, v.z); }

bool scan_plane(const Pointcloud &c, const Plane &p) {
    const float rhs = p.d + c.point_radius;
    const lanes::V4 n4 = splat3(p.normal);
    return scan(lanes_of(c), [&](const lanes::V4 &q) { return lanes::dot(n4, q) <= rhs; });
}

bool scan_piece(const Pointcloud &c, const LinePiece &lp) {
    const float k = axis_rdv(lp.dir);
    const float pr2 = c.point_radius * c.point_radius;
    const float lo = lp.t_min, hi = lp.t_max;
    const lanes::V4 o4 = splat3(lp.origin), e4 = splat3(lp.dir);
    // A line leaves s as it is, a ray clamps it below at 0, a segment to [0, 1].
    return scan(lanes_of(c), [&](const lanes::V4 &p) {
        const lanes::F4 s = lanes::clamp(k * lanes::dot(p - o4, e4), lo, hi);
        const lanes::V4 d = p - lanes::V4{o4.x + e4.x * s, o4.y + e4.y * s, o4.z + e4.z * s};
        return lanes::dot(d, d) <= pr2;
    });
}

bool scan_polytope(const Pointcloud &c, std::span<const HalfSpace> planes) {
    const float pr = c.point_radius;
    // Per lane the largest excess over every plane, the point radius taken off each.
    return scan(lanes_of(c), [&](const lanes::V4 &p) {
        lanes::F4 worst = lanes::splat(-MAX_F32);
        for (const HalfSpace &h : planes) {
            const lanes::F4 e = (lanes::dot(splat3(h.normal), p) - h.offset) - pr;
            worst = lanes::select(worst < e, e, worst);
        }
        return worst <= 0.0f;
    });
}

bool scan_cuboid(const Pointcloud &c, const Cuboid &b) {
    const float pr2 = c.point_radius * c.point_radius;
    const lanes::V4 centre = splat3(b.center), a0 = splat3(b.axes[0]), a1 = splat3(b.axes[1]), a2 = splat3(b.axes[2]);
    const float h0 = b.half_extents[0], h1 = b.half_extents[1], h2 = b.half_extents[2];
    // Projected onto the stored axes even for an axis-aligned box: for finite points the same
    // differences as the axis-aligned shortcut.
    return scan(lanes_of(c), [&](const lanes::V4 &p) {
        const lanes::V4 d = p - centre;
        const lanes::F4 q0 = lanes::positive_part(lanes::abs(lanes::dot(d, a0)) - h0);
        const lanes::F4 q1 = lanes::positive_part(lanes::abs(lanes::dot(d, a1)) - h1);
        const lanes::F4 q2 = lanes::positive_part(lanes::abs(lanes::dot(d, a2)) - h2);
        return (q0 * q0 + q1 * q1) + q2 * q2 <= pr2;
    });
}

bool scan_capsule(const Pointcloud &c, const Capsule &k) {
    const float reach = k.radius + c.point_radius;
    const float reach2 = reach * reach;
    const lanes::V4 p1 = splat3(k.p1), dir = splat3(k.dir);
    return scan(lanes_of(c), [&](const lanes::V4 &p) {
        const lanes::F4 s = lanes::clamp(lanes::dot(p - p1, dir) * k.rdv, 0.0f, 1.0f);
        const lanes::V4 d = p - lanes::V4{p1.x + dir.x * s, p1.y + dir.y * s, p1.z + dir.z * s};
        return lanes::dot(d, d) <= reach2;
    });
}

// The sphere (p, pr) against the solid cylinder, by the squared distance from p: the axial part
// beyond a cap, plus the radial part beyond the wall where there is one. Taken with its square
// root: a form without it would compare squares of nearly equal sums near the rim circle, and
// lose there all the digits a small point radius needs.
bool scan_cylinder(const Pointcloud &c, const Cylinder &k) {
    const float pr2 = c.point_radius * c.point_radius;
    const float r = k.radius, r2 = k.radius * k.radius;
    const float dd = linal::dot(k.dir, k.dir);
    const lanes::V4 p1 = splat3(k.p1), dir = splat3(k.dir);
    return scan(lanes_of(c), [&](const lanes::V4 &p) {
        const lanes::V4 v = p - p1;
        const lanes::F4 a = lanes::dot(v, dir) * k.rdv;
        const lanes::V4 perp{v.x - dir.x * a, v.y - dir.y * a, v.z - dir.z * a};
        const lanes::F4 perp2 = lanes::dot(perp, perp);
        const lanes::F4 ac = lanes::clamp(a, 0.0f, 1.0f);
        // Within the span the axial part is 0 whatever the axis: its squared length overflows for
        // axes of about 1.8e19 and longer, and 0 * inf would make a point inside a NaN.
        const lanes::F4 ax2 = lanes::select(a == ac, lanes::splat(0.0f), ((a - ac) * (a - ac)) * dd);
        const lanes::F4 radial = lanes::sqrt(perp2) - r;
        const lanes::F4 dist2 = lanes::select(perp2 > r2, ax2 + radial * radial, ax2);
        return dist2 <= pr2;
    });
}

bool tree_reaches(const Pointcloud &c, const Sphere &bound) { return c.tree_collides(bound.center, bound.radius); }

// ---- the tree's question, rounded outward ----------------------------------------------------------

// The sphere a volume shape asks a cloud's tree first. Its written bound sphere rounds to nearest
// and can fall short of the shape by an ulp, and the tree then rejects an exact contact that the
// scan accepts: so the radius grows, the centre kept, to the shape's reach worked out in double
// (`core`, the farthest point of its axis or box from the centre, plus `around`, its radius) and the
// slack. A written radius that reaches that far is kept; so is one whose effective radius (plus the
// point radius) is negative, which the tree takes by its magnitude, the cloud's own rule.
Sphere tree_bound(const Sphere &written, double core, double around, float point_radius) {
    const double pr = static_cast<double>(point_radius), r = static_cast<double>(written.radius);
    if (!(r + pr >= 0.0)) return written;
    const double need = core + around + tree_reach_slack * (core + std::fabs(around) + std::fabs(pr));
    if (!(need > r)) return written;
    return {written.center, linal::narrow_up(need)};
}

// The axis shapes: the farther end of the axis from the centre, and the radius around it.
template <class Axial>
Sphere axial_tree_bound(const Axial &k, float point_radius) {
    const Sphere written = broadphase(k);
    const linal::DVec3 c = linal::widen(written.center), p1 = linal::widen(k.p1), p2 = p1 + linal::widen(k.dir);
    return tree_bound(written, std::max(linal::distance(p1, c), linal::distance(p2, c)), static_cast<double>(k.radius),
                      point_radius);
}

// A box by its stored axes (a moved box's round off unit length): the farthest of its corners.
Sphere box_tree_bound(const Cuboid &b, float point_radius) {
    const Sphere written = broadphase(b);
    const linal::DVec3 a0 = linal::widen(b.axes[0]), a1 = linal::widen(b.axes[1]), a2 = linal::widen(b.axes[2]);
    const double h0 = static_cast<double>(b.half_extents[0]), h1 = static_cast<double>(b.half_extents[1]),
                 h2 = static_cast<double>(b.half_extents[2]);
    double far = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const linal::DVec3 e =
            a0 * (corner & 1 ? h0 : -h0) + a1 * (corner & 2 ? h1 : -h1) + a2 * (corner & 4 ? h2 : -h2);
        far = std::max(far, linal::length(e));
    }
    return tree_bound(written, far, 0.0, point_radius);
}

// Each cloud, in order, whose bound the sphere may reach (may_reach_cloud).
template <class Test>
bool any_cloud(const BroadCollection<Pointcloud> &clouds, const Sphere &bound, Test test) {
    const std::size_t n = std::min(clouds.items.size(), clouds.bounds.len());
    for (std::size_t i = 0; i < n; ++i)
        if (may_reach_cloud(clouds.bounds.sphere(i), bound) && test(clouds.items[i])) return true;
    return false;
}

// Whether a point of the querier, taken into the holder's frame, lies within the querier's point
// radius of a ball of the holder (the holder's tree adds its own point radius).
bool cloud_queries_cloud(const Pointcloud &querier, const Pointcloud &holder) {
    std::optional<Affine3> unplace;
    if (querier.inverse_transform) unplace = linal::inverse(*querier.inverse_transform);
    const auto to_holder = [&](Vec3 q) {
        if (unplace) q = map_point(*unplace, q);
        if (holder.inverse_transform) q = map_point(*holder.inverse_transform, q);
        return q;
    };
    const Lanes l = lanes_of(querier);
    const float r = querier.point_radius;
    std::array<float, 8> xs, ys, zs, rs;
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

template <Form F>
bool sphere_pointcloud_collides(const Sphere &s, const Pointcloud &cloud) {
    if constexpr (collide::bounded<F>) return sphere_pointcloud_collides<Form::narrow>(s, cloud);
    const Sphere m = in_frame(cloud, s);
    return cloud.tree_collides(m.center, m.radius);
}

template <Form F>
bool capsule_pointcloud_collides(const Capsule &capsule, const Pointcloud &c) {
    const Capsule k = in_frame_axial(c, capsule);
    if constexpr (collide::bounded<F>)
        if (!tree_reaches(c, axial_tree_bound(k, c.point_radius))) return false;
    return scan_capsule(c, k);
}

template <Form F>
bool cuboid_pointcloud_collides(const Cuboid &box, const Pointcloud &c) {
    const Cuboid b = in_frame(c, box);
    if constexpr (collide::bounded<F>)
        if (!tree_reaches(c, box_tree_bound(b, c.point_radius))) return false;
    return scan_cuboid(c, b);
}

template <Form F>
bool cylinder_pointcloud_collides(const Cylinder &cylinder, const Pointcloud &c) {
    const Cylinder k = in_frame_axial(c, cylinder);
    if constexpr (collide::bounded<F>)
        if (!tree_reaches(c, axial_tree_bound(k, c.point_radius))) return false;
    return scan_cylinder(c, k);
}

template <Form F>
bool polytope_pointcloud_collides(const ConvexPolytope &polytope, const Pointcloud &c) {
    // A copy only when the cloud is placed.
    ConvexPolytope moved;
    const ConvexPolytope *p = &polytope;
    if (c.inverse_transform) {
        moved = polytope;
        transform(moved, *c.inverse_transform);
        p = &moved;
    }
    if constexpr (collide::bounded<F>)
        if (!tree_reaches(c, box_tree_bound(p->obb, c.point_radius))) return false;
    return scan_polytope(c, p->planes);
}

template <Form F>
bool polygon_pointcloud_collides(const ConvexPolygon &polygon, const Pointcloud &cloud) {
    if constexpr (collide::bounded<F>) return polygon_pointcloud_collides<Form::narrow>(polygon, cloud);
    // The point test reads the frame and the 2-D outline only, so the moved polygon needs no copy
    // of its lists: its frame is mapped, its plane coordinates kept.
    RefConvexPolygon p = as_ref(polygon);
    if (cloud.inverse_transform) {
        const Affine3 &m = *cloud.inverse_transform;
        p.center = map_point(m, polygon.center);
        p.normal = map_vector(m, polygon.normal);
        p.u_axis = map_vector(m, polygon.u_axis);
        p.v_axis = map_vector(m, polygon.v_axis);
        p.vertices_3d = {};
    }
    const float pr2 = cloud.point_radius * cloud.point_radius;
    // The outline test takes points up to an absolute edge slack past an edge, and past a corner
    // farther than any bound of the polygon holds: a point's ball beyond the polygon's bound sphere
    // is a miss, as the pair test of that ball has it. Beyond by cloud_outline_slack, the rounding
    // of the distances, so that no contact is lost to them.
    const float reach = (p.bounding_radius + std::fabs(cloud.point_radius)) * cloud_outline_slack;
    const float reach2 = reach * reach;
    const Lanes l = lanes_of(cloud);
    for (std::size_t i = 0; i < l.n; ++i) {
        const Vec3 q{l.x[i], l.y[i], l.z[i]};
        // A point farther from the plane than the point radius cannot hit, whatever its outline
        // distance (adding a distance never lowers the height term).
        const Vec3 d = q - p.center;
        const float h = linal::dot(d, p.normal);
        if (h * h > pr2 || linal::dot(d, d) > reach2) continue;
        if (point_dist_sq(p, q) <= pr2) return true;
    }
    return false;
}

template <Form F, LineKind L>
bool line_pointcloud_collides(const L &line, const Pointcloud &cloud) {
    if constexpr (collide::bounded<F>) return line_pointcloud_collides<Form::narrow>(line, cloud);
    // A segment's direction is mapped as a vector, not rebuilt from mapped end points.
    return scan_piece(cloud, in_frame(cloud, line_piece(line)));
}

template <Form F>
bool plane_pointcloud_collides(const Plane &plane, const Pointcloud &cloud) {
    if constexpr (collide::bounded<F>) return plane_pointcloud_collides<Form::narrow>(plane, cloud);
    return scan_plane(cloud, in_frame(cloud, plane));
}

template <class Q>
bool pointclouds_collide(const BroadCollection<Pointcloud> &clouds, const Q &q, const Sphere &bound) {
    return any_cloud(clouds, bound, [&](const Pointcloud &c) {
        if constexpr (std::is_same_v<Q, Pointcloud>) {
            if (c.size() == 0 || q.size() == 0) return false;
            // The cloud with fewer points asks; on equal counts the other cloud asks.
            return c.size() < q.size() ? cloud_queries_cloud(c, q) : cloud_queries_cloud(q, c);
        } else {
            // The cloud's own test, its tree question first: the bound passed here says only
            // that the shape may reach the cloud.
            return collides<Form::bounded>(q, c);
        }
    });
}

template bool sphere_pointcloud_collides<Form::bounded>(const Sphere &, const Pointcloud &);
template bool sphere_pointcloud_collides<Form::narrow>(const Sphere &, const Pointcloud &);
template bool capsule_pointcloud_collides<Form::bounded>(const Capsule &, const Pointcloud &);
template bool capsule_pointcloud_collides<Form::narrow>(const Capsule &, const Pointcloud &);
template bool cuboid_pointcloud_collides<Form::bounded>(const Cuboid &, const Pointcloud &);
template bool cuboid_pointcloud_collides<Form::narrow>(const Cuboid &, const Pointcloud &);
template bool cylinder_pointcloud_collides<Form::bounded>(const Cylinder &, const Pointcloud &);
template bool cylinder_pointcloud_collides<Form::narrow>(const Cylinder &, const Pointcloud &);
template bool polytope_pointcloud_collides<Form::bounded>(const ConvexPolytope &, const Pointcloud &);
template bool polytope_pointcloud_collides<Form::narrow>(const ConvexPolytope &, const Pointcloud &);
template bool polygon_pointcloud_collides<Form::bounded>(const ConvexPolygon &, const Pointcloud &);
template bool polygon_pointcloud_collides<Form::narrow>(const ConvexPolygon &, const Pointcloud &);
template bool line_pointcloud_collides<Form::bounded>(const wendle::Line &, const Pointcloud &);
template bool line_pointcloud_collides<Form::narrow>(const wendle::Line &, const Pointcloud &);
template bool line_pointcloud_collides<Form::bounded>(const wendle::Ray &, const Pointcloud &);
template bool line_pointcloud_collides<Form::narrow>(const wendle::Ray &, const Pointcloud &);
template bool line_pointcloud_collides<Form::bounded>(const wendle::LineSegment &, const Pointcloud &);
template bool line_pointcloud_collides<Form::narrow>(const wendle::LineSegment &, const Pointcloud &);
template bool plane_pointcloud_collides<Form::bounded>(const Plane &, const Pointcloud &);
template bool plane_pointcloud_collides<Form::narrow>(const Plane &, const Pointcloud &);

template bool pointclouds_collide(const BroadCollection<Pointcloud> &, const Sphere &, const Sphere &);
template bool pointclouds_collide(const BroadCollection<Pointcloud> &, const Capsule &, const Sphere &);
template bool pointclouds_collide(const BroadCollection<Pointcloud> &, const Cylinder &, const Sphere &);
template bool pointclouds_collide(const BroadCollection<Pointcloud> &, const Cuboid &, const Sphere &);
template bool pointclouds_collide(const BroadCollection<Pointcloud> &, const ConvexPolygon &, const Sphere &);
template bool pointclouds_collide(const BroadCollection<Pointcloud> &, const ConvexPolytope &, const Sphere &);
template bool pointclouds_collide(const BroadCollection<Pointcloud> &, const Pointcloud &, const Sphere &);

}  // namespace brisel

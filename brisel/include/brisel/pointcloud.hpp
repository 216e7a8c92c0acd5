// An obstacle made of many points, each a small ball of `point_radius`, held three times: as a
// sphere set for linear 8-wide scans and bounds, as a point tree for single-leaf queries at the
// radii it was built for, and as an index (boxes over buckets of points) for every other radius.
// Moving a cloud changes only `inverse_transform` (world -> cloud frame, p' = M p + t), never the
// points.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <brisel/capt.hpp>
#include <brisel/collider.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/point_index.hpp>
#include <brisel/scene_limits.hpp>
#include <brisel/soa.hpp>
#include <brisel/sphere.hpp>
#include <brisel/transforms.hpp>
#include <linal/affine3.hpp>

namespace brisel {

using Affine3 = linal::Affine3;

struct Pointcloud {
    Capt tree;
    SpheresSoA spheres;  // one sphere per point, in input order, radius point_radius
    float point_radius = 0.0f;
    // The radii the tree serves: from the magnitude of r_min (its cells are sized by r_min
    // squared) to r_max. A tree that affords none of the cloud's points serves no radius.
    std::array<float, 2> r_range{};
    std::optional<Affine3> inverse_transform;

    // Fails, building nothing, when a coordinate is not finite. The tree is counted before it is
    // built, and built for [r_min, r_max] when its afforded lists fit a budget of 16 entries per
    // point. When they do not (dense points, radii far above their spacing), or the range holds no
    // radius (r_max below |r_min|), the tree is the tree over no points and costs nothing. r_range
    // is the range asked (an upper end below the lower one raised to it). Every radius the tree
    // does not serve is answered by the index (point_index.hpp), exactly. Callers that must not
    // fail quietly report construction_failure().
    static std::expected<Pointcloud, NewCaptError> make(std::span<const Vec3> points, float r_min, float r_max,
                                                        float point_radius);
    // A cloud built for the spread of the points' distances from the origin, its upper end grown by
    // the point radius (a NaN distance moves neither end; no points give (0, point_radius)).
    static std::expected<Pointcloud, NewCaptError> make_for_spread(std::span<const Vec3> points, float point_radius);
    // The one way a cloud is put together from its parts, by the constructors and by the reader of
    // its serialized form: the parts as given, and the index over the points of `spheres` (which
    // no serialized form holds), built here.
    static Pointcloud assemble(Capt tree, SpheresSoA spheres, float point_radius, std::array<float, 2> r_range,
                               std::optional<Affine3> inverse_transform);

    // Whether some point lies within r + tree.r_point() of c, c in the cloud's own frame. Exact for
    // every radius: the tree answers the radii it serves (see r_range), the index every other, by
    // the comparison of a scan of every point. Use these rather than the tree's own queries.
    bool tree_collides(Vec3 c, float r) const;
    // Eight such questions at once: true when any lane hits.
    bool tree_collides_simd(const std::array<float, 8> &xs, const std::array<float, 8> &ys,
                            const std::array<float, 8> &zs, const std::array<float, 8> &radii) const;

    std::size_t size() const { return spheres.len(); }

    // What the bounds read of the points, made once by assemble, since the points never change: so
    // that bounding a cloud, and so moving a scene that holds one, costs no pass over its points.
    // The box of the points in the cloud's own frame (lo above hi when there are none), and in
    // double the squared distance of the farthest point from the box's single-precision centre.
    struct Extent {
        Vec3 lo, hi;
        double farthest2;
    };
    const Extent &extent() const { return extent_; }

private:
    bool tree_serves(float R) const;
    bool index_hits(const Point3 &c, float R2) const;

    // Over the points of `spheres`; shared by copies, for it never changes. None in a cloud made
    // otherwise than by assemble, which has no points.
    std::shared_ptr<const PointIndex> index_;
    Extent extent_{{1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f}, 0.0};
};

// The text of a failed construction, for the binding layer's internal-error path: one text
// whatever the tree's reason.
std::string construction_failure(NewCaptError e);

// Bounds of the cloud where it is placed in the world (under the inverse of inverse_transform),
// so that a moved cloud is bounded where it is. Without a transform
// they are the box of the points (grown by point_radius) and its sphere. A transform that cannot
// be inverted gives unbounded results. An empty cloud has the all-zero sphere and a zero box.
// The sphere is rounded outward: it holds every ball where the placement puts it.
Sphere broadphase(const Pointcloud &c);
Cuboid aabb(const Pointcloud &c);

// The bound a scene keeps for a cloud: a sphere that no shape the cloud's own tests accept misses
// by more than `cloud_reach_slack` allows (may_reach_cloud). Those tests take a shape into the
// cloud's frame keeping its radii, and round there: the broadphase sphere, grown by the rounding
// of taking a shape at that distance into the frame, when the placement stretches a shape's reach
// by less than the slack; otherwise (a scale, a skew, a quaternion far from unit length) the
// broadphase centre with an infinite radius, which every prefilter lets through. A negative point
// radius counts by its magnitude, as the cloud's own tests count it.
Sphere scene_bound(const Pointcloud &c);

// Whether a shape whose bound sphere is `s` may touch a cloud whose scene bound is `cloud` (or two
// bounds where either side encloses a cloud's): the centres no farther apart than the slack times
// the sum of the radii' magnitudes. A cloud's own tests reach |r + point_radius|, a negative radius
// as far as its magnitude, so a signed sum would reject what they accept. NaN does not reach.
inline bool may_reach_cloud(const Sphere &cloud, const Sphere &s) {
    const Vec3 d = s.center - cloud.center;
    const float reach = (std::fabs(cloud.radius) + std::fabs(s.radius)) * cloud_reach_slack;
    return reach * reach >= linal::dot(d, d);
}

// Approximate equality (approx.hpp's rule): the point radius and every stored sphere within
// max_abs_diff. The tree, its range and the placement are not compared.
bool abs_diff_eq(const Pointcloud &a, const Pointcloud &b, float max_abs_diff);

// The motions of a cloud: its points and tree stay where they are in its own frame, and the stored
// world-to-cloud map P (the identity when absent) becomes P . Q^-1 for the motion Q, so the cloud is
// seen moved. Always present afterwards. A rotation by a quaternion uses its matrix, unnormalised.
void translate(Pointcloud &c, Vec3 t);
void rotate_mat(Pointcloud &c, const linal::Mat3 &m);
void rotate_quat(Pointcloud &c, const linal::Quat &q);
void transform(Pointcloud &c, const Affine3 &a);
// Scaling cannot be a placement (the point radius and the range scale too): the cloud is made anew
// from its points in the world, each multiplied first and then taken out by the inverse of the
// stored map, so it scales about the world position of its own origin.
std::expected<Pointcloud, NewCaptError> scaled(const Pointcloud &c, float factor);

// Adding a cloud to a scene: the bound the scene keeps for it grows the scene sphere, then it is
// stored.
inline void add_to_shapes(const Pointcloud &p, Collider<Pointcloud> &c) {
    const Sphere bound = scene_bound(p);
    c.merge_sphere(bound);
    c.note_item(p, bound);
    c.pointclouds.push(p, bound);
    c.kind_mask |= bit(Kind::pointclouds);
}

}  // namespace brisel

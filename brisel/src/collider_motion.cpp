#include "brisel/collider_motion.hpp"

#include <cmath>
#include <utility>

#include <brisel/motion.hpp>

namespace brisel {

namespace {

using Scene = Collider<Pointcloud>;
using enum Kind;

struct Translation {
    Vec3 t;
};

// One motion applied to the three things a scene holds: a record (its own rule), a point, and the
// centres of a sphere set.
void move(auto &record, const Translation &m) { translate(record, m.t); }
void move(auto &record, const Mat3 &m) { rotate_mat(record, m); }
void move(auto &record, const Quat &q) { rotate_quat(record, q); }
void move(auto &record, const Affine3 &a) { transform(record, a); }

Vec3 point(Vec3 p, const Translation &m) { return p + m.t; }
Vec3 point(Vec3 p, const Mat3 &m) { return linal::mul_vec3(m, p); }
Vec3 point(Vec3 p, const Quat &q) { return rotate_vec(q, p); }
Vec3 point(Vec3 p, const Affine3 &a) { return linal::transform_point3(a, p); }

template <class Map>
void move_centres(SpheresSoA &set, const Map &m) {
    if constexpr (std::is_same_v<Map, Quat>) set.rotate_quat(m.x, m.y, m.z, m.w);
    else set.move_centres([&](Vec3 c) { return point(c, m); });
}

bool rigid(const Translation &) { return true; }
bool rigid(const Mat3 &m) { return keeps_lengths(m); }
bool rigid(const Quat &q) { return keeps_lengths(q); }
bool rigid(const Affine3 &a) { return keeps_lengths(a.matrix3); }

// Whether a bound set moved as its items move holds each moved item's own bound, bit for bit: where
// the bound reads a centre that the motion moves as it moves a point (p + t, M p, M p + t) and a
// length that no motion here changes (a box's and a polytope's box's half extents, a polygon's
// radius; a bare point is its own bound). Elsewhere the set is made anew from the moved items: a
// motion re-derives what an axis's bound reads (its z_aligned flag), an axis's or segment's centre
// is a sum that rounds anew where it has moved, a cloud's bound rounds where its placement takes
// it, and a quaternion turns a bound set by its matrix but the items by turning each point.
template <Kind K, class Map>
constexpr bool carries_bound() {
    if constexpr (std::is_same_v<Map, Quat>) return false;
    else return K == cuboids || K == polygons || K == polytopes || K == points;
}

// A translation moves an axis's start and keeps its direction, radius and flag, which are all its
// bound's radius reads: only the centre is made anew, from the moved item as its bound makes it.
template <class A>
void translate_axes(BroadCollection<A> &c, const Translation &m) {
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        A &a = c.items[i];
        translate(a, m.t);
        c.bounds.set_centre(i, axial_centre(a.p1, a.dir));
    }
}

template <class Map>
void move_scene(Scene &scene, const Map &m) {
    const std::uint16_t mask = scene.kind_mask;
    for_each_kind<order::declared>(scene, [&](auto k, auto &c) {
        if ((mask & bit(k)) == 0) return;
        if constexpr (k == spheres) {
            move_centres(c, m);
        } else if constexpr (requires { c.bounds; }) {
            if constexpr (k == points) {
                for (Point &p : c.items) {
                    const Vec3 q = point(to_vec3(p), m);
                    p = {q.x, q.y, q.z};
                }
            } else if constexpr (std::is_same_v<Map, Translation> && (k == capsules || k == cylinders)) {
                translate_axes(c, m);
                return;
            } else {
                for (auto &item : c.items) move(item, m);
            }
            if constexpr (carries_bound<k, Map>()) move_centres(c.bounds, m);
            else c.rebound();
        } else {
            for (auto &item : c) move(item, m);
        }
    });
    if (rigid(m)) {
        scene.bounding_sphere.center = point(scene.bounding_sphere.center, m);
        // A cloud's bound may have gone unbounded, which no growth of the radius holds.
        const SpheresSoA &clouds = scene.pointclouds.bounds;
        for (std::size_t i = 0; i < clouds.len(); ++i) scene.merge_sphere(clouds.sphere(i));
        // The centre moved with its own rounding, and the bounds are the moved items' own.
        const bool finite = scene.hold_bounds();
        if constexpr (std::is_same_v<Map, Translation>) scene.find_loose_items_translated(finite);
        else scene.find_loose_items(finite);
    } else {
        scene.rebuild_bounding_sphere();
    }
}

}  // namespace

bool keeps_lengths(const Mat3 &m) {
    // The largest stretch of m is the square root of the largest eigenvalue of m^T m, which no row
    // sum of |m^T m| is below.
    const Vec3 cols[3] = {m.x_axis, m.y_axis, m.z_axis};
    for (int i = 0; i < 3; ++i) {
        double row = 0.0;
        for (int j = 0; j < 3; ++j) {
            const double dot = double(cols[i].x) * double(cols[j].x) + double(cols[i].y) * double(cols[j].y) +
                               double(cols[i].z) * double(cols[j].z);
            row += std::fabs(dot);
        }
        if (!(row <= 1.0 + 1e-6)) return false;
    }
    return true;
}

bool keeps_lengths(const Quat &q) {
    const double n =
        double(q.x) * double(q.x) + double(q.y) * double(q.y) + double(q.z) * double(q.z) + double(q.w) * double(q.w);
    return std::fabs(n - 1.0) <= 1e-6;
}

void scale(Scene &scene, float f) {
    const std::uint16_t mask = scene.kind_mask;
    for_each_kind<order::declared>(scene, [&](auto k, auto &c) {
        if ((mask & bit(k)) == 0) return;
        if constexpr (k == spheres) {
            c.scale_radii(f);
        } else if constexpr (k == points || k == pointclouds) {
            return;
        } else if constexpr (requires { c.bounds; }) {
            for (auto &item : c.items) brisel::scale(item, f);
            c.rebound();
        } else {
            for (auto &item : c) brisel::scale(item, f);
        }
    });
    scene.rebuild_bounding_sphere();
}

void translate(Scene &scene, Vec3 t) { move_scene(scene, Translation{t}); }
void rotate_mat(Scene &scene, const Mat3 &m) { move_scene(scene, m); }
void rotate_quat(Scene &scene, const Quat &q) { move_scene(scene, q); }
void transform(Scene &scene, const Affine3 &a) { move_scene(scene, a); }

}  // namespace brisel

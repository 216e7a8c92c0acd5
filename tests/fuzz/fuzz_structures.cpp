// The readers of sphere sets, point clouds (with their trees) and scenes on arbitrary bytes. A read
// must fail with an error or give a value whose invariants hold, whose queries stay inside its
// arrays (the sanitizers watch), and which writes and reads back to the same bytes. A scene read is
// also queried with every query kind and swept: the swept scene is queried in turn and its state
// reads back to the same bytes; and it is refitted, tested against itself and moved by every motion.
#include <brisel/collide/scene.hpp>
#include <brisel/collider_motion.hpp>
#include <brisel/stretch.hpp>
#include <brisel/structure_serde.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using brisel::Pointcloud;
using brisel::SpheresSoA;

void require(bool ok) {
    if (!ok) std::abort();
}

void probe(const SpheresSoA &s) {
    require(s.cap() % 16 == 0 && s.len() <= s.cap());  // the scans below read all four lanes to cap
    for (std::size_t i = s.len(); i < s.cap(); ++i) require(std::isnan(s.r()[i]));
    (void)s.any_collides_sphere_f32x8(0.0f, 0.0f, 0.0f, 1.0f);
    if (s.len()) (void)s.any_collides_sphere_f32x8(s.sphere(0));
}

void probe(const Pointcloud &c) {
    probe(c.spheres);
    const std::array<float, 8> xs{0, 1, -1, 1e30f, -1e30f, NAN, INFINITY, 0.5f};
    const std::array<float, 8> rs{0, 0.1f, 1, 10, 1e30f, -1, NAN, INFINITY};
    for (float x : xs)
        for (float r : rs) {
            (void)c.tree.collides(brisel::Point3{x, -x, 0.25f}, r);
            (void)c.tree_collides({x, 0.5f, -x}, r);
        }
    (void)c.tree.collides_simd(xs, rs, xs, rs);
    (void)c.tree_collides_simd(xs, xs, rs, rs);
    (void)brisel::broadphase(c);
    (void)brisel::aabb(c);
}

using brisel::Vec3;

// One shape of every query kind, around the origin.
void query_every_kind(const brisel::Collider<Pointcloud> &c) {
    using namespace brisel;
    (void)query_collider(Sphere{{0.5f, 0, 0}, 1}, c);
    (void)query_collider(Capsule::from_points({0, 0, 0}, {1, 1, 0}, 0.5f), c);
    (void)query_collider(Cylinder::from_points({0, 0, 0}, {0, 0, 1}, 0.5f), c);
    (void)query_collider(Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 1, 1}), c);
    (void)query_collider(ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}}), c);
    (void)query_collider(ConvexPolytope::make({{{1, 0, 0}, 1}, {{-1, 0, 0}, 1}}, {{1, 0, 0}, {-1, 0, 0}}), c);
    (void)query_collider(Plane{{0, 0, 1}, 0}, c);
    (void)query_collider(wendle::LineSegment{{-1, 0, 0}, {1, 0, 0}}, c);
    (void)query_collider(wendle::Line{{0, 0, 0}, {0, 1, 0}}, c);
    (void)query_collider(wendle::Ray{{0, 0, 0}, {0, 0, 1}}, c);
    (void)query_collider(Point{0, 0, 0}, c);
    (void)broad_overlaps_any(c, Sphere{{0, 0, 0}, 1});
}

void probe(const brisel::Collider<Pointcloud> &c) {
    probe(c.spheres);
    for (const Pointcloud &p : c.pointclouds.items) probe(p);
    query_every_kind(c);
    // Swept: nothing with a cloud; without one, a scene that queries, writes and reads back.
    for (const Vec3 t : {Vec3{0, 0, 0}, Vec3{1, 0.5f, -2}, Vec3{1e30f, 0, 0}, Vec3{NAN, 0, 0}}) {
        const auto swept = brisel::try_stretch(c, t);
        require(swept.has_value() == c.pointclouds.empty());
        if (!swept) continue;
        const pickle::Bytes state = brisel::to_state(*swept);
        const auto back = brisel::from_state<brisel::Collider<Pointcloud>>(state);
        require(back.has_value());
        require(brisel::to_state(*back) == state);
        query_every_kind(*back);
    }
    // Against itself, refitted, and moved by every motion (rigid and not): each moved scene queries,
    // and its state reads back.
    (void)brisel::collides_other(c, c);
    brisel::Collider<Pointcloud> refined = c;
    refined.refine_bounding();
    query_every_kind(refined);
    const linal::Mat3 turn{Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}};
    const linal::Mat3 stretch{Vec3{3, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 0, NAN}};
    const auto moved = [&](auto motion) {
        brisel::Collider<Pointcloud> m = c;
        motion(m);
        query_every_kind(m);
        (void)brisel::collides_other(m, c);
        require(brisel::from_state<brisel::Collider<Pointcloud>>(brisel::to_state(m)).has_value());
    };
    moved([](auto &m) { brisel::scale(m, 2.5f); });
    moved([](auto &m) { brisel::scale(m, NAN); });
    moved([](auto &m) { brisel::translate(m, Vec3{1, -2, 1e30f}); });
    moved([&](auto &m) { brisel::rotate_mat(m, turn); });
    moved([&](auto &m) { brisel::rotate_mat(m, stretch); });
    moved([](auto &m) { brisel::rotate_quat(m, linal::Quat{0, 0, 0.6f, 0.8f}); });
    moved([](auto &m) { brisel::rotate_quat(m, linal::Quat{0, 0, 0, 0}); });
    moved([&](auto &m) { brisel::transform(m, linal::Affine3{stretch, Vec3{1, 2, 3}}); });
}

template <class T>
void check(pickle::ByteView input) {
    const auto first = brisel::from_state<T>(input);
    if (!first) {
        require(!first.error().message().empty());
        return;
    }
    probe(*first);
    const pickle::Bytes state = brisel::to_state(*first);
    const auto second = brisel::from_state<T>(state);
    require(second.has_value());
    require(brisel::to_state(*second) == state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const pickle::ByteView input(data, size);
    check<SpheresSoA>(input);
    check<Pointcloud>(input);
    check<brisel::Collider<Pointcloud>>(input);
    return 0;
}

// The readers of sphere sets, point clouds (with their trees) and scenes on arbitrary bytes. A read
// must fail with an error or give a value whose invariants hold, whose queries stay inside its
// arrays (the sanitizers watch), and which writes and reads back to the same bytes.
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
    require(s.cap() % 16 == 0 && s.len() <= s.cap() && s.data().size() == 4 * s.cap());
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

void probe(const brisel::Collider<Pointcloud> &c) {
    probe(c.spheres);
    for (const Pointcloud &p : c.pointclouds.items) probe(p);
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

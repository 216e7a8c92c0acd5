// Pair tests among spheres, capsules, cylinders, boxes, half-spaces and polytopes: random
// configurations against the double-precision oracle, and tables of touching and degenerate cases.
#include <gtest/gtest.h>

#include <functional>

#include <brisel/collide/capsule.hpp>
#include <brisel/collide/convex_polytope.hpp>
#include <brisel/collide/cuboid.hpp>
#include <brisel/collide/cylinder.hpp>
#include <brisel/collide/plane.hpp>
#include <brisel/collide/sphere.hpp>

#include "brisel_collide_check.hpp"

using namespace brisel;
using check::Sided;
using gen::Gen;

namespace {

constexpr int N = 600;

// The record under test, measured by the oracle as another solid: a cylinder as the capsule of
// the same axis and radius, or a capsule as its bare axis segment.
template <class T>
struct Measured {
    T value;
    oracle::Shape shape;
};
// Found by argument-dependent lookup from the checks.
template <class T>
const oracle::Shape &oshape(const Measured<T> &m) {
    return m.shape;
}
template <class T>
const T &record(const Measured<T> &m) {
    return m.value;
}
template <class T>
std::string text(const Measured<T> &m) {
    return check::text(m.value);
}

Measured<Cylinder> cylinder_as_capsule(Gen &g) {
    const Cylinder c = g.cylinder();
    return {c, oracle::of(Capsule{c.p1, c.dir, c.radius, c.rdv, c.z_aligned})};
}
Measured<Capsule> capsule_as_axis(Gen &g) {
    const Capsule c = g.capsule();
    return {c, oracle::piece(oracle::widen(c.p1), oracle::widen(c.dir), 0, 1)};
}
Measured<Cylinder> cylinder_as_axis(Gen &g) {
    const Cylinder c = g.cylinder();
    return {c, oracle::piece(oracle::widen(c.p1), oracle::widen(c.dir), 0, 1)};
}

}  // namespace

namespace {

struct Case {
    const char *name;
    std::function<check::Tally(std::uint64_t, int)> run;
    bool balanced = true;  // else a few hits suffice
};

std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

#define MAKE(expr) [](Gen &g) { return expr; }

template <class MA, class MB, class T>
Case exact(const char *name, MA ma, MB mb, T t, bool balanced = true) {
    return {name, [=](std::uint64_t s, int n) { return check::against_oracle(s, n, ma, mb, t, Sided::exact); },
            balanced};
}
template <class MA, class MB, class T>
Case conservative(const char *name, MA ma, MB mb, T t, bool balanced = true) {
    return {name, [=](std::uint64_t s, int n) { return check::against_oracle(s, n, ma, mb, t, Sided::conservative); },
            balanced};
}
template <class MA, class MB, class T>
Case sampling(const char *name, MA ma, MB mb, T t, bool balanced = true) {
    return {name, [=](std::uint64_t s, int n) { return check::against_oracle(s, n, ma, mb, t, Sided::sampling); },
            balanced};
}

// A z-aligned capsule and an axis-aligned box: the exact fast path of the capsule-box test.
Capsule vertical_capsule(Gen &g) {
    const Capsule c = g.capsule();
    return Capsule::from_dir(c.p1, {0.0f, 0.0f, float(g.rng.uniform(-2, 2))}, c.radius);
}
Cuboid aligned_box(Gen &g) {
    const Cuboid b = g.cuboid();
    return Cuboid::from_axes(b.center, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, b.half_extents);
}

const Case kCases[] = {
    exact("R1_sphere_sphere", MAKE(g.sphere()), MAKE(g.sphere()), sphere_sphere_collides<Form::bounded>),
    exact("R2_sphere_capsule", MAKE(g.sphere()), MAKE(g.capsule()), sphere_capsule_collides<Form::bounded>),
    exact("R3_sphere_cuboid", MAKE(g.sphere()), MAKE(g.cuboid()), sphere_cuboid_collides<Form::bounded>),
    exact("R4_sphere_cylinder", MAKE(g.sphere()), MAKE(g.cylinder()), sphere_cylinder_collides<Form::bounded>),
    exact("R5_sphere_plane", MAKE(g.sphere()), MAKE(g.plane()), sphere_plane_collides<Form::bounded>),
    conservative("R6_sphere_polytope", MAKE(g.sphere()), MAKE(g.polytope()), sphere_polytope_collides<Form::bounded>),
    conservative("R6_sphere_polytope_narrow", MAKE(g.sphere()), MAKE(g.polytope()),
                 sphere_polytope_collides<Form::narrow>),
    exact("R7_capsule_capsule", MAKE(g.capsule()), MAKE(g.capsule()), capsule_capsule_collides<Form::bounded>),
    exact("R7_capsule_capsule_narrow", MAKE(g.capsule()), MAKE(g.capsule()), capsule_capsule_collides<Form::narrow>),
    exact("R8_capsule_plane", MAKE(g.capsule()), MAKE(g.plane()), capsule_plane_collides<Form::bounded>),
    // Two cylinders count as touching when their capsules do: exact against capsules, and so
    // never missing a contact of the flat-capped solids.
    exact("R9_cylinder_cylinder_as_capsules", cylinder_as_capsule, cylinder_as_capsule,
          cylinder_cylinder_collides<Form::bounded>),
    exact("R9_cylinder_cylinder_narrow_as_capsules", cylinder_as_capsule, cylinder_as_capsule,
          cylinder_cylinder_collides<Form::narrow>),
    conservative("R9_cylinder_cylinder", MAKE(g.cylinder()), MAKE(g.cylinder()),
                 cylinder_cylinder_collides<Form::bounded>),
    exact("R10_cylinder_plane", MAKE(g.cylinder()), MAKE(g.plane()), cylinder_plane_collides<Form::bounded>),
    exact("R11_cuboid_plane", MAKE(g.cuboid()), MAKE(g.plane()), cuboid_plane_collides<Form::bounded>),
    exact("R13_polytope_plane", MAKE(g.polytope()), MAKE(g.plane()), polytope_plane_collides<Form::bounded>),
    conservative("R14_polytope_polytope", MAKE(g.polytope()), MAKE(g.polytope()),
                 polytope_polytope_collides<Form::bounded>),
    conservative("R14_polytope_polytope_narrow", MAKE(g.polytope()), MAKE(g.polytope()),
                 polytope_polytope_collides<Form::narrow>),
    conservative("R15_cylinder_polytope", MAKE(g.cylinder()), MAKE(g.polytope()),
                 cylinder_polytope_collides<Form::bounded>),
    conservative("R15_cylinder_polytope_narrow", MAKE(g.cylinder()), MAKE(g.polytope()),
                 cylinder_polytope_collides<Form::narrow>),
    // K1: exact on the vertical fast path; elsewhere the axis samples report only real contacts,
    // and an axis that enters the box is always found.
    exact("K1_capsule_cuboid_vertical", vertical_capsule, aligned_box, capsule_cuboid_collides<Form::bounded>),
    exact("K1_capsule_cuboid_vertical_narrow", vertical_capsule, aligned_box, capsule_cuboid_collides<Form::narrow>),
    sampling("K1_capsule_cuboid", MAKE(g.capsule()), MAKE(g.cuboid()), capsule_cuboid_collides<Form::bounded>),
    sampling("K1_capsule_cuboid_narrow", MAKE(g.capsule()), MAKE(g.cuboid()), capsule_cuboid_collides<Form::narrow>),
    conservative("K1_capsule_cuboid_axis_inside", capsule_as_axis, MAKE(g.cuboid()),
                 capsule_cuboid_collides<Form::bounded>, false),
    // K2 treats the caps like a capsule's ends and samples the axis: every contact it reports is
    // one of the capsule of the same axis; an axis that enters the box is always found.
    sampling("K2_cuboid_cylinder_as_capsule", MAKE(g.cuboid()), cylinder_as_capsule,
             cuboid_cylinder_collides<Form::bounded>),
    sampling("K2_cuboid_cylinder_narrow_as_capsule", MAKE(g.cuboid()), cylinder_as_capsule,
             cuboid_cylinder_collides<Form::narrow>),
    conservative("K2_cuboid_cylinder_axis_inside", MAKE(g.cuboid()), cylinder_as_axis,
                 cuboid_cylinder_collides<Form::bounded>, false),
    // K3 tests eight spheres along the capsule exactly: every reported contact is real.
    sampling("K3_capsule_cylinder", MAKE(g.capsule()), MAKE(g.cylinder()), capsule_cylinder_collides<Form::bounded>),
    sampling("K3_capsule_cylinder_narrow", MAKE(g.capsule()), MAKE(g.cylinder()),
             capsule_cylinder_collides<Form::narrow>),
    conservative("K4_capsule_polytope", MAKE(g.capsule()), MAKE(g.polytope()),
                 capsule_polytope_collides<Form::bounded>),
    conservative("K4_capsule_polytope_narrow", MAKE(g.capsule()), MAKE(g.polytope()),
                 capsule_polytope_collides<Form::narrow>),
    exact("K5_cuboid_cuboid", MAKE(g.cuboid()), MAKE(g.cuboid()), cuboid_cuboid_collides<Form::bounded>),
    exact("K5_cuboid_cuboid_narrow", MAKE(g.cuboid()), MAKE(g.cuboid()), cuboid_cuboid_collides<Form::narrow>),
    conservative("K6_cuboid_polytope", MAKE(g.cuboid()), MAKE(g.polytope()), cuboid_polytope_collides<Form::bounded>),
    conservative("K6_cuboid_polytope_narrow", MAKE(g.cuboid()), MAKE(g.polytope()),
                 cuboid_polytope_collides<Form::narrow>),
};

class SolidPairs : public ::testing::TestWithParam<Case> {};

TEST_P(SolidPairs, AgreeWithOracle) {
    const Case &c = GetParam();
    const check::Tally t = c.run(0x5eed0000u + std::hash<std::string>{}(c.name), N);
    if (c.balanced) check::expect_balanced(t, N);
    else EXPECT_GE(t.hit, N / 25);
}

INSTANTIATE_TEST_SUITE_P(Codes, SolidPairs, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// Pair tests of lines, rays and segments against the solids: random configurations against the
// double-precision oracle for each line kind, and the touching, parallel and degenerate cases.
#include <gtest/gtest.h>

#include <functional>

#include <brisel/collide/line.hpp>
#include <brisel/collide/pair.hpp>

#include "brisel_collide_check.hpp"

using namespace brisel;
using check::Sided;
using gen::Gen;
using gen::make_line;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

constexpr int N = 600;

template <class L>
class LinePairs : public ::testing::Test {};
using LineKinds = ::testing::Types<Line, Ray, LineSegment>;
TYPED_TEST_SUITE(LinePairs, LineKinds);

TYPED_TEST(LinePairs, L1_SphereAgreesWithOracle) {
    const auto t = check::against_oracle(
        21, N, [](Gen &g) { return g.sphere(); }, make_line<TypeParam>,
        [](const Sphere &s, const TypeParam &l) { return sphere_line_collides<Form::bounded>(s, l); }, Sided::exact);
    check::expect_balanced(t, N);
}

TYPED_TEST(LinePairs, L2_CapsuleAgreesWithOracle) {
    const auto t = check::against_oracle(
        22, N, [](Gen &g) { return g.capsule(); }, make_line<TypeParam>,
        [](const Capsule &c, const TypeParam &l) { return capsule_line_collides<Form::bounded>(c, l); }, Sided::exact);
    check::expect_balanced(t, N);
}

TYPED_TEST(LinePairs, L3_CuboidAgreesWithOracle) {
    const auto t = check::against_oracle(
        23, N, [](Gen &g) { return g.cuboid(); }, make_line<TypeParam>,
        [](const Cuboid &b, const TypeParam &l) { return cuboid_line_collides<Form::bounded>(b, l); }, Sided::exact);
    check::expect_balanced(t, N);
}

TYPED_TEST(LinePairs, L4_CylinderAgreesWithOracle) {
    const auto t = check::against_oracle(
        24, N, [](Gen &g) { return g.cylinder(); }, make_line<TypeParam>,
        [](const Cylinder &c, const TypeParam &l) { return cylinder_line_collides<Form::bounded>(c, l); },
        Sided::exact);
    check::expect_balanced(t, N);
}

TYPED_TEST(LinePairs, L5_PolytopeAgreesWithOracle) {
    const auto t = check::against_oracle(
        25, N, [](Gen &g) { return g.polytope(); }, make_line<TypeParam>,
        [](const ConvexPolytope &p, const TypeParam &l) { return polytope_line_collides<Form::bounded>(p, l); },
        Sided::exact);
    check::expect_balanced(t, N);
}

TYPED_TEST(LinePairs, L6_L7_L8_PlaneAgreesWithOracle) {
    const auto t = check::against_oracle(
        26, N, [](Gen &g) { return g.plane(); }, make_line<TypeParam>,
        [](const Plane &p, const TypeParam &l) { return line_plane_collides<Form::bounded>(l, p); }, Sided::exact);
    // Lines that are not parallel always cross: no misses to expect there.
    if constexpr (std::is_same_v<TypeParam, Line>) EXPECT_GE(t.hit, N * 9 / 10);
    else check::expect_balanced(t, N);
}

TYPED_TEST(LinePairs, L9_NeverAnotherLineKind) {
    gen::Gen g(27);
    for (int i = 0; i < 100; ++i) {
        const TypeParam a = make_line<TypeParam>(g);
        EXPECT_FALSE(collides(a, a));
        EXPECT_FALSE(collides(a, g.line()));
        EXPECT_FALSE(collides(a, g.ray()));
        EXPECT_FALSE(collides(a, g.segment()));
    }
}

// A line kind with a direction of squared length at most EPSILON is its origin for a sphere.
TEST(LineCases, DegenerateDirectionIsItsOrigin) {
    const Sphere s{{0, 0, 0}, 1};
    const Vec3 tiny{2e-4f, 0, 0};
    EXPECT_FALSE(sphere_line_collides<Form::bounded>(s, Line{{1.5f, 0, 0}, tiny}));
    EXPECT_TRUE(sphere_line_collides<Form::bounded>(s, Line{{1.0f, 0, 0}, tiny}));
    EXPECT_FALSE(sphere_line_collides<Form::bounded>(s, Ray{{-1.5f, 0, 0}, tiny}));
}

TEST(LineCases, SphereTouchingAndBehind) {
    const Sphere s{{0, 0, 0}, 1};
    // A segment ending exactly on the surface.
    EXPECT_TRUE(sphere_line_collides<Form::bounded>(s, LineSegment{{3, 0, 0}, {1, 0, 0}}));
    EXPECT_FALSE(sphere_line_collides<Form::bounded>(s, LineSegment{{3, 0, 0}, {1.0001f, 0, 0}}));
    // A ray behind the sphere pointing away misses unless its origin is within reach.
    EXPECT_FALSE(sphere_line_collides<Form::bounded>(s, Ray{{2, 0, 0}, {1, 0, 0}}));
    EXPECT_TRUE(sphere_line_collides<Form::bounded>(s, Ray{{1, 0, 0}, {1, 0, 0}}));
    EXPECT_TRUE(sphere_line_collides<Form::bounded>(s, Ray{{2, 0, 0}, {-1, 0, 0}}));
    // A line tangent to the sphere.
    EXPECT_TRUE(sphere_line_collides<Form::bounded>(s, Line{{5, 1, 0}, {1, 0, 0}}));
}

TEST(LineCases, PlaneParallelAndCrossing) {
    const Plane p{{0, 0, 1}, 1};  // z <= 1
    EXPECT_TRUE(line_plane_collides<Form::bounded>(Line{{0, 0, 1}, {1, 0, 0}}, p));
    EXPECT_FALSE(line_plane_collides<Form::bounded>(Line{{0, 0, 1.001f}, {1, 0, 0}}, p));
    EXPECT_TRUE(line_plane_collides<Form::bounded>(Line{{0, 0, 50}, {1, 0, 0.01f}}, p));
    // A ray from outside pointing out misses; reversed, it hits.
    EXPECT_FALSE(line_plane_collides<Form::bounded>(Ray{{0, 0, 2}, {0, 0, 1}}, p));
    EXPECT_TRUE(line_plane_collides<Form::bounded>(Ray{{0, 0, 2}, {0, 0, -1}}, p));
    EXPECT_TRUE(line_plane_collides<Form::bounded>(Ray{{0, 0, 1}, {0, 0, 1}}, p));
    // Segments: both ends outside miss, one end exactly on the plane hits.
    EXPECT_FALSE(line_plane_collides<Form::bounded>(LineSegment{{0, 0, 2}, {0, 0, 3}}, p));
    EXPECT_TRUE(line_plane_collides<Form::bounded>(LineSegment{{0, 0, 2}, {0, 0, 1}}, p));
    EXPECT_TRUE(line_plane_collides<Form::bounded>(LineSegment{{0, 0, 1}, {0, 0, 2}}, p));
    EXPECT_TRUE(line_plane_collides<Form::bounded>(LineSegment{{0, 0, 5}, {0, 0, -5}}, p));
}

TEST(LineCases, CuboidSlabs) {
    const Cuboid box = Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 1, 1});
    // Parallel to a face: on it collides, just outside misses.
    EXPECT_TRUE(piece_cuboid_hits({-5, 1, 0}, {1, 0, 0}, box, -INF_F32, INF_F32));
    EXPECT_FALSE(piece_cuboid_hits({-5, 1.0001f, 0}, {1, 0, 0}, box, -INF_F32, INF_F32));
    // A ray pointing away from a box behind its origin.
    EXPECT_FALSE(piece_cuboid_hits({3, 0, 0}, {1, 0.1f, 0}, box, 0.0f, INF_F32));
    // A segment ending exactly on a face; one stopping short.
    EXPECT_TRUE(piece_cuboid_hits({3, 0, 0}, {-2, 0, 0}, box, 0.0f, 1.0f));
    EXPECT_FALSE(piece_cuboid_hits({3, 0, 0}, {-1.99f, 0, 0}, box, 0.0f, 1.0f));
    // A segment lying along a face.
    EXPECT_TRUE(cuboid_line_collides<Form::bounded>(box, LineSegment{{-3, 1, 1}, {3, 1, 1}}));
    EXPECT_FALSE(cuboid_line_collides<Form::bounded>(box, LineSegment{{-3, 1, 1.0001f}, {3, 1, 1.0001f}}));
}

TEST(LineCases, CylinderCapsAndWall) {
    const Cylinder c = Cylinder::from_points({0, 0, 0}, {0, 0, 2}, 1);
    // Inside along the axis.
    EXPECT_TRUE(cylinder_line_collides<Form::bounded>(c, LineSegment{{0, 0, 0.5f}, {0, 0, 1.5f}}));
    // Parallel to the axis at exactly the radius.
    EXPECT_TRUE(cylinder_line_collides<Form::bounded>(c, Line{{1, 0, 7}, {0, 0, 1}}));
    EXPECT_FALSE(cylinder_line_collides<Form::bounded>(c, Line{{1.0001f, 0, 7}, {0, 0, 1}}));
    // Through a cap disc, ending inside; stopping just short of the cap plane.
    EXPECT_TRUE(cylinder_line_collides<Form::bounded>(c, LineSegment{{0.5f, 0, 3}, {0.5f, 0, 1}}));
    EXPECT_FALSE(cylinder_line_collides<Form::bounded>(c, LineSegment{{0.5f, 0, 3}, {0.5f, 0, 2.001f}}));
    // Oblique through the cap only.
    EXPECT_TRUE(cylinder_line_collides<Form::bounded>(c, LineSegment{{0, 0, 3}, {0.9f, 0, 1.9f}}));
    // A cylinder whose squared axis length is just below EPSILON is a ball at p1.
    const Cylinder tiny = Cylinder::from_dir({0, 0, 0}, {3e-4f, 0, 0}, 1);
    EXPECT_TRUE(cylinder_line_collides<Form::bounded>(tiny, Line{{-5, 1, 0}, {1, 0, 0}}));
    EXPECT_FALSE(cylinder_line_collides<Form::bounded>(tiny, Line{{-5, 1.001f, 0}, {1, 0, 0}}));
    EXPECT_TRUE(cylinder_line_collides<Form::bounded>(tiny, Line{{0.7f, 0.7f, 0}, {0, 0, 1}}));
}

TEST(LineCases, PolytopeObbAndPlanes) {
    ConvexPolytope cube = gen::cube_polytope();
    EXPECT_TRUE(polytope_line_collides<Form::bounded>(cube, LineSegment{{0, 0, 0}, {5, 5, 5}}));
    EXPECT_TRUE(polytope_line_collides<Form::bounded>(cube, Ray{{3, 1, 0}, {-1, 0, 0}}));
    EXPECT_FALSE(polytope_line_collides<Form::bounded>(cube, Ray{{3, 1.001f, 0}, {-1, 0, 0}}));
    // The stored box decides first: planes alone would admit the piece, a small box does not.
    ConvexPolytope shrunk = cube;
    shrunk.obb.half_extents = {0.5f, 0.5f, 0.5f};
    EXPECT_FALSE(polytope_line_collides<Form::bounded>(shrunk, Line{{0.9f, 0.9f, 0}, {0, 0, 1}}));
    EXPECT_TRUE(polytope_line_collides<Form::bounded>(cube, Line{{0.9f, 0.9f, 0}, {0, 0, 1}}));
    // Without planes: the box alone.
    ConvexPolytope no_planes = cube;
    no_planes.planes.clear();
    EXPECT_TRUE(polytope_line_collides<Form::bounded>(no_planes, Line{{1, 1, 0}, {0, 0, 1}}));
    EXPECT_FALSE(polytope_line_collides<Form::bounded>(no_planes, Line{{1.001f, 1, 0}, {0, 0, 1}}));
}

}  // namespace

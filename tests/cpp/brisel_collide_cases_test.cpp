// Touching, degenerate and deliberately inexact cases of the solid pair tests, with closed-form
// answers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <brisel/collide/pair.hpp>

#include "brisel_collide_gen.hpp"

using namespace brisel;
using gen::cube_polytope;

namespace {

const std::array<Vec3, 3> kIdentity{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};

Cuboid aligned(Vec3 c, std::array<float, 3> h) { return Cuboid::from_axes(c, kIdentity, h); }

TEST(RoundCases, TouchingSpheresAndCapsules) {
    EXPECT_TRUE(collides(Sphere{{0, 0, 0}, 1}, Sphere{{3, 0, 0}, 2}));
    EXPECT_FALSE(collides(Sphere{{0, 0, 0}, 1}, Sphere{{3.001f, 0, 0}, 2}));
    // The capsule's axis passes at exactly r + R.
    const Capsule c = Capsule::from_points({-5, 3, 0}, {5, 3, 0}, 1);
    EXPECT_TRUE(collides(Sphere{{0, 0, 0}, 2}, c));
    EXPECT_FALSE(collides(Sphere{{0, 0, 0}, 1.99f}, c));
    // Along z the closest point comes from the z components alone.
    const Capsule v = Capsule::from_points({0, 4, -2}, {0, 4, 2}, 1);
    ASSERT_TRUE(v.z_aligned);
    EXPECT_TRUE(collides(Sphere{{0, 0, 1}, 3}, v));
    EXPECT_FALSE(collides(Sphere{{0, 0, 1}, 2.99f}, v));
}

TEST(RoundCases, DegenerateAxesActAsSpheres) {
    const Capsule k = Capsule::from_points({1, 0, 0}, {1, 0, 0}, 1);
    EXPECT_EQ(k.rdv, 0.0f);
    EXPECT_TRUE(collides(Sphere{{3, 0, 0}, 1}, k));
    EXPECT_FALSE(collides(Sphere{{3.01f, 0, 0}, 1}, k));
    // The cylinder of zero length: the cap disc test with t = 0, a ball for spheres.
    const Cylinder y = Cylinder::from_points({1, 0, 0}, {1, 0, 0}, 1);
    EXPECT_TRUE(collides(Sphere{{1, 2, 0}, 1}, y));
    EXPECT_FALSE(collides(Sphere{{1, 2.01f, 0}, 1}, y));
}

TEST(RoundCases, SphereBeyondACylinderRim) {
    // Radius-1 cylinder along z from 0 to 2; the centre 3 above the top cap and 4 beyond the rim
    // (radial distance 5): exactly 5 from the rim circle.
    const Cylinder y = Cylinder::from_points({0, 0, 0}, {0, 0, 2}, 1);
    EXPECT_TRUE(collides(Sphere{{5, 0, 5}, 5}, y));
    EXPECT_FALSE(collides(Sphere{{5, 0, 5}, 4.99f}, y));
    // Over the cap disc: the axial gap alone.
    EXPECT_TRUE(collides(Sphere{{0.5f, 0, 3}, 1}, y));
    EXPECT_FALSE(collides(Sphere{{0.5f, 0, 3}, 0.99f}, y));
    // Beside the wall.
    EXPECT_TRUE(collides(Sphere{{3, 0, 1}, 2}, y));
    EXPECT_FALSE(collides(Sphere{{3, 0, 1}, 1.99f}, y));
}

TEST(PlaneCases, PlaneAgainstPlane) {
    const Plane up{{0, 0, 1}, 1};
    EXPECT_TRUE(collides(up, Plane{{0, 0, -1}, -1}));      // touch: d1 + d2 = 0
    EXPECT_FALSE(collides(up, Plane{{0, 0, -1}, -1.5f}));  // opposed with a gap
    // Tilted so that n1 . n2 = -0.99999: not fully opposed, collides whatever the offsets.
    const float s = std::sqrt(1.0f - 0.99999f * 0.99999f);
    EXPECT_TRUE(collides(up, Plane{{s, 0, -0.99999f}, -100}));
    EXPECT_TRUE(collides(up, Plane{{1, 0, 0}, -100}));
}

TEST(PlaneCases, ShapesAgainstAHalfSpace) {
    const Plane below{{0, 0, 1}, 0};  // z <= 0
    EXPECT_TRUE(collides(Sphere{{0, 0, 1}, 1}, below));
    EXPECT_FALSE(collides(Sphere{{0, 0, 1.01f}, 1}, below));
    EXPECT_TRUE(collides(Capsule::from_points({0, 0, 3}, {0, 0, 1}, 1), below));
    EXPECT_FALSE(collides(Capsule::from_points({0, 0, 3}, {0, 0, 1.01f}, 1), below));
    // A cylinder lying flat reaches down by its radius; standing, by its cap.
    EXPECT_TRUE(collides(Cylinder::from_points({-1, 0, 1}, {1, 0, 1}, 1), below));
    EXPECT_FALSE(collides(Cylinder::from_points({-1, 0, 1.01f}, {1, 0, 1.01f}, 1), below));
    EXPECT_TRUE(collides(Cylinder::from_points({0, 0, 0}, {0, 0, 2}, 5), below));
    EXPECT_FALSE(collides(Cylinder::from_points({0, 0, 0.01f}, {0, 0, 2}, 5), below));
    EXPECT_TRUE(collides(aligned({0, 0, 1}, {1, 1, 1}), below));
    EXPECT_FALSE(collides(aligned({0, 0, 1.01f}, {1, 1, 1}), below));
}

TEST(PolytopeCases, PlanesAndVertices) {
    const ConvexPolytope cube = cube_polytope();
    EXPECT_TRUE(collides(cube, Plane{{0, 0, 1}, -1}));
    EXPECT_FALSE(collides(cube, Plane{{0, 0, 1}, -1.01f}));
    // Without vertices a plane never reaches it; nor does a polytope with planes.
    const ConvexPolytope hollow = ConvexPolytope::make(cube.planes, {});
    EXPECT_FALSE(collides(hollow, Plane{{0, 0, 1}, 100}));
    EXPECT_FALSE(collides(cube, hollow));
}

TEST(PolytopeCases, SphereNearACorner) {
    const ConvexPolytope cube = cube_polytope();
    // Centre (1.6, 1.6, 0): 0.6 beyond two faces, 0.85 from the edge. Radius 0.7 is within reach
    // of every face plane but not of the solid.
    const Sphere s{{1.6f, 1.6f, 0}, 0.7f};
    EXPECT_TRUE(collides<Form::narrow>(s, cube));  // by planes alone
    EXPECT_FALSE(collides(s, cube));               // the stored box rejects it
}

TEST(PolytopeCases, CapsuleTouchingAFacePlane) {
    const ConvexPolytope cube = cube_polytope();
    EXPECT_TRUE(collides(Capsule::from_points({-3, 0, 2}, {3, 0, 2}, 1), cube));
    EXPECT_FALSE(collides(Capsule::from_points({-3, 0, 2.001f}, {3, 0, 2.001f}, 1), cube));
    // Beyond an edge, where no face separates: the bounded form rejects when the capsule's bound
    // sphere misses the stored box; the planes alone admit it.
    const Capsule beyond = Capsule::from_points({1.8f, 1.8f, -0.1f}, {1.8f, 1.8f, 0.1f}, 0.85f);
    EXPECT_FALSE(collides(cube, beyond));
    EXPECT_TRUE(collides<Form::narrow>(cube, beyond));
}

TEST(PolytopeCases, BoxBeyondAnEdgeIsAdmittedByThePlanes) {
    const ConvexPolytope cube = cube_polytope();
    const float s = std::sqrt(0.5f);
    const Cuboid box =
        Cuboid::from_axes({1.3f, 1.3f, 0}, {Vec3{s, -s, 0}, Vec3{s, s, 0}, Vec3{0, 0, 1}}, {0.5f, 0.1f, 0.5f});
    EXPECT_TRUE(collides<Form::narrow>(cube, box));
    // The box against the stored box (here the cube itself) separates them.
    EXPECT_FALSE(collides(cube, box));
}

TEST(PolytopeCases, SeparatingPlaneAmongTheLastOnes) {
    // 13 planes: twelve that admit everything near the origin, the thirteenth z <= -5.
    std::vector<HalfSpace> planes;
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * 0.5235988f;
        planes.push_back({{std::cos(a), std::sin(a), 0}, 10});
    }
    planes.push_back({{0, 0, 1}, -5});
    // The narrow forms read the planes alone.
    ConvexPolytope p;
    p.planes = planes;
    EXPECT_FALSE(collides<Form::narrow>(Sphere{{0, 0, 0}, 4.9f}, p));
    EXPECT_TRUE(collides<Form::narrow>(Sphere{{0, 0, 0}, 5}, p));
    EXPECT_FALSE(collides<Form::narrow>(Capsule::from_points({0, 0, 0}, {0, 0, 1}, 4.9f), p));
    EXPECT_TRUE(collides<Form::narrow>(Capsule::from_points({0, 0, 0}, {0, 0, 1}, 5), p));
    EXPECT_FALSE(collides<Form::narrow>(aligned({0, 0, 0}, {1, 1, 4.9f}), p));
    EXPECT_TRUE(collides<Form::narrow>(aligned({0, 0, 0}, {1, 1, 5}), p));
    // No planes at all: every capsule and box.
    const ConvexPolytope none{};
    EXPECT_TRUE(collides<Form::narrow>(Capsule::from_points({99, 0, 0}, {99, 0, 1}, 0), none));
    EXPECT_TRUE(collides<Form::narrow>(aligned({99, 0, 0}, {0, 0, 0}), none));
}

TEST(BoxCases, AlignedBoxesSharingAFace) {
    const Cuboid a = aligned({0, 0, 0}, {1, 2, 3});
    EXPECT_TRUE(collides(a, aligned({3, 0, 0}, {2, 1, 1})));
    EXPECT_FALSE(collides(a, aligned({3.0001f, 0, 0}, {2, 1, 1})));
    EXPECT_TRUE(collides(a, aligned({0, 0, -6}, {1, 1, 3})));
}

TEST(BoxCases, IdenticalRotatedAxesOverlap) {
    const float s = std::sqrt(0.5f);
    const std::array<Vec3, 3> axes{Vec3{s, s, 0}, Vec3{-s, s, 0}, Vec3{0, 0, 1}};
    const Cuboid a = Cuboid::from_axes({0, 0, 0}, axes, {1, 1, 1});
    const Cuboid b = Cuboid::from_axes({1, 1, 0.5f}, axes, {1, 1, 1});
    EXPECT_TRUE(collides(a, b));
    EXPECT_TRUE(collides(a, aligned({1.5f, 0, 0}, {0.2f, 0.2f, 0.2f})));
    EXPECT_FALSE(collides(a, aligned({1.7f, 0, 0}, {0.2f, 0.2f, 0.2f})));
}

TEST(BoxCases, CapsuleJudgedAtItsSamplesOnly) {
    // The segment passes within 0.85 of the box edge without crossing any slab boundary, so only
    // its end points are measured: a radius of 0.9 is not enough, although it reaches the edge.
    const Cuboid box = aligned({0, 0, 0}, {1, 1, 1});
    Cuboid rotated = box;
    rotated.axis_aligned = false;
    const Capsule k = Capsule::from_points({1.2f, 2, 0}, {2, 1.2f, 0}, 0.9f);
    EXPECT_FALSE(collides(k, box));
    EXPECT_FALSE(collides(k, rotated));
    EXPECT_TRUE(collides(Capsule::from_points({1.2f, 2, 0}, {2, 1.2f, 0}, 1.03f), box));
}

TEST(BoxCases, VerticalCapsuleAboveAnAlignedBox) {
    const Cuboid box = aligned({0, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(collides(Capsule::from_points({0.5f, 0.5f, 1.5f}, {0.5f, 0.5f, 4}, 0.5f), box));
    EXPECT_FALSE(collides(Capsule::from_points({0.5f, 0.5f, 1.5f}, {0.5f, 0.5f, 4}, 0.499f), box));
    EXPECT_TRUE(collides(Capsule::from_points({1.5f, 0, -4}, {1.5f, 0, -1.5f}, 0.75f), box));
    EXPECT_FALSE(collides(Capsule::from_points({1.5f, 0, -4}, {1.5f, 0, -1.5f}, 0.7f), box));
    // A zero-length capsule is a sphere.
    EXPECT_TRUE(collides(Capsule::from_points({2, 0, 0}, {2, 0, 0}, 1), box));
    EXPECT_FALSE(collides(Capsule::from_points({2.01f, 0, 0}, {2.01f, 0, 0}, 1), box));
}

TEST(CylinderCases, BoxNearACapIsMeasuredFromTheAxisEnd) {
    // The box's top face lies 0.75 below the cap, less than the radius from the axis end: the
    // rounded-end treatment reports it.
    const Cylinder y = Cylinder::from_points({0, 0, 0}, {0, 0, 1}, 1);
    EXPECT_TRUE(collides(y, aligned({0, 0, -1}, {0.25f, 0.25f, 0.25f})));
    EXPECT_TRUE(collides<Form::narrow>(y, aligned({0, 0, -1}, {0.25f, 0.25f, 0.25f})));
}

TEST(CylinderCases, BoxCornerInTheWall) {
    // A long cylinder along x, radius 1, and a unit box turned by 5, 15 and 20 degrees about x, y
    // and z, its lowest corner 0.05 inside the wall: no axis candidate comes within the radius of
    // the box, the corner test finds it.
    const Cylinder y = Cylinder::from_points({-5, 0, 0}, {5, 0, 0}, 1);
    const double a = 5 * std::numbers::pi / 180, b = 20 * std::numbers::pi / 180, c = 15 * std::numbers::pi / 180;
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(c), 0, std::sin(c)}, {0, 1, 0}, {-std::sin(c), 0, std::cos(c)}};
    const double rz[3][3] = {{std::cos(b), -std::sin(b), 0}, {std::sin(b), std::cos(b), 0}, {0, 0, 1}};
    double t[3][3] = {}, r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t[i][j] += ry[i][k] * rx[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += rz[i][k] * t[k][j];
    std::array<Vec3, 3> axes;
    double low = 0;
    for (int k = 0; k < 3; ++k) {
        axes[k] = {float(r[0][k]), float(r[1][k]), float(r[2][k])};
        low += 0.5 * std::fabs(r[2][k]);
    }
    const Cuboid box = Cuboid::from_axes({0.3f, 0, float(0.95 + low)}, axes, {0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(axis_cuboid_candidates_hit(y.p1, y.dir, y.radius, box));
    EXPECT_TRUE(collides(y, box));
    // Lifted so the corner stays outside, nothing is found.
    Cuboid lifted = box;
    lifted.center.z += 0.1f;
    EXPECT_FALSE(collides(y, lifted));
}

TEST(CylinderCases, CapsuleAcrossAndAlong) {
    const Cylinder y = Cylinder::from_points({0, 0, -2}, {0, 0, 2}, 1);
    // Across the middle at right angles.
    EXPECT_TRUE(collides(y, Capsule::from_points({-5, 1.5f, 0}, {5, 1.5f, 0}, 0.5f)));
    EXPECT_FALSE(collides(y, Capsule::from_points({-5, 1.5f, 0}, {5, 1.5f, 0}, 0.49f)));
    // Parallel beside the wall.
    EXPECT_TRUE(collides(y, Capsule::from_points({2, 0, -1}, {2, 0, 1}, 1)));
    EXPECT_FALSE(collides(y, Capsule::from_points({2, 0, -1}, {2, 0, 1}, 0.99f)));
    // The capsule's end (4, 0, 6) is 5 from the nearest rim point (1, 0, 2).
    EXPECT_TRUE(collides(y, Capsule::from_points({4, 0, 6}, {4, 0, 9}, 5)));
    EXPECT_FALSE(collides(y, Capsule::from_points({4, 0, 6}, {4, 0, 9}, 4.99f)));
}

TEST(CylinderCases, CoaxialCylindersEndToEnd) {
    // A gap of 1 between the caps, less than R + R' = 2: counted as touching.
    const Cylinder a = Cylinder::from_points({0, 0, 0}, {0, 0, 1}, 1);
    EXPECT_TRUE(collides(a, Cylinder::from_points({0, 0, 2}, {0, 0, 3}, 1)));
    EXPECT_FALSE(collides(a, Cylinder::from_points({0, 0, 3.01f}, {0, 0, 4}, 1)));
}

TEST(CylinderCases, Polytope) {
    const ConvexPolytope cube = cube_polytope();
    // Beyond one face plane by its lowest reach: a cylinder lying above the top face.
    EXPECT_TRUE(collides(Cylinder::from_points({-3, 0, 2}, {3, 0, 2}, 1), cube));
    EXPECT_FALSE(collides(Cylinder::from_points({-3, 0, 2.001f}, {3, 0, 2.001f}, 1), cube));
    // A degenerate axis collides once the bound spheres meet and the first steps fail.
    EXPECT_TRUE(collides(Cylinder::from_points({1.5f, 1.5f, 0}, {1.5f, 1.5f, 0}, 0.5f), cube));
    // Without planes: whenever the bound spheres meet.
    const ConvexPolytope no_planes = ConvexPolytope::make({}, cube.vertices);
    EXPECT_TRUE(collides(Cylinder::from_points({1.5f, 0, 0}, {2.5f, 0, 0}, 0.1f), no_planes));
    EXPECT_FALSE(collides(Cylinder::from_points({9, 0, 0}, {10, 0, 0}, 0.1f), no_planes));
}

TEST(CylinderCases, DegenerateCylinderIsASphereAtItsEnd) {
    const Cylinder y = Cylinder::from_points({0, 0, 0}, {0, 0, 0}, 1);
    EXPECT_TRUE(collides(y, aligned({2, 0, 0}, {1, 1, 1})));
    EXPECT_FALSE(collides(y, aligned({2.01f, 0, 0}, {1, 1, 1})));
    EXPECT_TRUE(collides(y, Capsule::from_points({0, 3, -1}, {0, 3, 1}, 2)));
    EXPECT_FALSE(collides(y, Capsule::from_points({0, 3.01f, -1}, {0, 3.01f, 1}, 2)));
}

// A NaN coordinate makes the distance comparisons fail, so these never report a contact.
TEST(NanCases, NanDistancesNeverHit) {
    const float nan = std::nanf("");
    EXPECT_FALSE(collides(Sphere{{nan, 0, 0}, 1}, Sphere{{0, 0, 0}, 1}));
    EXPECT_FALSE(collides(Capsule::from_points({nan, 0, 0}, {0, 0, 1}, 1), aligned({0, 0, 0}, {1, 1, 1})));
    EXPECT_FALSE(
        collides(Capsule::from_points({nan, 0, 0}, {0, 0, 1}, 1), Capsule::from_points({0, 0, 0}, {0, 0, 1}, 1)));
}

// The z interval of a vertical capsule is [min(z0, z1), max(z0, z1)] with the number-preferring
// min and max: a NaN far end leaves the near end alone, so a start 2 above or below the box is 2
// away, not inside.
TEST(NanCases, VerticalCapsuleWithANanEndIsMeasuredFromItsStart) {
    const float nan = std::nanf("");
    const Cuboid box = aligned({0, 0, 0}, {1, 1, 1});
    for (const float z : {3.0f, -3.0f}) {
        const Capsule k = Capsule::from_dir({0, 0, z}, {0, 0, nan}, 0.5f);
        ASSERT_TRUE(k.z_aligned);
        EXPECT_FALSE(collides(k, box)) << z;
        EXPECT_FALSE(collides<Form::narrow>(box, k)) << z;
    }
}

// ---- products that overflow --------------------------------------------------------------------------

// The pairs whose tests square products of squared lengths (the rim test's k^2 and 4 R^2 p, a wall's
// quadratic, the closest points of two crossing axes, the cross product of two edges), scaled about
// the origin by 2^k with every length. A power of two scales exactly and these tests are free of
// scale but for overflow, which those products reach from about 2^31 on: the answer of the pair at
// scale 1, plain geometry here, must come back at every scale up to 2^60 (the shapes' own squared
// sizes stay finite), by both forms and both ways.
template <class T>
T scaled(T x, float k);
template <>
Sphere scaled(Sphere s, float k) {
    return {s.center * k, s.radius * k};
}
template <>
Capsule scaled(Capsule c, float k) {
    return Capsule::from_dir(c.p1 * k, c.dir * k, c.radius * k);
}
template <>
Cylinder scaled(Cylinder c, float k) {
    return Cylinder::from_dir(c.p1 * k, c.dir * k, c.radius * k);
}
template <>
wendle::LineSegment scaled(wendle::LineSegment s, float k) {
    return {s.start * k, s.end * k};
}
template <>
wendle::Line scaled(wendle::Line l, float k) {
    return {l.origin * k, l.dir};
}
template <>
wendle::Ray scaled(wendle::Ray r, float k) {
    return {r.origin * k, r.dir};
}
template <>
ConvexPolygon scaled(ConvexPolygon p, float k) {
    std::vector<Point2> v;
    for (const Point2 &q : p.vertices_2d) v.push_back({q[0] * k, q[1] * k});
    return ConvexPolygon::make(p.center * k, p.normal, v);
}

template <class A, class B>
void expect_alike_at_every_scale(const char *what, const A &a, const B &b, bool touch) {
    for (const int e : {0, 16, 30, 31, 32, 33, 40, 50, 60}) {
        const float k = std::ldexp(1.0f, e);
        const A x = scaled(a, k);
        const B y = scaled(b, k);
        EXPECT_EQ(collides(x, y), touch) << what << " at 2^" << e;
        EXPECT_EQ(collides(y, x), touch) << what << " at 2^" << e;
        EXPECT_EQ(collides<Form::narrow>(x, y), touch) << what << " at 2^" << e;
        EXPECT_EQ(collides<Form::narrow>(y, x), touch) << what << " at 2^" << e;
    }
}

// A cylinder of radius 1 along (0, 0.6, 0.8), 2 long, and points by the fraction s of its axis and
// their distance out from it along x.
const Cylinder kSlanted = Cylinder::from_dir({0.3f, -0.2f, 0.1f}, {0, 1.2f, 1.6f}, 1);
Vec3 by_slanted(float s, float out) { return kSlanted.p1 + kSlanted.dir * s + Vec3{out, 0, 0}; }

TEST(HugeCases, ASphereByACylindersRimAtEveryScale) {
    // Each 0.15 (at the rim) or 0.1875 (past it) beyond the cap and the wall: 0.212 and 0.265 from
    // the rim circle, for a radius of 0.25.
    const struct {
        const char *what;
        Vec3 centre;
        bool touch;
    } rows[] = {
        {"inside", by_slanted(0.5f, 0), true},
        {"over the wall", by_slanted(0.5f, 1.2f), true},
        {"over a cap", by_slanted(1.1f, 0.5f), true},
        {"at the rim", by_slanted(1.075f, 1.15f), true},
        {"just past the rim", by_slanted(1.09375f, 1.1875f), false},
        {"just past the wall", by_slanted(0.5f, 1.2625f), false},
        {"far off", {-30, 50, 0}, false},
    };
    for (const auto &row : rows) {
        const Sphere s{row.centre, 0.25f};
        expect_alike_at_every_scale(row.what, s, kSlanted, row.touch);
        // The same ball as a capsule of no length, and a capsule from it straight away from the axis.
        expect_alike_at_every_scale(row.what, Capsule::from_dir(row.centre, {0, 0, 0}, 0.25f), kSlanted, row.touch);
        expect_alike_at_every_scale(row.what, Capsule::from_dir(row.centre, {2, 0, 0}, 0.25f), kSlanted, row.touch);
    }
}

TEST(HugeCases, TheLineKindsAcrossACylinderAtEveryScale) {
    // Across the axis's direction, 0.9 (through the wall) or 1.1 (past it) out from the axis.
    const Vec3 across{0, 0.8f, -0.6f};
    for (const auto &[out, touch] : {std::pair{0.9f, true}, std::pair{1.1f, false}}) {
        const Vec3 at = by_slanted(0.5f, out);
        expect_alike_at_every_scale("segment", wendle::LineSegment{at - across * 3.0f, at + across * 3.0f}, kSlanted,
                                    touch);
        expect_alike_at_every_scale("line", wendle::Line{at, across}, kSlanted, touch);
        expect_alike_at_every_scale("ray", wendle::Ray{at - across * 3.0f, across}, kSlanted, touch);
    }
    expect_alike_at_every_scale("a segment far off", wendle::LineSegment{{50, 50, 50}, {60, 40, 55}}, kSlanted, false);
    expect_alike_at_every_scale("a line far off", wendle::Line{{50, 50, 50}, {1, 0, 0}}, kSlanted, false);
}

TEST(HugeCases, AxesCrossingAwayFromTheirEndsAtEveryScale) {
    // Two axes 6 long crossing at right angles at their middles, 0.5 apart.
    const Capsule along_x = Capsule::from_points({-3, 0, 0}, {3, 0, 0}, 0.2f);
    expect_alike_at_every_scale("capsules 0.1 apart", along_x, Capsule::from_points({0, -3, 0.5f}, {0, 3, 0.5f}, 0.2f),
                                false);
    expect_alike_at_every_scale("capsules overlapping by 0.1", along_x,
                                Capsule::from_points({0, -3, 0.5f}, {0, 3, 0.5f}, 0.3f), true);
    for (const auto &[z, touch] : {std::pair{0.15f, true}, std::pair{0.25f, false}}) {
        expect_alike_at_every_scale("segment", along_x, wendle::LineSegment{{0, -3, z}, {0, 3, z}}, touch);
        expect_alike_at_every_scale("line", along_x, wendle::Line{{0, -3, z}, {0, 1, 0}}, touch);
        expect_alike_at_every_scale("ray", along_x, wendle::Ray{{0, -3, z}, {0, 1, 0}}, touch);
    }
    // Crossing 2^-41 of its length from one axis's start, which is much against radii of 2^-40 / 5:
    // from about 2^40 on the denominator of the closest points overflows while their numerator
    // stays finite, and read at the start the axes are 0.58 * 2^-40 apart.
    const float h = std::ldexp(1.0f, -40);
    const Capsule from_origin = Capsule::from_points({0, 0, 0}, {1, 0, 0}, 0.2f * h);
    for (const auto &[z, touch] : {std::pair{0.3f * h, true}, std::pair{0.45f * h, false}})
        expect_alike_at_every_scale("axes crossing by one's start", from_origin,
                                    Capsule::from_points({0.5f * h, -1, z}, {0.5f * h, 1, z}, 0.2f * h), touch);
}

TEST(HugeCases, PolygonsApartAcrossAPairOfEdgesAtEveryScale) {
    // Two triangles that no face plane and no edge within either's plane separates, only the cross
    // product of an edge of each.
    const ConvexPolygon a =
        ConvexPolygon::make({0.552215576f, 1.71863663f, -0.451784283f}, {0.621285439f, -0.742587209f, 0.25013724f},
                            {{-1.17933667f, -1.17933667f}, {1.17933667f, -0.589668334f}, {0, 1.17933667f}});
    const ConvexPolygon b =
        ConvexPolygon::make({-0.812492609f, 1.83622229f, -0.71343559f}, {-0.762558699f, -0.350081235f, -0.54401046f},
                            {{-1.49645078f, -1.49645078f}, {1.49645078f, -0.748225391f}, {0, 1.49645078f}});
    expect_alike_at_every_scale("triangles", a, b, false);
}

}  // namespace

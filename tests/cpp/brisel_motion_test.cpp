// The records' motions, boxes and approximate equality: hand-worked cases, the derived fields each
// motion recomputes or keeps, and random rigid motions against a double-precision rotation.
#include <brisel/approx.hpp>
#include <brisel/bound.hpp>
#include <brisel/motion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using brisel::Affine3;
using brisel::Mat3;
using brisel::Quat;
using brisel::Vec3;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// With the default tolerance of zero, EXPECT_NEAR passes only on exact equality, so calls without
// a tolerance demand bit-exact components; a NaN component always fails.
void expect_vec(Vec3 got, Vec3 want, float tol = 0.0f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// A uniform scale by 2, used below where a rotation matrix is expected, so the tests can tell
// which derived fields follow the matrix and which are kept.
const Mat3 twice{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};

TEST(Motion, CapsuleKeepsOrRecomputesItsDerivedFields) {
    // The axis runs from (0,0,0) to (0,0,2), so dir starts as (0,0,2) and rdv as 1/|dir|² = 0.25.
    auto c = brisel::Capsule::from_points({0, 0, 0}, {0, 0, 2}, 1);
    auto scaled = c;
    // Scaling by zero leaves a zero-length axis; the record is still expected to hold rdv 0 and
    // keep z_aligned.
    brisel::scale(scaled, 0.0f);
    EXPECT_EQ(scaled.rdv, 0.0f);
    EXPECT_TRUE(scaled.z_aligned);
    auto turned = c;
    brisel::rotate_mat(turned, twice);
    expect_vec(turned.dir, {0, 0, 4});
    EXPECT_EQ(turned.rdv, 0.25f);  // a rotation keeps rdv, even one that scales
    auto mapped = c;
    brisel::transform(mapped, Affine3{twice, {1, 0, 0}});
    // transform recomputes rdv from the new axis (0,0,4): 1/16.
    EXPECT_EQ(mapped.rdv, 1.0f / 16.0f);
    // p1 at the origin moves only by the translation, since twice maps the origin to itself.
    expect_vec(mapped.p1, {1, 0, 0});
    auto tilted = brisel::Capsule::from_points({0, 0, 0}, {1, 0, 0}, 1);
    brisel::scale(tilted, 0.0f);
    EXPECT_FALSE(tilted.z_aligned);  // kept, though the axis is now zero
}

// Each record scales about its own point: a sphere about its centre (the radius is multiplied as
// is, even by -1), a segment about its start, a plane and a polytope about the origin.
TEST(Motion, ScaleHasAFixedPointPerRecord) {
    brisel::Sphere s{{1, 2, 3}, 1};
    brisel::scale(s, -1.0f);
    expect_vec(s.center, {1, 2, 3});
    EXPECT_EQ(s.radius, -1.0f);
    wendle::LineSegment seg{{1, 1, 1}, {3, 1, 1}};
    brisel::scale(seg, 0.0f);
    expect_vec(seg.end, {1, 1, 1});
    brisel::Plane p{{0, 0, 1}, 1};
    brisel::scale(p, 2.0f);
    EXPECT_EQ(p.d, 2.0f);
    // The obb centre (1,0,0) doubles to (2,0,0), as does the plane offset 1.
    auto poly = brisel::ConvexPolytope::make({{{1, 0, 0}, 1}}, {{0, 0, 0}, {2, 0, 0}});
    brisel::scale(poly, 2.0f);
    expect_vec(poly.obb.center, {2, 0, 0});
    EXPECT_EQ(poly.planes[0].offset, 2.0f);
}

TEST(Motion, PlaneOffsetsFollowTheirNormal) {
    brisel::Plane p{{0, 0, 1}, 1};
    // The new offset is d plus normal·t: 1 + (0,0,1)·(5,5,2) = 3, so only the z of the translation
    // counts.
    brisel::translate(p, {5, 5, 2});
    EXPECT_EQ(p.d, 3.0f);
    // The offset moves along the moved normal: (0, 0, 1) turned to (0, -1, 0) by a quarter turn about
    // x, then the translation (0, 5, 0) lowers it by 5.
    brisel::Plane q{{0, 0, 1}, 1};
    // The braces are columns: the matrix sends (0,0,1) to its third brace, (0,-1,0), which is the
    // normal the test expects.
    const Mat3 quarter{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    brisel::transform(q, Affine3{quarter, {0, 5, 0}});
    expect_vec(q.normal, {0, -1, 0});
    EXPECT_EQ(q.d, -4.0f);
}

TEST(Motion, UnnormalisedQuaternionsScale) {
    brisel::Sphere s{{1, 0, 0}, 1};
    // The rotation part of this quaternion is the identity, so the point is only scaled by the
    // squared norm: (1,0,0) becomes (4,0,0); the zero quaternion then sends every point to the
    // origin.
    brisel::rotate_quat(s, Quat{0, 0, 0, 2});
    expect_vec(s.center, {4, 0, 0});
    brisel::rotate_quat(s, Quat{0, 0, 0, 0});
    expect_vec(s.center, {0, 0, 0});
}

// Random rigid motions: every record's points land where a double-precision rotation puts them.
TEST(Motion, RigidMotionsAgainstDoublePrecision) {
    // A fixed seed keeps the 200 motions the same on every run.
    std::mt19937 rng(5);
    std::normal_distribution<double> g;
    for (int k = 0; k < 200; ++k) {
        // Four normalised Gaussian samples give a unit quaternion drawn uniformly over rotations.
        double q[4] = {g(rng), g(rng), g(rng), g(rng)};
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (double &c : q) c /= n;
        // Only the rounded float quaternion drives the code under test; the oracle keeps the
        // double one, so the rounding must fit in the 2e-5 tolerance.
        const Quat qf{static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                      static_cast<float>(q[3])};
        const Mat3 m = Mat3::from_quat(qf);
        const linal::DMat3 md = linal::DMat3::from_quat({q[0], q[1], q[2], q[3]});
        const Vec3 t{static_cast<float>(g(rng)), static_cast<float>(g(rng)), static_cast<float>(g(rng))};
        auto oracle = [&](Vec3 p) {
            const linal::DVec3 r = linal::mul_vec3(md, linal::DVec3{p.x, p.y, p.z});
            // The double result and the float translation are summed in double and rounded once.
            return Vec3{static_cast<float>(r.x + t.x), static_cast<float>(r.y + t.y), static_cast<float>(r.z + t.z)};
        };
        auto seg = wendle::LineSegment{{1, 2, 3}, {-1, 0.5f, 2}};
        // Two paths are checked against one oracle: a quaternion rotation followed by a
        // translation, and a single affine transform built from the matrix of the same quaternion.
        auto by_quat = seg;
        brisel::rotate_quat(by_quat, qf);
        brisel::translate(by_quat, t);
        auto by_affine = seg;
        brisel::transform(by_affine, Affine3{m, t});
        expect_vec(by_quat.start, oracle(seg.start), 2e-5f);
        expect_vec(by_affine.end, oracle(seg.end), 2e-5f);
        auto poly = brisel::ConvexPolygon::make({1, 1, 1}, {0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}});
        auto moved = poly;
        brisel::transform(moved, Affine3{m, t});
        for (std::size_t i = 0; i < poly.vertices_3d.size(); ++i)
            expect_vec(moved.vertices_3d[i], oracle(poly.vertices_3d[i]), 2e-5f);
        // A rigid motion leaves the polygon's in-plane vertices and bounding radius exactly as
        // they were.
        EXPECT_EQ(moved.vertices_2d, poly.vertices_2d);
        EXPECT_EQ(moved.bounding_radius, poly.bounding_radius);
    }
}

TEST(Bounds, BoxesOfTheAxisShapes) {
    const auto c = brisel::Capsule::from_points({0, 0, 0}, {0, 0, 2}, 1);
    // The capsule's box is centred on its midpoint. Its first axis runs along the capsule and the
    // other two complete a right-handed frame (z × y = -x). Its half extents are 1 + 1 = 2 along
    // the axis and the radius across it.
    const brisel::Cuboid o = brisel::obb(c);
    expect_vec(o.center, {0, 0, 1});
    expect_vec(o.axes[0], {0, 0, 1});
    expect_vec(o.axes[1], {0, 1, 0});
    expect_vec(o.axes[2], {-1, 0, 0});
    EXPECT_EQ(o.half_extents, (std::array<float, 3>{2, 1, 1}));
    EXPECT_FALSE(o.axis_aligned);
    // A cylinder has no caps, so its half length stays 1.
    EXPECT_EQ(brisel::obb(brisel::Cylinder::from_points({0, 0, 0}, {0, 0, 2}, 1)).half_extents,
              (std::array<float, 3>{1, 1, 1}));
    const brisel::Cuboid a = brisel::aabb(c);
    expect_vec(a.center, {0, 0, 1});
    // The world box lists the same extents in x, y, z order.
    EXPECT_EQ(a.half_extents, (std::array<float, 3>{1, 1, 2}));
    // An axis shorter than the epsilon (the length, not its square) gives the world's axes.
    const brisel::Cuboid tiny = brisel::obb(brisel::Capsule::from_points({0, 0, 0}, {1e-8f, 0, 0}, 0.5f));
    EXPECT_TRUE(tiny.axis_aligned);
    // Only the radius is left in each extent, since the near-zero length adds nothing.
    EXPECT_EQ(tiny.half_extents, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    // A NaN length is not short.
    EXPECT_TRUE(std::isnan(brisel::obb(brisel::Capsule::from_points({0, 0, 0}, {nan, 0, 0}, 1)).axes[0].x));
}

TEST(Bounds, WorldBoxOfARotatedBoxReadsEveryAxisComponent) {
    const brisel::Cuboid r{{0, 0, 0}, {Vec3{0.8f, 0.6f, 0}, Vec3{-0.6f, 0.8f, 0}, Vec3{0, 0, 1}}, {1, 2, 3}, false};
    const brisel::Cuboid a = brisel::aabb(r);
    // The world x extent sums |x component| × half extent over the axes: 0.8·1 + 0.6·2 = 2.
    EXPECT_EQ(a.half_extents[0], 1 * 0.8f + 2 * 0.6f);
    EXPECT_EQ(a.half_extents[2], 3.0f);
    brisel::Cuboid bad = r;
    bad.axes[0].z = inf;  // infinity times a zero of the world axis: NaN in every extent it enters
    EXPECT_TRUE(std::isnan(brisel::aabb(bad).half_extents[0]));
    // The axis_aligned flag alone decides here: the axes (-1,0,0) and (0,2,0) are not world axes,
    // yet they come back unchanged.
    const brisel::Cuboid flagged{{1, 1, 1}, {Vec3{-1, 0, 0}, Vec3{0, 2, 0}, Vec3{0, 0, 1}}, {1, 1, 1}, true};
    expect_vec(brisel::aabb(flagged).axes[0], {-1, 0, 0});  // returned as it is
}

TEST(Bounds, PolygonAndSegmentBoxes) {
    const auto g = brisel::ConvexPolygon::make({0, 0, 5}, {0, 0, 1}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    // A flat polygon has no thickness along its normal, in either box.
    EXPECT_EQ(brisel::obb(g).half_extents[2], 0.0f);
    EXPECT_EQ(brisel::aabb(g).half_extents[2], 0.0f);
    const auto none = brisel::ConvexPolygon::make({1, 2, 3}, {0, 0, 1}, {});
    // With no vertices, the world box sits at the polygon's centre.
    expect_vec(brisel::aabb(none).center, {1, 2, 3});
    const brisel::Cuboid s = brisel::obb(wendle::LineSegment{{1, 1, 1}, {3, 1, 1}});
    expect_vec(s.center, {2, 1, 1});
    // A segment's box is its midpoint with half its length along the first axis and nothing across
    // it.
    EXPECT_EQ(s.half_extents, (std::array<float, 3>{1, 0, 0}));
    const brisel::Cuboid point = brisel::obb(wendle::LineSegment{{1, 1, 1}, {1, 1, 1}});
    EXPECT_TRUE(point.axis_aligned);
    EXPECT_EQ(point.half_extents, (std::array<float, 3>{0, 0, 0}));
}

TEST(Approx, PairsWithinEpsilonNeverNaNOrInfinityOrANegativeEpsilon) {
    const brisel::Sphere a{{1, 2, 3}, 1};
    // An epsilon of zero still accepts identical finite values; a negative or NaN epsilon rejects
    // them.
    EXPECT_TRUE(brisel::abs_diff_eq(a, a, 0.0f));
    EXPECT_FALSE(brisel::abs_diff_eq(a, a, -1.0f));
    EXPECT_FALSE(brisel::abs_diff_eq(a, a, nan));
    const brisel::Sphere n{{nan, 0, 0}, 1};
    EXPECT_FALSE(brisel::abs_diff_eq(n, n, 1.0f));
    const brisel::Sphere i{{inf, 0, 0}, 1};
    // An infinite field fails even under an infinite epsilon, since inf − inf is NaN.
    EXPECT_FALSE(brisel::abs_diff_eq(i, i, inf));
    // Derived fields are not compared.
    auto c = brisel::Capsule::from_points({0, 0, 0}, {1, 0, 0}, 1);
    auto d = c;
    d.rdv = 7;
    d.z_aligned = true;
    EXPECT_TRUE(brisel::abs_diff_eq(c, d, 0.0f));
    // Lists of other lengths differ whatever the tolerance.
    const auto p = brisel::ConvexPolytope::make({{{1, 0, 0}, 1}}, {{0, 0, 0}});
    auto q = p;
    q.vertices.push_back({0, 0, 0});
    // Lists of different lengths are rejected before any element is compared.
    EXPECT_FALSE(brisel::abs_diff_eq(p, q, inf));
}

}  // namespace

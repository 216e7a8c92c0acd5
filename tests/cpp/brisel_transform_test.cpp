// Rotations and affine maps of the records that move in place: hand-worked cases and random rigid
// motions checked against a double-precision rotation matrix.
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using brisel::Quat;
using brisel::Vec3;

// Axes that are exactly the coordinate axes, so a box built from them starts with axis_aligned
// set, as the quarter-turn test asserts before rotating.
const std::array<Vec3, 3> identity_axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Exactly equal, 0 and -0 alike.
void expect_eq(Vec3 got, Vec3 want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

// The tolerance is absolute and per component, not relative. That is why translated points up to
// tens of units from the origin are held to 1e-4 while unit axes and normals are held to 1e-5 or
// 1e-6.
void expect_near(Vec3 got, Vec3 want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// The quaternion (0, 0, sin 45°, cos 45°) turns x onto y, so centre (1, 0, 0) lands at (0, 1, 0)
// and axes[1] at (-1, 0, 0). The 1e-6 tolerance absorbs the rounding of sqrt(0.5f), and the test
// expects the aligned flag to come out cleared.
TEST(CuboidRotation, QuarterTurnAboutZ) {
    auto box = brisel::Cuboid::from_axes({1, 0, 0}, identity_axes, {1, 2, 3});
    ASSERT_TRUE(box.axis_aligned);
    const float s = std::sqrt(0.5f);
    brisel::rotate_quat(box, Quat{0, 0, s, s});
    expect_near(box.center, {0, 1, 0}, 1e-6f);
    expect_near(box.axes[0], {0, 1, 0}, 1e-6f);
    expect_near(box.axes[1], {-1, 0, 0}, 1e-6f);
    expect_near(box.axes[2], {0, 0, 1}, 1e-6f);
    EXPECT_EQ(box.half_extents, (std::array<float, 3>{1, 2, 3}));
    EXPECT_FALSE(box.axis_aligned);
}

// Rotating by a quaternion scales by its squared length, so (0, 0, 0, 2) multiplies by 4: centre
// (1, -2, 3) becomes (4, -8, 12). Powers of two are exact, so expect_eq holds, and the axes stay
// on the coordinate axes with the flag still set.
TEST(CuboidRotation, NonUnitQuaternionScalesBySquaredLength) {
    auto box = brisel::Cuboid::from_axes({1, -2, 3}, identity_axes, {1, 1, 1});
    brisel::rotate_quat(box, Quat{0, 0, 0, 2});
    expect_eq(box.center, {4, -8, 12});
    expect_eq(box.axes[0], {4, 0, 0});
    expect_eq(box.axes[1], {0, 4, 0});
    expect_eq(box.axes[2], {0, 0, 4});
    EXPECT_TRUE(box.axis_aligned);
}

// Non-aligned axes and a centre as large as 3e5 must survive the unit quaternion bit for bit, not
// merely within a tolerance.
TEST(CuboidRotation, IdentityKeepsEveryValue) {
    const std::array<Vec3, 3> axes{{{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}}};
    const auto before = brisel::Cuboid::from_axes({0.1f, -7, 3e5f}, axes, {0.5f, 2, 9});
    auto box = before;
    brisel::rotate_quat(box, Quat{0, 0, 0, 1});
    expect_eq(box.center, before.center);
    for (int i = 0; i < 3; ++i) expect_eq(box.axes[i], before.axes[i]);
    EXPECT_EQ(box.axis_aligned, before.axis_aligned);
}

TEST(CuboidRotation, HalfTurnsKeepTheFlagWhereTheRuleSaysSo) {
    // A half turn about x maps the coordinate axes onto themselves (up to sign): still aligned
    // when every off-diagonal component comes out exactly 0.
    auto box = brisel::Cuboid::from_axes({0, 0, 0}, identity_axes, {1, 1, 1});
    // (1, 0, 0, 0) is the half turn about x: y goes to -y and z to -z.
    brisel::rotate_quat(box, Quat{1, 0, 0, 0});
    expect_eq(box.axes[0], {1, 0, 0});
    expect_eq(box.axes[1], {0, -1, 0});
    expect_eq(box.axes[2], {0, 0, -1});
    EXPECT_TRUE(box.axis_aligned);
}

// ---- random rigid motions against double precision -----------------------------------------------

struct Rigid {
    double q[4];     // unit quaternion x, y, z, w
    double m[3][3];  // m[row][col]
    double t[3];
};

// Normalising four independent Gaussian draws gives a uniformly random unit quaternion. m is that
// quaternion's rotation matrix, computed in double. The translation components are Gaussian,
// scaled by 10.
Rigid random_rigid(std::mt19937 &rng) {
    std::normal_distribution<double> g;
    Rigid r{};
    double n = 0;
    for (double &c : r.q) {
        c = g(rng);
        n += c * c;
    }
    n = std::sqrt(n);
    for (double &c : r.q) c /= n;
    const double x = r.q[0], y = r.q[1], z = r.q[2], w = r.q[3];
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j];
    for (double &c : r.t) c = 10 * g(rng);
    return r;
}

// Multiplies in double and rounds to float once. With translate false it maps directions such as
// axes and normals, and also serves for rotate_quat, which adds no translation.
Vec3 apply(const Rigid &r, Vec3 v, bool translate) {
    double o[3];
    for (int i = 0; i < 3; ++i) o[i] = r.m[i][0] * v.x + r.m[i][1] * v.y + r.m[i][2] * v.z + (translate ? r.t[i] : 0);
    return {float(o[0]), float(o[1]), float(o[2])};
}

// Rounding to float leaves the quaternion slightly off unit length; the test tolerances absorb the
// resulting scale.
Quat quat_of(const Rigid &r) { return {float(r.q[0]), float(r.q[1]), float(r.q[2]), float(r.q[3])}; }

// Each braced triple is one column of r.m: the first holds m[0][0], m[1][0] and m[2][0].
brisel::Mat3 mat_of(const Rigid &r) {
    return {{float(r.m[0][0]), float(r.m[1][0]), float(r.m[2][0])},
            {float(r.m[0][1]), float(r.m[1][1]), float(r.m[2][1])},
            {float(r.m[0][2]), float(r.m[1][2]), float(r.m[2][2])}};
}

// The box [-1, 1] x [-2, 2] x [-0.5, 0.5] + c as planes and corners.
brisel::ConvexPolytope box_polytope(Vec3 c) {
    // Each plane reads normal·v <= offset. The face x = c.x + 1 gives offset c.x + 1, and its
    // opposite gives -c.x + 1.
    std::vector<brisel::HalfSpace> planes{{{1, 0, 0}, c.x + 1},   {{-1, 0, 0}, -c.x + 1},  {{0, 1, 0}, c.y + 2},
                                          {{0, -1, 0}, -c.y + 2}, {{0, 0, 1}, c.z + 0.5f}, {{0, 0, -1}, -c.z + 0.5f}};
    std::vector<Vec3> corners;
    // x varies slowest and z fastest, so vertices[0] is c + (-1, -2, -0.5), which the translation
    // test relies on.
    for (float x : {-1.0f, 1.0f})
        for (float y : {-2.0f, 2.0f})
            for (float z : {-0.5f, 0.5f}) corners.push_back(c + Vec3{x, y, z});
    return brisel::ConvexPolytope::make(planes, corners);
}

// A negative tol demands that v lie inside every plane by at least |tol|, measured along normals
// of the given length.
void expect_inside(const brisel::ConvexPolytope &p, Vec3 v, float tol) {
    for (const auto &h : p.planes) EXPECT_LE(linal::dot(h.normal, v), h.offset + tol);
}

TEST(PolytopeTransform, RigidMotionsKeepPlanesVerticesAndBoxTogether) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 200; ++trial) {
        const Rigid r = random_rigid(rng);
        const auto before = box_polytope({1, 2, 3});
        auto p = before;
        brisel::transform(p, mat_of(r), {float(r.t[0]), float(r.t[1]), float(r.t[2])});
        ASSERT_EQ(p.vertices.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            expect_near(p.vertices[i], apply(r, before.vertices[i], true), 1e-4f);
            expect_inside(p, p.vertices[i], 1e-4f);
        }
        // The centre point is inside by a margin and every plane still passes through its corners.
        expect_inside(p, apply(r, {1, 2, 3}, true), -0.49f);
        expect_near(p.obb.center, apply(r, before.obb.center, true), 1e-4f);
        for (int k = 0; k < 3; ++k) expect_near(p.obb.axes[k], apply(r, before.obb.axes[k], false), 1e-5f);
        EXPECT_EQ(p.obb.half_extents, before.obb.half_extents);
        // The flag is expected to be recomputed from the moved axes rather than carried over.
        EXPECT_EQ(p.obb.axis_aligned, brisel::axes_aligned(p.obb.axes));

        auto q = before;
        brisel::rotate_quat(q, quat_of(r));
        for (std::size_t i = 0; i < 8; ++i) expect_near(q.vertices[i], apply(r, before.vertices[i], false), 1e-4f);
        for (std::size_t i = 0; i < q.planes.size(); ++i) {
            expect_near(q.planes[i].normal, apply(r, before.planes[i].normal, false), 1e-5f);
            // A rotation about the origin keeps a plane's distance from the origin, so the offsets
            // must come back exactly.
            EXPECT_EQ(q.planes[i].offset, before.planes[i].offset);
        }
        expect_near(q.obb.center, apply(r, before.obb.center, false), 1e-4f);
    }
}

TEST(PolytopeTransform, TranslationAddsAlongEachNormal) {
    auto p = box_polytope({0, 0, 0});
    p.planes.push_back({{0, 0, 3}, 1});  // not unit: the offset moves by t.n
    brisel::transform(p, brisel::Mat3::identity(), {0, 0, 5});
    // Offsets move by t·n with t = (0, 0, 5): the four x and y faces keep 1, 1, 2, 2. The z faces
    // give 0.5 + 5 = 5.5 and 0.5 - 5 = -4.5, and the added normal (0, 0, 3) gives 1 + 15 = 16.
    const float want[] = {1, 1, 2, 2, 5.5f, -4.5f, 16};
    for (std::size_t i = 0; i < p.planes.size(); ++i) EXPECT_EQ(p.planes[i].offset, want[i]) << i;
    expect_eq(p.vertices[0], {-1, -2, 4.5f});
    expect_eq(p.obb.center, {0, 0, 5});
    EXPECT_TRUE(p.obb.axis_aligned);
}

TEST(PolytopeTransform, ScalingMovesVerticesButKeepsOffsetsAndExtents) {
    const auto before = box_polytope({0, 0, 0});
    auto p = before;
    // Under a uniform scale of 2, the test pins vertices, normals and obb axes as doubling exactly
    // while offsets and half extents keep their values.
    brisel::transform(p, brisel::Mat3::from_diagonal({2, 2, 2}), {0, 0, 0});
    for (std::size_t i = 0; i < 8; ++i) expect_eq(p.vertices[i], before.vertices[i] * 2.0f);
    for (std::size_t i = 0; i < 6; ++i) {
        expect_eq(p.planes[i].normal, before.planes[i].normal * 2.0f);
        EXPECT_EQ(p.planes[i].offset, before.planes[i].offset);
    }
    EXPECT_EQ(p.obb.half_extents, before.obb.half_extents);
    expect_eq(p.obb.axes[0], {2, 0, 0});
}

TEST(PolytopeTransform, IdentitiesKeepEveryValue) {
    const auto before = box_polytope({0.25f, -3, 7});
    auto a = before;
    // Both identities, the affine one and the unit quaternion, must leave every field
    // bit-identical.
    brisel::transform(a, brisel::Affine3::identity());
    auto b = before;
    brisel::rotate_quat(b, Quat{0, 0, 0, 1});
    for (const auto *p : {&a, &b}) {
        for (std::size_t i = 0; i < 8; ++i) expect_eq(p->vertices[i], before.vertices[i]);
        for (std::size_t i = 0; i < 6; ++i) {
            expect_eq(p->planes[i].normal, before.planes[i].normal);
            EXPECT_EQ(p->planes[i].offset, before.planes[i].offset);
        }
        expect_eq(p->obb.center, before.obb.center);
        EXPECT_TRUE(p->obb.axis_aligned);
    }
}

TEST(PolygonRotation, FrameAndWorldVerticesTurnPlaneDataStays) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 100; ++trial) {
        const Rigid r = random_rigid(rng);
        const auto before = brisel::ConvexPolygon::make({1, 2, 3}, {0, 0, 1}, {{1, 1}, {-1, 1}, {-1, -1}, {2, -1}});
        auto p = before;
        brisel::rotate_quat(p, quat_of(r));
        expect_near(p.center, apply(r, before.center, false), 1e-5f);
        expect_near(p.normal, apply(r, before.normal, false), 1e-6f);
        expect_near(p.u_axis, apply(r, before.u_axis, false), 1e-6f);
        expect_near(p.v_axis, apply(r, before.v_axis, false), 1e-6f);
        for (std::size_t i = 0; i < 4; ++i) {
            expect_near(p.vertices_3d[i], apply(r, before.vertices_3d[i], false), 1e-5f);
            // The world vertex still sits where the rotated frame puts it.
            expect_near(p.vertices_3d[i], p.center + p.u_axis * p.vertices_2d[i][0] + p.v_axis * p.vertices_2d[i][1],
                        1e-5f);
            // Plane-frame data (2D vertices, edge normals, edge offsets, bounding radius) is
            // expressed in the polygon's own frame, so a rotation leaves it exactly unchanged
            // while the frame turns.
            EXPECT_EQ(p.vertices_2d[i], before.vertices_2d[i]);
            EXPECT_EQ(p.edge_normals_2d[i], before.edge_normals_2d[i]);
            EXPECT_EQ(p.edge_offsets_2d[i], before.edge_offsets_2d[i]);
        }
        EXPECT_EQ(p.bounding_radius, before.bounding_radius);
    }
}

TEST(PolygonRotation, IdentityAndScaling) {
    const auto before = brisel::ConvexPolygon::make({1, 2, 3}, {0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}});
    auto p = before;
    brisel::rotate_quat(p, Quat{0, 0, 0, 1});
    expect_eq(p.center, before.center);
    expect_eq(p.u_axis, before.u_axis);
    for (std::size_t i = 0; i < 3; ++i) expect_eq(p.vertices_3d[i], before.vertices_3d[i]);
    // After the identity, (0, 0, 0, 2) scales by 4: centre (1, 2, 3) becomes (4, 8, 12), the unit
    // normal becomes (0, 0, 4), and world vertex 1 is multiplied by 4.
    brisel::rotate_quat(p, Quat{0, 0, 0, 2});
    expect_eq(p.center, {4, 8, 12});
    expect_eq(p.normal, {0, 0, 4});
    expect_eq(p.vertices_3d[1], before.vertices_3d[1] * 4.0f);
}

}  // namespace

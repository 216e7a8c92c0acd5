#include "linal_test_util.hpp"

#include <linal/euler.hpp>
#include <linal/mat4.hpp>

#include <numbers>
#include <string>

namespace {

using namespace linal;
using linal_test::near;

constexpr double pi = std::numbers::pi;

DQuat axis_rotation(char axis, double t) {
    return axis == 'X'   ? DQuat::from_rotation_x(t)
           : axis == 'Y' ? DQuat::from_rotation_y(t)
                         : DQuat::from_rotation_z(t);
}

// The composition each order names: intrinsic N1N2N3 is R(N1,a) R(N2,b) R(N3,c); extrinsic
// N1N2N3Ex is R(N3,c) R(N2,b) R(N1,a).
DQuat composed(EulerRot order, double a, double b, double c) {
    const std::string n = name(order);
    const DQuat r1 = axis_rotation(n[0], a), r2 = axis_rotation(n[1], b), r3 = axis_rotation(n[2], c);
    return n.size() == 5 ? r3 * r2 * r1 : r1 * r2 * r3;
}

class EveryOrder : public ::testing::TestWithParam<int> {
protected:
    EulerRot order() const { return static_cast<EulerRot>(GetParam()); }
};

TEST_P(EveryOrder, QuaternionIsTheNamedComposition) {
    for (auto [a, b, c] : {std::tuple{0.3, 0.5, 0.7}, {-1.2, 2.0, 0.1}, {3.0, -0.4, -2.9}}) {
        const DQuat q = quat_from_euler(order(), a, b, c);
        EXPECT_NEAR(std::fabs(dot(q, composed(order(), a, b, c))), 1.0, 1e-14) << name(order());
        // Not only the same rotation: the same sign as the product of half-angle quaternions.
        EXPECT_TRUE(near(q, composed(order(), a, b, c), 1e-14)) << name(order());
    }
}

TEST_P(EveryOrder, MatrixIsTheQuaternionsMatrix) {
    for (auto [a, b, c] : {std::tuple{0.3, 0.5, 0.7}, {-1.2, 2.0, 0.1}, {3.0, -0.4, -2.9}}) {
        EXPECT_TRUE(near(mat3_from_euler(order(), a, b, c), DMat3::from_quat(quat_from_euler(order(), a, b, c)), 1e-14))
            << name(order());
        EXPECT_TRUE(
            near(DMat4::from_euler(order(), a, b, c), DMat4::from_mat3(mat3_from_euler(order(), a, b, c)), 0.0));
    }
}

// Orders whose repeated middle axis comes with the negate flag return the equivalent triple
// (a - pi, -b, c - pi); every other order returns the angles it was given.
TEST_P(EveryOrder, DecompositionRecoversTheAngles) {
    const EulerParams &p = params(order());
    const DMat3 m = mat3_from_euler(order(), 0.3, 0.5, 0.7);
    const EulerAngles<double> e = euler_from_mat3(order(), m);
    if (p.repeated && p.negate) {
        EXPECT_NEAR(e.a, 0.3 - pi, 1e-13) << name(order());
        EXPECT_NEAR(e.b, -0.5, 1e-13);
        EXPECT_NEAR(e.c, 0.7 - pi, 1e-13);
    } else {
        EXPECT_NEAR(e.a, 0.3, 1e-13) << name(order());
        EXPECT_NEAR(e.b, 0.5, 1e-13);
        EXPECT_NEAR(e.c, 0.7, 1e-13);
    }
    // Whatever the triple, it recomposes to the same rotation.
    EXPECT_TRUE(near(mat3_from_euler(order(), e.a, e.b, e.c), m, 1e-13));
    const EulerAngles<double> eq = to_euler(quat_from_euler(order(), 0.3, 0.5, 0.7), order());
    EXPECT_TRUE(near(mat3_from_euler(order(), eq.a, eq.b, eq.c), m, 1e-13));
}

// At gimbal lock the rotation about the first and last axes folds into one outer angle.
TEST_P(EveryOrder, GimbalLockRecomposes) {
    const EulerParams &p = params(order());
    const double mid = p.repeated ? 0.0 : pi / 2;
    const DMat3 m = mat3_from_euler(order(), 0.4, mid, 0.25);
    const EulerAngles<double> e = euler_from_mat3(order(), m);
    const double locked = p.swap ? e.a : e.c;
    EXPECT_EQ(locked, 0.0) << name(order());
    EXPECT_TRUE(near(mat3_from_euler(order(), e.a, e.b, e.c), m, 1e-12)) << name(order());
}

INSTANTIATE_TEST_SUITE_P(Euler, EveryOrder, ::testing::Range(0, euler_rot_count),
                         [](const auto &info) { return std::string(name(static_cast<EulerRot>(info.param))); });

TEST(Euler, ParameterTable) {
    // Spot checks of the derived table against the orders' definitions.
    EXPECT_EQ(params(EulerRot::ZYX).i, 2);
    EXPECT_EQ(params(EulerRot::ZYX).k, 0);
    EXPECT_FALSE(params(EulerRot::ZYX).negate);
    EXPECT_TRUE(params(EulerRot::XYZ).negate);
    EXPECT_TRUE(params(EulerRot::ZYXEx).swap);
    EXPECT_EQ(params(EulerRot::ZYXEx).i, 0);
    EXPECT_EQ(params(EulerRot::XZXEx).k, 1);
    EXPECT_FALSE(params(EulerRot::XZXEx).negate);
    EXPECT_TRUE(params(EulerRot::YZY).repeated);
    EXPECT_TRUE(params(EulerRot::YZY).negate);
    EXPECT_STREQ(name(EulerRot::YXZEx), "YXZEx");
}

TEST(Euler, XyzGimbalBranchOnQuarterTurnAboutY) {
    const DMat3 m = DMat3::from_rotation_y(pi / 2);
    const EulerAngles<double> e = euler_from_mat3(EulerRot::XYZ, m);
    EXPECT_EQ(linal_test::bits(e.c), linal_test::bits(-0.0));
    EXPECT_EQ(e.b, pi / 2);
    const DMat3 folded = DMat3::from_rotation_x(0.3) * DMat3::from_rotation_y(pi / 2) * DMat3::from_rotation_z(0.2);
    const EulerAngles<double> f = euler_from_mat3(EulerRot::XYZ, folded);
    EXPECT_NEAR(f.a, 0.5, 1e-12);
    EXPECT_EQ(linal_test::bits(f.c), linal_test::bits(-0.0));
}

TEST(Euler, NonRotationDecomposesWithoutFault) {
    const EulerAngles<double> e = euler_from_mat3(EulerRot::XYZ, DMat3::zero());
    EXPECT_EQ(e.a, 0.0);
    EXPECT_EQ(e.b, 0.0);
    EXPECT_EQ(e.c, 0.0);
}

}  // namespace

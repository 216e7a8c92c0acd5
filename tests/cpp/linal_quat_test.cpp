/*
 * Checks the double and float quaternion operations against closed forms, a long-double reference
 * and rotation matrices, including what they return for zero, non-unit and NaN input. Quaternions
 * are built as {x, y, z, w}, so {0, 0, 0, 1} is the identity. The randomised tests draw from the
 * shared seeded generator in linal_test_util.hpp, so their inputs depend on how many numbers
 * earlier tests in the same binary drew. Values that depend on rounding are compared with near;
 * same_bits is used where signed zeros or exact results are part of the expected behaviour.
 */
#include "linal_test_util.hpp"

#include <linal/mat3.hpp>
#include <linal/quat.hpp>

#include <numbers>

namespace {

using namespace linal;
using linal_test::all_nan;
using linal_test::near;
using linal_test::same_bits;

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Hamilton product in long double from the definition (i^2 = j^2 = k^2 = ijk = -1).
DQuat hamilton_reference(const DQuat &p, const DQuat &q) {
    using L = long double;
    // Every component is widened to long double before the sixteen products, and each sum is
    // converted to double once, so the reference is more precise than the double product under
    // test. The result is returned in x, y, z, w order to match the DQuat constructor.
    const L a1 = p.w, b1 = p.x, c1 = p.y, d1 = p.z, a2 = q.w, b2 = q.x, c2 = q.y, d2 = q.z;
    return {double(a1 * b2 + b1 * a2 + c1 * d2 - d1 * c2), double(a1 * c2 - b1 * d2 + c1 * a2 + d1 * b2),
            double(a1 * d2 + b1 * c2 - c1 * b2 + d1 * a2), double(a1 * a2 - b1 * b2 - c1 * c2 - d1 * d2)};
}

TEST(Quat, UnitProductsFollowTheHamiltonRules) {
    // These are basis quaternions in {x, y, z, w} order. Their products involve only 0, 1 and -1,
    // so they are exact and EXPECT_EQ can be used without a tolerance.
    const DQuat i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(k * i, j);
    EXPECT_EQ(j * i, -k);
    EXPECT_EQ(i * i, -one);
    // The product is evaluated as (i*j)*k = k*k, which must give -1.
    EXPECT_EQ(i * j * k, -one);
}

TEST(Quat, ProductMatchesLongDoubleReference) {
    for (int n = 0; n < 200; ++n) {
        const DQuat p{linal_test::uniform(-3, 3), linal_test::uniform(-3, 3), linal_test::uniform(-3, 3),
                      linal_test::uniform(-3, 3)};
        const DQuat q{linal_test::uniform(-3, 3), linal_test::uniform(-3, 3), linal_test::uniform(-3, 3),
                      linal_test::uniform(-3, 3)};
        // Components lie in [-3, 3], so each sum of four products stays below 36, and 1e-13 leaves
        // room for several ulps at that size.
        EXPECT_TRUE(near(p * q, hamilton_reference(p, q), 1e-13));
    }
}

TEST(Quat, VectorRotationAgreesWithRotationMatrixAndSandwich) {
    for (int n = 0; n < 200; ++n) {
        const DQuat q = linal_test::random_unit_quat();
        const DVec3 v = linal_test::random_vec3();
        const DVec3 r = q * v;
        // The rotated vector must equal the matrix built from q applied to v, and also the vector
        // part of the sandwich q (v, 0) q*.
        EXPECT_TRUE(near(r, DMat3::from_quat(q) * v, 1e-12));
        const DQuat s = q * DQuat{v.x, v.y, v.z, 0} * conjugate(q);
        EXPECT_TRUE(near(r, DVec3{s.x, s.y, s.z}, 1e-12));
    }
}

TEST(Quat, NonUnitQuaternionAlsoScalesBySquaredNorm) {
    const DQuat q = DQuat::from_rotation_z(0.7) * 3.0;
    const DVec3 v{1, 2, 3};
    // Scaling q by 3 scales the rotated vector by 3 squared, which is 9. Callers who want a pure
    // rotation must pass unit quaternions.
    EXPECT_TRUE(near(q * v, (DQuat::from_rotation_z(0.7) * v) * 9.0, 1e-12));
    // A zero quaternion maps any vector to the zero vector, with positive zeros bit for bit.
    EXPECT_TRUE(same_bits(DQuat{0, 0, 0, 0} * v, DVec3{0, 0, 0}));
}

TEST(Quat, SinglePrecisionRotationAgreesWithDouble) {
    for (int n = 0; n < 100; ++n) {
        const DQuat qd = linal_test::random_unit_quat();
        const DVec3 vd = linal_test::random_vec3();
        const Quat q{float(qd.x), float(qd.y), float(qd.z), float(qd.w)};
        const Vec3 v{float(vd.x), float(vd.y), float(vd.z)};
        const Vec3 r = q * v;
        // The reference widens the same float inputs to double. The 1e-5 tolerance therefore
        // covers only the float rounding inside q * v.
        const DVec3 want = DQuat{q.x, q.y, q.z, q.w} * DVec3{v.x, v.y, v.z};
        EXPECT_TRUE(near(DVec3{r.x, r.y, r.z}, want, 1e-5));
    }
}

TEST(Quat, InverseIsTheConjugateWithoutNormSquaredDivision) {
    // The squared norm here is 4, yet w stays 2; only x, y and z are negated, which turns +0.0
    // into -0.0. This matches conjugate bit for bit, and that is an inverse only for unit
    // quaternions.
    EXPECT_TRUE(same_bits(inverse(DQuat{0, 0, 0, 2}), DQuat{-0.0, -0.0, -0.0, 2}));
    EXPECT_TRUE(same_bits(conjugate(DQuat{0, 0, 0, 2}), DQuat{-0.0, -0.0, -0.0, 2}));
}

// A zero quaternion has no direction, so normalize gives NaN in every component instead of a
// fallback.
TEST(Quat, NormalizeOfZeroIsNaN) { EXPECT_TRUE(all_nan(normalize(DQuat{0, 0, 0, 0}))); }

TEST(Quat, AxisAngleConstructors) {
    // A zero scaled axis gives exactly the identity bits.
    EXPECT_TRUE(same_bits(DQuat::from_scaled_axis({0, 0, 0}), DQuat::identity()));
    // The axis (0, 0, 2) is used without normalising, so z comes out exactly 2.0. w is checked bit
    // for bit rather than against 0.
    const DQuat q = DQuat::from_axis_angle({0, 0, 2}, pi);
    EXPECT_EQ(q.z, 2.0);
    EXPECT_EQ(q.w, 6.123233995736766e-17);
    // from_scaled_axis takes the angle from the vector's length, pi / 2 here.
    EXPECT_TRUE(near(DQuat::from_scaled_axis({0, 0, pi / 2}), DQuat::from_rotation_z(pi / 2), 1e-16));
    EXPECT_TRUE(same_bits(DQuat::from_rotation_x(0.4), DQuat::from_axis_angle({1, 0, 0}, 0.4)));
}

TEST(Quat, ToAxisAngle) {
    // The identity has no axis, so (1, 0, 0) is returned with angle 0.
    auto aa = to_axis_angle(DQuat::identity());
    EXPECT_TRUE(same_bits(aa.axis, DVec3{1, 0, 0}));
    EXPECT_EQ(aa.angle, 0.0);
    // w = -1 is the same rotation as the identity and also gives angle 0.
    aa = to_axis_angle(DQuat{0, 0, 0, -1});
    EXPECT_TRUE(same_bits(aa.axis, DVec3{1, 0, 0}));
    EXPECT_EQ(aa.angle, 0.0);
    // A negative w is not flipped to the shorter turn, so 2 * atan2(0.6, -0.8) lies above pi.
    aa = to_axis_angle(DQuat{0, 0, 0.6, -0.8});
    EXPECT_TRUE(same_bits(aa.axis, DVec3{0, 0, 1}));
    EXPECT_EQ(aa.angle, 2 * std::atan2(0.6, -0.8));
    EXPECT_GT(aa.angle, pi);
    // With a NaN in x, the axis falls back to (1, 0, 0), and to_scaled_axis gives the zero vector
    // rather than NaN.
    aa = to_axis_angle(DQuat{nan, 0, 0, 1});
    EXPECT_TRUE(same_bits(aa.axis, DVec3{1, 0, 0}));
    EXPECT_TRUE(same_bits(to_scaled_axis(DQuat{nan, 0, 0, 1}), DVec3{0, 0, 0}));
    const DQuat r = DQuat::from_axis_angle(normalize(DVec3{1, 2, 3}), 1.25);
    EXPECT_TRUE(near(to_scaled_axis(r), normalize(DVec3{1, 2, 3}) * 1.25, 1e-14));
}

TEST(Quat, NormalisedAndNearIdentityTests) {
    // The unit-length tolerance lies between w = 1.00009, which is accepted, and w = 1.0001, which
    // is rejected.
    EXPECT_FALSE(is_normalized(DQuat{0, 0, 0, 1.0001}));
    EXPECT_TRUE(is_normalized(DQuat{0, 0, 0, 1.00009}));
    // The near-identity cutoff lies between turns of 1e-7 and 1e-6 radians about x.
    EXPECT_TRUE(is_near_identity(DQuat::from_rotation_x(1e-7)));
    EXPECT_FALSE(is_near_identity(DQuat::from_rotation_x(1e-6)));
    // w = -1 is also the identity rotation, so the sign of w does not matter.
    EXPECT_TRUE(is_near_identity(DQuat{0, 0, 0, -1}));
}

// The minimum with 1 lets NaN through: a NaN quaternion is not near the identity and its angle to
// anything is NaN, rather than reading as no rotation.
TEST(Quat, NaNIsNotNearIdentityAndHasNaNAngle) {
    EXPECT_FALSE(is_near_identity(DQuat{0, 0, 0, nan}));
    EXPECT_TRUE(std::isnan(angle_between(DQuat{nan, 0, 0, 1}, DQuat::identity())));
    EXPECT_TRUE(all_nan(rotate_towards(DQuat{nan, 0, 0, 1}, DQuat::identity(), 0.1)));
    // |w| above 1 is limited to 1, as the plain reading of min(|w|, 1) says.
    EXPECT_TRUE(is_near_identity(DQuat{0, 0, 0, 2}));
    EXPECT_EQ(angle_between(DQuat::identity(), DQuat{0, 0, 0, -1.5}), 0.0);
}

TEST(Quat, AngleBetweenUnitRotations) {
    const DQuat a = DQuat::from_rotation_y(0.3), b = DQuat::from_rotation_y(1.2);
    // The angle between turns of 0.3 and 1.2 about y is their difference, 0.9.
    EXPECT_NEAR(angle_between(a, b), 0.9, 1e-14);
    // Negating b describes the same rotation, so the angle ignores the sign of the dot product.
    EXPECT_NEAR(angle_between(a, -b), 0.9, 1e-14);
}

TEST(Quat, AbsDiffEq) {
    const DQuat q{1, 2, 3, 4};
    // A tolerance of 0 still accepts identical values, but one ulp of difference in w fails.
    EXPECT_TRUE(abs_diff_eq(q, q, 0.0));
    EXPECT_FALSE(abs_diff_eq(q, DQuat{1, 2, 3, std::nextafter(4.0, 5.0)}, 0.0));
    // NaN compares false under any tolerance, so a NaN quaternion never equals itself.
    EXPECT_FALSE(abs_diff_eq(DQuat{nan, 0, 0, 1}, DQuat{nan, 0, 0, 1}, 1.0));
}

TEST(Quat, RotationArcs) {
    EXPECT_TRUE(same_bits(DQuat::from_rotation_arc({1, 0, 0}, {1, 0, 0}), DQuat::identity()));
    // Opposite directions give a half-turn about y, with the signed zeros and w pinned bit for
    // bit.
    EXPECT_TRUE(
        same_bits(DQuat::from_rotation_arc({1, 0, 0}, {-1, 0, 0}), DQuat{-0.0, 1.0, -0.0, 6.123233995736766e-17}));
    // The colinear variant treats to and -to as the same line, so opposite directions need no
    // turn.
    EXPECT_TRUE(same_bits(DQuat::from_rotation_arc_colinear({1, 0, 0}, {-1, 0, 0}), DQuat::identity()));
    // In the plane, opposite directions give a half-turn about z with w exactly 0.
    EXPECT_TRUE(same_bits(DQuat::from_rotation_arc_2d({1, 0}, {-1, 0}), DQuat{0, 0, 1, 0}));
    EXPECT_TRUE(same_bits(DQuat::from_rotation_arc_2d({1, 0}, {1, 0}), DQuat::identity()));
    for (int n = 0; n < 100; ++n) {
        const DVec3 from = normalize(linal_test::random_vec3()), to = normalize(linal_test::random_vec3());
        const DQuat q = DQuat::from_rotation_arc(from, to);
        EXPECT_TRUE(near(q * from, to, 1e-12));
        // The shortest arc turns about from x to by the angle between them.
        EXPECT_NEAR(angle_between(q, DQuat::identity()), angle_between(from, to), 1e-12);
        const DQuat c = DQuat::from_rotation_arc_colinear(from, to);
        // The colinear arc lands on -to whenever the directions are more than 90 degrees apart,
        // which is when their dot product is negative.
        const DVec3 target = dot(from, to) < 0 ? -to : to;
        EXPECT_TRUE(near(c * from, target, 1e-12));
    }
    const DQuat q2 = DQuat::from_rotation_arc_2d({1, 0}, {0, 1});
    // A quarter turn from x to y in the plane equals from_rotation_z(pi / 2).
    EXPECT_TRUE(near(q2, DQuat::from_rotation_z(pi / 2), 1e-15));
}

// The four branches of the matrix-to-quaternion algorithm, each reached by a rotation whose
// largest component selects it, and a random sweep.
TEST(Quat, FromRotationMatrixInvertsToMatrix) {
    // The turns of 3.0 radians make the trace negative, so the largest diagonal entry of x, y or z
    // picks the branch. The turn of 0.5 about z keeps the trace positive.
    const DQuat cases[] = {DQuat::from_rotation_x(3.0), DQuat::from_rotation_y(3.0), DQuat::from_rotation_z(3.0),
                           DQuat::from_rotation_z(0.5), DQuat::from_axis_angle(normalize(DVec3{1, 1, 1}), 2.5)};
    for (const DQuat &q : cases) {
        const DQuat r = quat_from_mat3(DMat3::from_quat(q));
        // q and -q give the same matrix, so the recovered quaternion is checked only up to sign,
        // through |dot| = 1.
        EXPECT_NEAR(std::fabs(dot(r, q)), 1.0, 1e-14);
    }
    for (int n = 0; n < 200; ++n) {
        const DQuat q = linal_test::random_unit_quat();
        const DQuat r = quat_from_mat3(DMat3::from_quat(q));
        EXPECT_NEAR(std::fabs(dot(r, q)), 1.0, 1e-13);
    }
}

TEST(Quat, SlerpAndLerp) {
    const DQuat a = DQuat::from_rotation_z(0.2), b = DQuat::from_rotation_z(1.4);
    // Halfway between turns of 0.2 and 1.4 about z is 0.8. At s = 2 the result extrapolates to 0.2
    // + 2 * 1.2 = 2.6.
    EXPECT_TRUE(near(slerp(a, b, 0.5), DQuat::from_rotation_z(0.8), 1e-15));
    EXPECT_TRUE(near(slerp(a, b, 2.0), DQuat::from_rotation_z(2.6), 1e-14));  // extrapolates
    // q to -q: the dot flips to +1 and the lerp branch returns q.
    for (double s : {0.0, 0.3, 1.0}) {
        EXPECT_TRUE(near(slerp(a, -a, s), a, 1e-15));
    }
    // lerp brings -b back to a's side and normalises, so the midpoint has unit length and equals
    // the turn by 0.8.
    const DQuat l = lerp(a, -b, 0.5);
    EXPECT_NEAR(length(l), 1.0, 1e-15);
    EXPECT_TRUE(near(l, DQuat::from_rotation_z(0.8), 1e-15));
}

TEST(Quat, RotateTowards) {
    const DQuat a = DQuat::from_rotation_x(0.1);
    // b lies a further 5e-5 radians about x from a, well inside a step of 1.0.
    const DQuat b = DQuat{a.x, a.y, a.z, a.w} * DQuat::from_rotation_x(5e-5);
    // When the remaining angle fits in the step, b itself comes back bit for bit.
    EXPECT_TRUE(same_bits(rotate_towards(a, b, 1.0), b));
    const DQuat c = DQuat::from_rotation_x(1.1);
    // The step is a rotation angle: a quarter radian from 0.1 towards 1.1 lands at 0.35.
    EXPECT_TRUE(near(rotate_towards(a, c, 0.25), DQuat::from_rotation_x(0.35), 1e-14));
    EXPECT_TRUE(near(rotate_towards(a, c, 10.0), c, 1e-14));
    // A negative step moves away from c, from 0.1 to -0.15.
    EXPECT_TRUE(near(rotate_towards(a, c, -0.25), DQuat::from_rotation_x(-0.15), 1e-14));
}

TEST(Quat, LookRotations) {
    // In the right-handed convention, looking along -z with y up needs no rotation.
    EXPECT_TRUE(DQuat::look_to_rh({0, 0, -1}, {0, 1, 0}) == DQuat::identity());
    // A direction parallel to up defines no frame, so every component is NaN.
    EXPECT_TRUE(all_nan(DQuat::look_to_rh({0, 1, 0}, {0, 1, 0})));
    EXPECT_TRUE(DQuat::look_to_lh({0, 0, 1}, {0, 1, 0}) == DQuat::identity());
    // The view rotation sends the viewing direction to -z (right-handed) or +z (left-handed).
    const DVec3 dir = normalize(DVec3{1, -2, 0.5});
    const DVec3 up{0, 1, 0};
    EXPECT_TRUE(near(DQuat::look_to_rh(dir, up) * dir, DVec3{0, 0, -1}, 1e-14));
    EXPECT_TRUE(near(DQuat::look_to_lh(dir, up) * dir, DVec3{0, 0, 1}, 1e-14));
    const DVec3 eye{1, 2, 3}, center{4, -1, 5};
    // look_at equals look_to with the normalised direction from eye to center.
    EXPECT_TRUE(near(DQuat::look_at_rh(eye, center, up), DQuat::look_to_rh(normalize(center - eye), up), 1e-15));
    EXPECT_TRUE(near(DQuat::look_at_lh(eye, center, up), DQuat::look_to_lh(normalize(center - eye), up), 1e-15));
}

}  // namespace

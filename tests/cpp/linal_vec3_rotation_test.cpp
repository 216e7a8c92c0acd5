/*
 * Tests the vector rotation helpers: the rotation from a reference vector onto a vector, spherical
 * construction, turning and slerping directions, rotations about axes, orthonormal frames and
 * homogeneous coordinates. Each test pins closed-form cases bit for bit or to a tight tolerance.
 * It also covers the zero, NaN and infinite inputs that select an error or fallback branch, and
 * adds random property sweeps drawn from the shared seeded generator.
 */
#include "linal_test_util.hpp"

#include <linal/vec3_rotation.hpp>

#include <numbers>

namespace {

using namespace linal;
using linal_test::all_nan;
using linal_test::near;
using linal_test::same_bits;

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Vec3Rotation, AngleMapsReferenceOntoSelf) {
    // angle(self, reference) returns the rotation that takes the reference direction onto self;
    // here x goes onto y, a quarter turn about z.
    const auto m = angle(DVec3{0, 1, 0}, DVec3{1, 0, 0});
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(near(*m, DMat3{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 1e-15));
    // Parallel inputs of different lengths give exactly the identity, because lengths are ignored.
    EXPECT_TRUE(same_bits(*angle(DVec3{2, 0, 0}, DVec3{1, 0, 0}), DMat3::identity()));
    // Opposite inputs give a half-turn about z, expressed through the quaternion-to-matrix path.
    const auto half = angle(DVec3{-1, 0, 0}, DVec3{1, 0, 0});
    EXPECT_TRUE(same_bits(*half, DMat3::from_quat(DQuat{0, 0, 1, 6.123233995736766e-17})));
    // When both vectors are zero, ZeroSelf is reported, so self is checked before the reference.
    EXPECT_EQ(angle(DVec3{0, 0, 0}, DVec3{1, 0, 0}).error(), AngleError::ZeroSelf);
    EXPECT_EQ(angle(DVec3{1, 0, 0}, DVec3{0, 0, 0}).error(), AngleError::ZeroRef);
    EXPECT_EQ(angle(DVec3{0, 0, 0}, DVec3{0, 0, 0}).error(), AngleError::ZeroSelf);
    for (int n = 0; n < 100; ++n) {
        const DVec3 a = linal_test::random_vec3(), r = linal_test::random_vec3();
        // For random pairs, the matrix maps the normalised reference onto the normalised self.
        EXPECT_TRUE(near(*angle(a, r) * normalize(r), normalize(a), 1e-12));
    }
    // A NaN length passes both tests and gives NaN.
    EXPECT_TRUE(is_nan(*angle(DVec3{nan, 0, 0}, DVec3{1, 0, 0})));
}

TEST(Vec3Rotation, FromSpherical) {
    // The identity frame with radius 2 gives (2, 0, 0).
    EXPECT_TRUE(same_bits(from_spherical(DMat3::identity(), 2.0), DVec3{2, 0, 0}));
    DMat3 m = DMat3::identity();
    m.y_axis.z = inf;  // 0 * inf in the full product
    // All nine products are formed, so 0 * inf in the z sum makes z NaN.
    EXPECT_TRUE(std::isnan(from_spherical(m, 1.0).z));
}

TEST(Vec3Rotation, RotateTowards) {
    // A step of 10 radians exceeds the quarter turn, so the result stops on the target direction.
    EXPECT_TRUE(near(*rotate_towards(DVec3{1, 0, 0}, DVec3{0, 1, 0}, 10.0), DVec3{0, 1, 0}, 1e-15));
    EXPECT_TRUE(near(*rotate_towards(DVec3{1, 0, 0}, DVec3{0, 1, 0}, 0.0), DVec3{1, 0, 0}, 0.0));
    // The result keeps self's length of 2: a turn of pi / 4 gives (sqrt 2, sqrt 2, 0).
    EXPECT_TRUE(
        near(*rotate_towards(DVec3{2, 0, 0}, DVec3{0, 1, 0}, pi / 4), DVec3{std::sqrt(2.0), std::sqrt(2.0), 0}, 1e-15));
    // Away from rhs, but never past the opposite direction.
    EXPECT_TRUE(near(*rotate_towards(DVec3{1, 0, 0}, DVec3{0, 1, 0}, -10.0), DVec3{0, -1, 0}, 1e-15));
    // Opposite vectors turn about any_orthogonal_vector of self, (0, 0, 1) here.
    EXPECT_TRUE(
        near(*rotate_towards(DVec3{1, 0, 0}, DVec3{-1, 0, 0}, 1.0), DVec3{std::cos(1.0), std::sin(1.0), 0}, 1e-15));
    // A zero self or NaN components have no direction, so no value is returned.
    EXPECT_FALSE(rotate_towards(DVec3{0, 0, 0}, DVec3{1, 0, 0}, 1.0).has_value());
    EXPECT_FALSE(rotate_towards(DVec3{1, nan, 0}, DVec3{1, 0, 0}, 1.0).has_value());
}

TEST(Vec3Rotation, Slerp) {
    const DVec3 s = slerp(DVec3{1, 0, 0}, DVec3{0, 2, 0}, 0.5);
    // Lengths 1 and 2 interpolate to 1.5, while the direction bisects x and y.
    EXPECT_NEAR(length(s), 1.5, 1e-15);
    EXPECT_TRUE(near(normalize(s), DVec3{1, 1, 0} / std::sqrt(2.0), 1e-15));
    EXPECT_TRUE(same_bits(slerp(DVec3{1, 0, 0}, DVec3{1, 0, 0}, 0.3), DVec3{1, 0, 0}));
    // Opposite unit vectors pass through (0, 1, 0) at s = 0.5.
    EXPECT_TRUE(near(slerp(DVec3{1, 0, 0}, DVec3{-1, 0, 0}, 0.5), DVec3{0, 1, 0}, 1e-15));
    // A zero length makes the cosine NaN, which takes the linear branch.
    EXPECT_TRUE(same_bits(slerp(DVec3{0, 0, 0}, DVec3{1, 0, 0}, 0.5), DVec3{0.5, 0, 0}));
    // Along the great circle the angle grows linearly with s.
    const DVec3 a = normalize(DVec3{1, 2, 3}), b = normalize(DVec3{-2, 0.5, 1});
    for (double t : {0.1, 0.4, 0.9}) EXPECT_NEAR(angle_between(a, slerp(a, b, t)), t * angle_between(a, b), 1e-14);
}

TEST(Vec3Rotation, AxisRotations) {
    EXPECT_TRUE(near(rotate_z(DVec3{1, 2, 3}, pi / 2), DVec3{-2, 1, 3}, 1e-15));
    EXPECT_TRUE(near(rotate_x(DVec3{1, 2, 3}, pi / 2), DVec3{1, -3, 2}, 1e-15));
    EXPECT_TRUE(near(rotate_y(DVec3{1, 2, 3}, pi / 2), DVec3{3, 2, -1}, 1e-15));
    for (double t : {0.3, -1.7}) {
        // rotate_x matches the matrix for both signs of angle, and rotate_axis about the unit z
        // axis matches rotate_z.
        EXPECT_TRUE(near(rotate_x(DVec3{1, 2, 3}, t), DMat3::from_rotation_x(t) * DVec3{1, 2, 3}, 1e-15));
        EXPECT_TRUE(near(rotate_axis(DVec3{1, 2, 3}, DVec3{0, 0, 1}, t), rotate_z(DVec3{1, 2, 3}, t), 1e-15));
    }
    // The quaternion (2 sin(t/2) z, cos(t/2)) scales by its squared norm.
    const double h = std::sin(0.25);
    // With axis (0, 0, 2) and t = 0.5, the squared norm is cos^2(0.25) + 4 sin^2(0.25) = 1 + 3h^2,
    // which is the length a unit x vector comes out with.
    EXPECT_NEAR(length(rotate_axis(DVec3{1, 0, 0}, DVec3{0, 0, 2}, 0.5)), 1 + 3 * h * h, 1e-15);
}

TEST(Vec3Rotation, OrthonormalHelpers) {
    // For (0, 0, 1) the result is y, and the negative zeros the formula produces are pinned bit
    // for bit.
    EXPECT_TRUE(same_bits(any_orthonormal_vector(DVec3{0, 0, 1}), DVec3{-0.0, 1, -0.0}));
    const auto pr = any_orthonormal_pair(DVec3{0, 0, 1});
    EXPECT_TRUE(same_bits(pr.first, DVec3{1, -0.0, -0.0}));
    EXPECT_TRUE(same_bits(pr.second, DVec3{-0.0, 1, -0.0}));
    // (3, 1, 0) and (1, 3, 0) differ in which of |x| and |y| is larger, and the two results take
    // different forms.
    EXPECT_TRUE(same_bits(any_orthogonal_vector(DVec3{3, 1, 0}), DVec3{-0.0, 0, 3}));
    EXPECT_TRUE(same_bits(any_orthogonal_vector(DVec3{1, 3, 0}), DVec3{0, 0, -3}));
    for (int n = 0; n < 100; ++n) {
        const DVec3 v = normalize(linal_test::random_vec3());
        const auto [a, b] = any_orthonormal_pair(v);
        EXPECT_NEAR(dot(a, v), 0.0, 1e-15);
        EXPECT_NEAR(dot(b, v), 0.0, 1e-15);
        EXPECT_NEAR(dot(a, b), 0.0, 1e-15);
        EXPECT_NEAR(length(a), 1.0, 1e-15);
        EXPECT_TRUE(near(cross(a, b), v, 1e-14));  // a right-handed frame
        // The second vector of the pair is bit for bit the result of any_orthonormal_vector.
        EXPECT_TRUE(same_bits(any_orthonormal_vector(v), b));
        EXPECT_NEAR(dot(any_orthogonal_vector(v), v), 0.0, 1e-15);
    }
}

TEST(Vec3Rotation, OrthonormalHelpersWithNanZ) {
    // A NaN z has a NaN sign, which reaches -sign * x as well.
    for (const DVec3 v : {DVec3{1, 2, nan}, DVec3{0, 0, -nan}, DVec3{-1, 0, nan}}) {
        const auto [a, b] = any_orthonormal_pair(v);
        EXPECT_TRUE(all_nan(a));
        EXPECT_TRUE(same_bits(b, DVec3{nan, nan, -v.y}));
        EXPECT_TRUE(same_bits(any_orthonormal_vector(v), DVec3{nan, nan, -v.y}));
    }
}

TEST(Vec3Rotation, Homogeneous) {
    EXPECT_TRUE(same_bits(to_homogeneous(DVec3{1, 2, 3}), DVec4{1, 2, 3, 1}));
    EXPECT_TRUE(same_bits(from_homogeneous(DVec4{2, 4, 6, 2}), DVec3{1, 2, 3}));
    // w = 0 divides by zero and gives infinities, not an error.
    EXPECT_TRUE(same_bits(from_homogeneous(DVec4{1, 1, 1, 0}), DVec3{inf, inf, inf}));
}

}  // namespace

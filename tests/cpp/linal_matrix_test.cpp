/*
 * Tests 3×3 and 4×4 matrices, projections and 3D affine transforms against references built
 * independently of the code under test. These references include a long double Leibniz
 * determinant, textbook projection matrices written row by row, and equal results reached by a
 * second route, such as a quaternion instead of an axis-angle. Matrices are stored by column: a
 * brace list gives columns and `col(c)[r]` reads row r. `same_bits` demands bitwise equality,
 * including the sign of zero, while `near` allows a tolerance and `all_nan` requires every
 * component to be NaN.
 */
#include "linal_test_util.hpp"

#include <linal/affine3.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>

#include <array>
#include <concepts>
#include <numbers>

namespace {

using namespace linal;
using linal_test::all_nan;
using linal_test::near;
using linal_test::same_bits;
using linal_test::uniform;

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Each of the three columns is an independent random vector.
DMat3 random_mat3() { return {linal_test::random_vec3(3), linal_test::random_vec3(3), linal_test::random_vec3(3)}; }
DMat4 random_mat4() {
    // Every one of the 16 entries is drawn separately from `uniform(-3, 3)`.
    auto v = [] { return DVec4{uniform(-3, 3), uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)}; };
    return {v(), v(), v(), v()};
}

// Leibniz determinant in long double over the row-major array a[r][c].
template <std::size_t N>
long double leibniz(const std::array<std::array<long double, N>, N> &a) {
    // The permutation starts sorted ascending, which `std::next_permutation` needs so that it
    // visits all N! orderings before returning false.
    std::array<int, N> perm{};
    for (std::size_t i = 0; i < N; ++i) perm[i] = int(i);
    long double sum = 0;
    do {
        // Each permutation's sign is the parity of its inversion count; for example {1, 0, 2} has
        // one inversion and contributes with sign −1.
        int inversions = 0;
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = i + 1; j < N; ++j) inversions += perm[i] > perm[j];
        long double p = inversions % 2 ? -1 : 1;
        // Each term multiplies one entry per row, taking the column that the permutation assigns
        // to that row.
        for (std::size_t r = 0; r < N; ++r) p *= a[r][perm[r]];
        sum += p;
    } while (std::next_permutation(perm.begin(), perm.end()));
    return sum;
}
template <class M>
    requires std::same_as<M, DMat3> || std::same_as<M, DMat4>
long double det_reference(const M &m) {
    // Only DMat3 and DMat4 are accepted, so N is 3 or 4 and the reference sums 6 or 24 terms.
    constexpr unsigned N = std::same_as<M, DMat3> ? 3 : 4;
    std::array<std::array<long double, N>, N> a{};
    for (unsigned c = 0; c < N; ++c)
        for (unsigned r = 0; r < N; ++r) {
            // This copies the column-stored matrix into the row-major array that `leibniz` indexes
            // as a[r][c].
            a[r][c] = m.col(c)[r];
        }
    return leibniz(a);
}

// ---- Matrix3 ----------------------------------------------------------------------------------

TEST(Mat3, ProductsAreColumnCombinations) {
    // The brace lists are columns, so multiplying by (1, 1, 1) sums them: 1+4+7=12, 2+5+8=15,
    // 3+6+10=19.
    const DMat3 a{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    EXPECT_TRUE(same_bits(a * DVec3{1, 0, 0}, DVec3{1, 2, 3}));
    EXPECT_TRUE(same_bits(a * DVec3{1, 1, 1}, DVec3{12, 15, 19}));
    EXPECT_TRUE(same_bits(a * DMat3::identity(), a));
    EXPECT_TRUE(same_bits(mul_transpose_vec3(a, DVec3{1, 1, 1}), transpose(a) * DVec3{1, 1, 1}));
    EXPECT_TRUE(same_bits(a.row(0), DVec3{1, 4, 7}));
    // All entries are small integers, so every product is exact and associativity can be checked
    // bitwise.
    EXPECT_TRUE(same_bits((a * a) * DVec3{1, -1, 2}, a * (a * DVec3{1, -1, 2})));
}

TEST(Mat3, DeterminantAndInverse) {
    for (int n = 0; n < 200; ++n) {
        const DMat3 m = random_mat3();
        // The determinant is compared with the long double Leibniz value for 200 random matrices.
        EXPECT_NEAR(determinant(m), double(det_reference(m)), 1e-11);
        // Inverses are checked only when |det| > 0.1, keeping nearly singular matrices from
        // exceeding the 1e-10 tolerance.
        if (std::fabs(determinant(m)) > 0.1) {
            EXPECT_TRUE(near(m * inverse(m), DMat3::identity(), 1e-10));
        }
    }
    // Inverting a diagonal of powers of two is exact: 1/2, 1/4 and 1/8.
    EXPECT_TRUE(same_bits(diagonal(inverse(DMat3::from_diagonal({2, 4, 8}))), DVec3{0.5, 0.25, 0.125}));
    EXPECT_EQ(determinant(DMat3::zero()), 0.0);
    // The zero matrix shows each failure mode: `try_inverse` is empty, `inverse_or_zero` returns
    // zero, and `inverse` yields all NaN.
    EXPECT_FALSE(try_inverse(DMat3::zero()).has_value());
    EXPECT_TRUE(same_bits(inverse_or_zero(DMat3::zero()), DMat3::zero()));
    EXPECT_TRUE(all_nan(inverse(DMat3::zero())));
    // An all-NaN matrix is not rejected: `try_inverse` still returns a value, and every entry of
    // it is NaN.
    const auto n = try_inverse(DMat3{{nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}});
    ASSERT_TRUE(n.has_value());
    EXPECT_TRUE(all_nan(*n));
    // -0.0 compares equal to zero as well.
    EXPECT_FALSE(try_inverse(DMat3{{-1, 0, 0}, {0, 1, 0}, {0, 0, 0}}).has_value());
}

TEST(Mat3, RotationConstructors) {
    // `from_angle` must match the z rotation bit for bit, for positive, negative and zero angles.
    for (double t : {0.0, 0.3, -2.0, 3.0}) EXPECT_TRUE(same_bits(DMat3::from_rotation_z(t), DMat3::from_angle(t)));
    // At angle zero the −sin entry of the x rotation is −0.0, not +0.0.
    EXPECT_EQ(linal_test::bits(DMat3::from_rotation_x(0.0).z_axis.y), linal_test::bits(-0.0));
    EXPECT_TRUE(DMat3::from_quat(DQuat{0, 0, 0, 2}) == DMat3::identity());
    // `from_quat` applies the quaternion formula without normalizing. For (1,0,0,1), y_axis.y =
    // 1−2(x²+z²) = −1 and y_axis.z = 2(yz+wx) = 2, while a quaternion with only w set still gives
    // the identity.
    EXPECT_TRUE(same_bits(DMat3::from_quat(DQuat{1, 0, 0, 1}), DMat3{{1, 0, 0}, {0, -1, 2}, {0, -2, -1}}));
    // A zero scaled axis must give the exact identity rather than NaN.
    EXPECT_TRUE(same_bits(DMat3::from_scaled_axis({0, 0, 0}), DMat3::identity()));
    EXPECT_TRUE(near(DMat3::from_scaled_axis({0, 0, pi / 2}), DMat3::from_rotation_z(pi / 2), 1e-15));
    // The axis is used without normalizing: for axis (0,0,2) at pi, z_axis.z = cos + z²(1−cos) =
    // −1 + 4·2 = 7.
    EXPECT_EQ(DMat3::from_axis_angle({0, 0, 2}, pi).z_axis.z, 7.0);
    for (int n = 0; n < 50; ++n) {
        const DVec3 axis = normalize(linal_test::random_vec3());
        const double t = uniform(-3, 3);
        EXPECT_TRUE(near(DMat3::from_axis_angle(axis, t), DMat3::from_quat(DQuat::from_axis_angle(axis, t)), 1e-14));
    }
    EXPECT_TRUE(near(DMat3::from_rotation_x(0.7), DMat3::from_quat(DQuat::from_rotation_x(0.7)), 1e-15));
    EXPECT_TRUE(near(DMat3::from_rotation_y(0.7), DMat3::from_quat(DQuat::from_rotation_y(0.7)), 1e-15));
}

TEST(Mat3, PlaneTransforms) {
    // With unit scale, the origin maps to the translation (5, 6), and a vector ignores the
    // translation.
    const DMat3 m = DMat3::from_scale_angle_translation({1, 1}, 0.3, {5, 6});
    EXPECT_TRUE(same_bits(transform_point2(m, DVec2{0, 0}), DVec2{5, 6}));
    EXPECT_TRUE(same_bits(transform_vector2(m, DVec2{0, 0}), DVec2{0, 0}));
    // The order is scale, then rotate, then translate: (1,1) scales to (2,3), a quarter turn gives
    // (−3,2), and adding (1,1) gives (−2,3).
    const DMat3 k = DMat3::from_scale_angle_translation({2, 3}, pi / 2, {1, 1});
    EXPECT_TRUE(near(transform_point2(k, DVec2{1, 1}), DVec2{-2, 3}, 1e-15));
    EXPECT_TRUE(same_bits(transform_point2(DMat3::from_translation({1, 2}), DVec2{3, 4}), DVec2{4, 6}));
    EXPECT_TRUE(same_bits(transform_vector2(DMat3::from_scale({2, 3}), DVec2{1, 1}), DVec2{2, 3}));
}

TEST(Mat3, LookTo) {
    // Looking down −z (right-handed) or +z (left-handed) with +y up yields the identity.
    EXPECT_TRUE(DMat3::look_to_rh({0, 0, -1}, {0, 1, 0}) == DMat3::identity());
    EXPECT_TRUE(DMat3::look_to_lh({0, 0, 1}, {0, 1, 0}) == DMat3::identity());
    // When the direction is parallel to up, the first two rows come out entirely NaN.
    const DMat3 bad = DMat3::look_to_rh({0, 1, 0}, {0, 1, 0});
    EXPECT_TRUE(all_nan(bad.row(0)));
    EXPECT_TRUE(all_nan(bad.row(1)));
    const DVec3 dir = normalize(DVec3{2, 1, -3});
    // A view rotation maps its own direction onto −z for right-handed and +z for left-handed.
    EXPECT_TRUE(near(DMat3::look_to_rh(dir, {0, 1, 0}) * dir, DVec3{0, 0, -1}, 1e-15));
    EXPECT_TRUE(near(DMat3::look_to_lh(dir, {0, 1, 0}) * dir, DVec3{0, 0, 1}, 1e-15));
}

TEST(Mat3, ElementWise) {
    // The matrix mixes −0.0 and NaN entries to exercise the sign and NaN handling of each
    // element-wise operation.
    const DMat3 m{{-1, 2, -0.0}, {4, -5, 6}, {nan, 8, 9}};
    // The absolute value turns −0.0 into +0.0, which `same_bits` can detect.
    EXPECT_TRUE(same_bits(abs(m).x_axis, DVec3{1, 2, 0}));
    // The reciprocal of −0.0 is negative infinity.
    EXPECT_EQ(recip(m).x_axis.z, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(is_nan(m));
    EXPECT_FALSE(is_finite(m));
    EXPECT_TRUE(is_finite(DMat3::identity()));
    // A NaN entry fails the comparison even with tolerance 1, and a negative tolerance fails even
    // for equal matrices.
    EXPECT_FALSE(abs_diff_eq(m, m, 1.0));
    EXPECT_FALSE(abs_diff_eq(DMat3::identity(), DMat3::identity(), -1.0));
    EXPECT_TRUE(abs_diff_eq(DMat3::identity(), DMat3::identity(), 0.0));
    // Negating zeros must produce −0.0 in all nine entries.
    EXPECT_TRUE(same_bits(-DMat3::zero(), DMat3{{-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}}));
    EXPECT_TRUE(same_bits(mul_diagonal_scale(DMat3::identity(), {2, 3, 4}), DMat3::from_diagonal({2, 3, 4})));
}

TEST(Mat3, MinorOfMat4) {
    // The 16 values fill columns in order: (0,1,2,3), (4,5,6,7) and so on.
    const DMat4 m = DMat4::from_cols_array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // The first argument is the column removed and the second is the row; (0,0) keeps columns 1–3
    // without their row 0.
    EXPECT_TRUE(same_bits(mat3_from_mat4_minor(m, 0, 0), DMat3{{5, 6, 7}, {9, 10, 11}, {13, 14, 15}}));
    EXPECT_TRUE(same_bits(mat3_from_mat4_minor(m, 3, 3), mat3_from_mat4(m)));
    // Removing column 1 and row 2 keeps columns 0, 2 and 3, each without its third entry.
    EXPECT_TRUE(same_bits(mat3_from_mat4_minor(m, 1, 2), DMat3{{0, 1, 3}, {8, 9, 11}, {12, 13, 15}}));
}

// ---- Matrix4 ----------------------------------------------------------------------------------

TEST(Mat4, DeterminantAndInverse) {
    // This mirrors the 3×3 test with a 0.5 determinant threshold, and checks the inverse on both
    // sides.
    for (int n = 0; n < 200; ++n) {
        const DMat4 m = random_mat4();
        EXPECT_NEAR(determinant(m), double(det_reference(m)), 1e-10);
        if (std::fabs(determinant(m)) > 0.5) {
            EXPECT_TRUE(near(m * inverse(m), DMat4::identity(), 1e-10));
            EXPECT_TRUE(near(inverse(m) * m, DMat4::identity(), 1e-10));
        }
    }
    EXPECT_TRUE(inverse(DMat4::identity()) == DMat4::identity());  // some zeros come out -0.0
    // The homogeneous row contributes 1, so the determinant is 2·3·4·1 = 24.
    EXPECT_EQ(determinant(DMat4::from_scale({2, 3, 4})), 24.0);
    EXPECT_FALSE(try_inverse(DMat4::zero()).has_value());
    EXPECT_TRUE(same_bits(inverse_or_zero(DMat4::zero()), DMat4::zero()));
    EXPECT_TRUE(all_nan(inverse(DMat4::zero())));
    // A single NaN entry makes the determinant NaN, yet `try_inverse` still returns a value.
    DMat4 withnan = DMat4::identity();
    withnan.z_axis.y = nan;
    EXPECT_TRUE(std::isnan(determinant(withnan)));
    EXPECT_TRUE(try_inverse(withnan).has_value());
}

TEST(Mat4, AffineConstructorsAndDecomposition) {
    // Scaling the identity rotation by −2 turns the zeros in x_axis into −0.0.
    const DMat4 s = DMat4::from_scale_rotation_translation({-2, 1, 1}, DQuat::identity(), {1, 2, 3});
    EXPECT_TRUE(same_bits(s.x_axis, DVec4{-2, -0.0, -0.0, -0.0}));
    EXPECT_TRUE(same_bits(s.w_axis, DVec4{1, 2, 3, 1}));
    auto d = to_scale_rotation_translation(s);
    // A negative x scale with identity rotation is recovered exactly.
    EXPECT_TRUE(same_bits(d.scale, DVec3{-2, 1, 1}));
    EXPECT_TRUE(d.rotation == DQuat::identity());
    EXPECT_TRUE(same_bits(d.translation, DVec3{1, 2, 3}));

    // A flip of y is reported as scale (−1,1,1) with the quaternion (0,0,1,0), which is a half
    // turn about z. The half turn diag(−1,−1,1) times diag(−1,1,1) gives diag(1,−1,1).
    d = to_scale_rotation_translation(DMat4::from_diagonal({1, -1, 1, 1}));
    EXPECT_TRUE(same_bits(d.scale, DVec3{-1, 1, 1}));
    EXPECT_TRUE(d.rotation == DQuat(0, 0, 1, 0));

    for (int n = 0; n < 100; ++n) {
        // Scales are kept positive so that the decomposition has no sign choice to make.
        const DVec3 scale{uniform(0.5, 2), uniform(0.5, 2), uniform(0.5, 2)};
        const DQuat q = linal_test::random_unit_quat();
        const DVec3 t = linal_test::random_vec3();
        const auto r = to_scale_rotation_translation(DMat4::from_scale_rotation_translation(scale, q, t));
        EXPECT_TRUE(near(r.scale, scale, 1e-13));
        // The rotation is compared through |dot| because q and −q give the same rotation.
        EXPECT_NEAR(std::fabs(dot(r.rotation, q)), 1.0, 1e-13);
        EXPECT_TRUE(same_bits(r.translation, t));
    }
    EXPECT_TRUE(same_bits(DMat4::from_quat(DQuat{0, 0, 0, 2}), DMat4::identity()));
    EXPECT_EQ(DMat4::from_quat(DQuat{1, 0, 0, 1}).y_axis.y, -1.0);
    EXPECT_TRUE(same_bits(DMat4::from_translation({1, 2, 3}).w_axis, DVec4{1, 2, 3, 1}));
    EXPECT_TRUE(
        same_bits(DMat4::from_rotation_translation(DQuat::identity(), {4, 5, 6}), DMat4::from_translation({4, 5, 6})));
}

TEST(Mat4, PointVectorAndProjection) {
    const DMat4 m = DMat4::from_rotation_translation(DQuat::from_rotation_z(0.4), {1, 2, 3});
    EXPECT_TRUE(same_bits(transform_point3(m, DVec3{0, 0, 0}), DVec3{1, 2, 3}));
    EXPECT_TRUE(same_bits(transform_vector3(DMat4::from_translation({1, 2, 3}), DVec3{4, 5, 6}), DVec3{4, 5, 6}));
    const DVec3 p{0.5, -1, 2};
    // `transform_point3` must equal the homogeneous product with w = 1, bit for bit.
    const DVec4 h = m * DVec4{p.x, p.y, p.z, 1};
    EXPECT_TRUE(same_bits(transform_point3(m, p), DVec3{h.x, h.y, h.z}));
    const DMat4 bad = DMat4::zero();
    // Projecting through the zero matrix divides 0 by a zero w, so every component is NaN.
    EXPECT_TRUE(all_nan(project_point3(bad, DVec3{1, 1, 1})));
}

// ---- projections ------------------------------------------------------------------------------

// Depth of a view-space point under a projection, after the perspective division.
double depth(const DMat4 &m, double z) { return project_point3(m, DVec3{0, 0, z}).z; }

TEST(Projection, PerspectiveDepthRanges) {
    const DMat4 rh = DMat4::perspective_rh(1.0, 1.5, 0.1, 100.0);
    // The zero-to-one forms map the near plane to depth 0 and the far plane to 1, at negative z
    // for right-handed and positive z for left-handed.
    EXPECT_EQ(depth(rh, -0.1), 0.0);
    EXPECT_NEAR(depth(rh, -100), 1.0, 1e-14);
    const DMat4 lh = DMat4::perspective_lh(1.0, 1.5, 0.1, 100.0);
    EXPECT_EQ(depth(lh, 0.1), 0.0);
    EXPECT_NEAR(depth(lh, 100), 1.0, 1e-14);
    const DMat4 gl = DMat4::perspective_rh_gl(1.0, 1.5, 0.1, 100.0);
    // The GL form maps near to −1 and far to 1.
    EXPECT_NEAR(depth(gl, -0.1), -1.0, 1e-13);
    EXPECT_NEAR(depth(gl, -100), 1.0, 1e-13);
    // Handedness changes only the z terms, so the x and y columns are identical.
    EXPECT_TRUE(same_bits(lh.x_axis, rh.x_axis));
    EXPECT_TRUE(same_bits(lh.y_axis, rh.y_axis));
    EXPECT_NEAR(gl.y_axis.y, rh.y_axis.y, 1e-15);
    EXPECT_NEAR(depth(DMat4::perspective_infinite_rh(1.0, 1.5, 0.1), -0.1), 0.0, 1e-15);
    // The infinite forms have no far plane, so depth only approaches 1 at very large distances.
    EXPECT_NEAR(depth(DMat4::perspective_infinite_rh(1.0, 1.5, 0.1), -1e12), 1.0, 1e-12);
    EXPECT_NEAR(depth(DMat4::perspective_infinite_lh(1.0, 1.5, 0.1), 1e12), 1.0, 1e-12);
    // The reversed forms map near to 1 and infinity to 0.
    EXPECT_NEAR(depth(DMat4::perspective_infinite_reverse_rh(1.0, 1.5, 0.1), -0.1), 1.0, 1e-15);
    EXPECT_NEAR(depth(DMat4::perspective_infinite_reverse_lh(1.0, 1.5, 0.1), 1e12), 0.0, 1e-12);
    // When near equals far, f − n is zero and the matrix is not finite.
    EXPECT_FALSE(is_finite(DMat4::perspective_rh(1.0, 1.0, 1.0, 1.0)));
    // A zero field of view makes tan(0) = 0, so the x scale divides by zero and gives infinity.
    EXPECT_TRUE(std::isinf(DMat4::perspective_lh(0.0, 1.0, 0.1, 10.0).x_axis.x));
}

// The textbook GL and zero-to-one frustum matrices, row-major, written from their definitions.
TEST(Projection, FrustaMatchTextbookFormulas) {
    // The frustum is off-centre, so the (r+l) and (t+b) terms are nonzero.
    const double l = -0.3, r = 0.5, b = -0.2, t = 0.4, n = 0.1, f = 50.0;
    const DMat4 gl = DMat4::frustum_rh_gl(l, r, b, t, n, f);
    const double want_gl[4][4] = {{2 * n / (r - l), 0, (r + l) / (r - l), 0},
                                  {0, 2 * n / (t - b), (t + b) / (t - b), 0},
                                  {0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)},
                                  {0, 0, -1, 0}};
    const DMat4 rh = DMat4::frustum_rh(l, r, b, t, n, f);
    const double want_rh[4][4] = {{2 * n / (r - l), 0, (r + l) / (r - l), 0},
                                  {0, 2 * n / (t - b), (t + b) / (t - b), 0},
                                  {0, 0, -f / (f - n), -f * n / (f - n)},
                                  {0, 0, -1, 0}};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) {
            // Reference arrays are indexed [row][column], while the matrix is read through
            // `col(c)[row]`.
            EXPECT_NEAR(gl.col(c)[row], want_gl[row][c], 1e-13) << row << "," << c;
            EXPECT_NEAR(rh.col(c)[row], want_rh[row][c], 1e-13) << row << "," << c;
        }
    // The left-handed form keeps the off-centre terms' plus sign.
    for (const DMat4 &m : {DMat4::frustum_lh(0, 2, -1, 1, 1, 10), DMat4::frustum_rh(0, 2, -1, 1, 1, 10),
                           DMat4::frustum_rh_gl(0, 2, -1, 1, 1, 10)})
        EXPECT_EQ(m.z_axis.x, 1.0);
    const DMat4 lh = DMat4::frustum_lh(l, r, b, t, n, f);
    // The left-handed frustum maps +n to depth 0 and +f to depth 1.
    EXPECT_NEAR(depth(lh, n), 0.0, 1e-15);
    EXPECT_NEAR(depth(lh, f), 1.0, 1e-13);
    // Symmetric frustum equals the perspective of the matching field of view.
    const double fov = 1.0, aspect = 1.5;
    // The half-extents of the near plane come from the field of view: top = n·tan(fov/2) and right
    // = top·aspect.
    const double top = n * std::tan(fov / 2), right = top * aspect;
    EXPECT_TRUE(
        near(DMat4::frustum_rh(-right, right, -top, top, n, f), DMat4::perspective_rh(fov, aspect, n, f), 1e-12));
}

TEST(Projection, Orthographic) {
    // With near 0 and far 1 the left-handed box is the identity under `==`. However, its
    // translation column holds −0.0 terms such as −(r+l)/(r−l) = −0/2, which `same_bits` catches.
    EXPECT_TRUE(DMat4::orthographic_lh(-1, 1, -1, 1, 0, 1) == DMat4::identity());
    EXPECT_TRUE(same_bits(DMat4::orthographic_lh(-1, 1, -1, 1, 0, 1).w_axis, DVec4{-0.0, -0.0, -0.0, 1}));
    // The right-handed and GL boxes negate z.
    EXPECT_TRUE(DMat4::orthographic_rh(-1, 1, -1, 1, 0, 1) == DMat4::from_diagonal({1, 1, -1, 1}));
    EXPECT_TRUE(DMat4::orthographic_rh_gl(-1, 1, -1, 1, -1, 1) == DMat4::from_diagonal({1, 1, -1, 1}));
    const double l = -2, r = 3, b = -1, t = 4, n = 0.5, f = 20;
    const DMat4 gl = DMat4::orthographic_rh_gl(l, r, b, t, n, f);
    const double want[4][4] = {{2 / (r - l), 0, 0, -(r + l) / (r - l)},
                               {0, 2 / (t - b), 0, -(t + b) / (t - b)},
                               {0, 0, -2 / (f - n), -(f + n) / (f - n)},
                               {0, 0, 0, 1}};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(gl.col(c)[row], want[row][c], 1e-15);
    // The orthographic right-handed form maps −n to 0 and −f to 1, and the left-handed form maps
    // +f to 1.
    EXPECT_NEAR(depth(DMat4::orthographic_rh(l, r, b, t, n, f), -n), 0.0, 1e-15);
    EXPECT_NEAR(depth(DMat4::orthographic_rh(l, r, b, t, n, f), -f), 1.0, 1e-15);
    EXPECT_NEAR(depth(DMat4::orthographic_lh(l, r, b, t, n, f), f), 1.0, 1e-15);
}

TEST(Projection, ViewMatrices) {
    EXPECT_TRUE(DMat4::look_at_rh({0, 0, 0}, {0, 0, -1}, {0, 1, 0}) == DMat4::identity());
    EXPECT_TRUE(DMat4::look_at_lh({0, 0, 0}, {0, 0, 1}, {0, 1, 0}) == DMat4::identity());
    // The direction (0,0,−2) is not normalized; the x diagonal entry stays 1, while the y and z
    // entries scale by its length, 2.
    EXPECT_TRUE(DMat4::look_to_rh({0, 0, 0}, {0, 0, -2}, {0, 1, 0}) == DMat4::from_diagonal({1, 2, 2, 1}));
    // When eye and center coincide, the direction is zero and the result contains NaN.
    EXPECT_TRUE(is_nan(DMat4::look_at_rh({1, 2, 3}, {1, 2, 3}, {0, 1, 0})));
    EXPECT_TRUE(is_nan(DMat4::look_to_rh({1, 2, 3}, {0, 1, 0}, {0, 1, 0})));
    // When the view looks straight down −z, the rotation is the identity and the translation
    // column is −eye.
    EXPECT_TRUE(DMat4::look_at_rh({1, 2, 3}, {1, 2, 2}, {0, 1, 0}).w_axis == DVec4(-1, -2, -3, 1));
    const DVec3 eye{1, -2, 4}, center{-3, 0.5, 1};
    const DMat4 v = DMat4::look_at_rh(eye, center, {0, 1, 0});
    // The eye maps to the origin, and center lands at its distance on −z for right-handed or +z
    // for left-handed.
    EXPECT_TRUE(near(transform_point3(v, eye), DVec3{0, 0, 0}, 1e-14));
    EXPECT_NEAR(transform_point3(v, center).z, -length(center - eye), 1e-14);
    const DMat4 vl = DMat4::look_at_lh(eye, center, {0, 1, 0});
    EXPECT_NEAR(transform_point3(vl, center).z, length(center - eye), 1e-14);
    // Look-at equals look-to with the normalized direction, bit for bit.
    EXPECT_TRUE(same_bits(vl, DMat4::look_to_lh(eye, normalize(center - eye), {0, 1, 0})));
}

// ---- Affine -----------------------------------------------------------------------------------

TEST(Affine, CompositionAppliesTheRightOperandFirst) {
    const DAffine3 a = DAffine3::from_translation({1, 0, 0});
    const DAffine3 b = DAffine3::from_rotation_z(pi / 2);
    // In a·b, b is applied first; its rotation leaves a's translation unchanged. In b·a, that
    // translation is rotated to (0,1,0).
    EXPECT_TRUE(same_bits((a * b).translation, DVec3{1, 0, 0}));
    EXPECT_TRUE(near((b * a).translation, DVec3{0, 1, 0}, 1e-16));
    for (int n = 0; n < 50; ++n) {
        const DAffine3 x =
            DAffine3::from_scale_rotation_translation({uniform(0.5, 2), uniform(0.5, 2), uniform(0.5, 2)},
                                                      linal_test::random_unit_quat(), linal_test::random_vec3());
        const DAffine3 y =
            DAffine3::from_rotation_translation(linal_test::random_unit_quat(), linal_test::random_vec3());
        const DVec3 p = linal_test::random_vec3();
        // Composition must match applying y and then x, and must agree with the product of the 4×4
        // embeddings.
        EXPECT_TRUE(near(transform_point3(x * y, p), transform_point3(x, transform_point3(y, p)), 1e-12));
        EXPECT_TRUE(near(transform_point3(inverse(x), transform_point3(x, p)), p, 1e-12));
        EXPECT_TRUE(near(DMat4::from_mat3_translation(x.matrix3, x.translation) *
                             DMat4::from_mat3_translation(y.matrix3, y.translation),
                         DMat4::from_mat3_translation((x * y).matrix3, (x * y).translation), 1e-12));
    }
}

TEST(Affine, InverseAndDecomposition) {
    EXPECT_TRUE(same_bits(diagonal(inverse(DAffine3::from_scale({2, 4, 8})).matrix3), DVec3{0.5, 0.25, 0.125}));
    const DAffine3 x = DAffine3::from_translation({1, 2, 3});
    EXPECT_TRUE(same_bits(inverse(x).translation, DVec3{-1, -2, -3}));
    // A pure translation times its inverse gives the exact identity.
    EXPECT_TRUE(x * inverse(x) == DAffine3::identity());
    EXPECT_TRUE(all_nan(inverse(DAffine3::zero()).matrix3));
    auto d = to_scale_rotation_translation(
        DAffine3::from_scale_rotation_translation({-1, 1, 1}, DQuat::identity(), {0, 0, 0}));
    EXPECT_TRUE(same_bits(d.scale, DVec3{-1, 1, 1}));
    EXPECT_TRUE(d.rotation == DQuat::identity());
    // A y flip is reported as an x flip combined with a half turn, so the rotation is pi away from
    // the identity.
    d = to_scale_rotation_translation(DAffine3::from_scale({1, -1, 1}));
    EXPECT_TRUE(same_bits(d.scale, DVec3{-1, 1, 1}));
    EXPECT_NEAR(angle_between(d.rotation, DQuat::identity()), pi, 1e-15);
    EXPECT_TRUE(same_bits(transform_vector3(x, DVec3{4, 5, 6}), DVec3{4, 5, 6}));
}

TEST(Affine, ViewTransforms) {
    const DAffine3 v = DAffine3::look_at_rh({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    // A camera at (0,0,5) looking at the origin places the origin at (0,0,−5) and itself at the
    // origin.
    EXPECT_TRUE(near(transform_point3(v, DVec3{0, 0, 0}), DVec3{0, 0, -5}, 1e-15));
    EXPECT_TRUE(near(transform_point3(v, DVec3{0, 0, 5}), DVec3{0, 0, 0}, 1e-15));
    // A zero direction fills matrix3 with NaN.
    EXPECT_TRUE(all_nan(DAffine3::look_to_rh({1, 1, 1}, {0, 0, 0}, {0, 1, 0}).matrix3));
    const DVec3 eye{1, -2, 4}, center{-3, 0.5, 1}, up{0, 1, 0};
    const DMat4 m = DMat4::look_at_rh(eye, center, up);
    const DAffine3 a = DAffine3::look_at_rh(eye, center, up);
    // The affine look-at matches the affine part of the 4×4 view, for both handednesses.
    EXPECT_TRUE(near(DAffine3::from_mat4(m), a, 1e-15));
    EXPECT_TRUE(
        near(DAffine3::from_mat4(DMat4::look_at_lh(eye, center, up)), DAffine3::look_at_lh(eye, center, up), 1e-15));
}

}  // namespace

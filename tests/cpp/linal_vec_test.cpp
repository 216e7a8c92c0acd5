/*
 * Tests the generic vector functions for float and double: storage aliasing, component-wise maths,
 * reductions, products, normalisation, length clamps, interpolation, projection, optics, angles
 * and the 2D helpers. Most checks compare bit patterns, so the evaluation order, the signs of
 * zeros and the branch taken for NaN are all fixed by these tests. Random sweeps use a fixed seed
 * per test and check geometric identities against independent oracles. A wanted NaN matches any
 * NaN unless raw bits are compared on purpose.
 */
#include "linal_test_util.hpp"

#include <linal/vec.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

namespace {

using linal::DVec2;
using linal::DVec3;
using linal::DVec4;
using linal::Vec3;
using linal_test::all_nan;
using linal_test::bits;
using linal_test::same_bits;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Bit equality, so that -0.0 is told from 0.0. A wanted NaN matches any NaN: the sign of a NaN
// made by an invalid operation is the hardware's choice.
template <class T, std::size_t N>
void expect_bits(const linal::Vector<T, N> &got, const linal::Vector<T, N> &want) {
    EXPECT_TRUE(same_bits(got, want));
}

// Each test passes its own engine with a fixed seed, so these draws do not depend on other tests.
// Components are uniform in [-scale, scale).
DVec3 random_vec(std::mt19937_64 &rng, double scale = 10.0) {
    std::uniform_real_distribution<double> d(-scale, scale);
    return {d(rng), d(rng), d(rng)};
}

// ---- storage ----------------------------------------------------------------------------------

TEST(LinalVec, NamedMembersAndIndexAgree) {
    DVec4 v{1, 2, 3, 4};
    // Indexing and the named members share storage, so writing v[2] shows up in v.z.
    EXPECT_EQ(v[0], v.x);
    EXPECT_EQ(v[1], v.y);
    EXPECT_EQ(v[2], v.z);
    EXPECT_EQ(v[3], v.w);
    v[2] = 9;
    EXPECT_EQ(v.z, 9);
    Vec3 f{1.5f, -2.0f, 0.25f};
    EXPECT_EQ(f[1], -2.0f);
    EXPECT_EQ(DVec2::splat(7), (DVec2{7, 7}));
}

// ---- typed over the two scalars ---------------------------------------------------------------

template <class T>
class LinalScalar : public ::testing::Test {};
using Scalars = ::testing::Types<float, double>;
// Each typed test runs once for float and once for double.
TYPED_TEST_SUITE(LinalScalar, Scalars);

TYPED_TEST(LinalScalar, SumsRunLeftToRight) {
    using T = TypeParam;
    using V3 = linal::Vector<T, 3>;
    using V4 = linal::Vector<T, 4>;
    // big + 1 rounds back to big in both precisions: only the left-to-right order gives 0.
    const T big = sizeof(T) == 8 ? T(1e17) : T(1e9);
    // With big = 1e17 in double or 1e9 in float, big + 1 rounds back to big, which then cancels to
    // 0. Adding x and z first would leave 1.
    EXPECT_EQ(linal::dot(V3{big, 1, -big}, V3::splat(1)), T(0));
    EXPECT_EQ(linal::dot(V4{1, big, 1, -big}, V4::splat(1)), T(0));
    EXPECT_EQ(linal::element_sum(V3{big, 1, -big}), T(0));
    EXPECT_EQ(linal::element_sum(V4{1, big, 1, -big}), T(0));
    // The 1 squared is absorbed, so the result is exactly big * big.
    EXPECT_EQ(linal::length_squared(V3{big, 1, 0}), big * big);
    // The product fold overflows only on the left-to-right path.
    const T huge = std::numeric_limits<T>::max();
    // Left to right, max * 2 overflows to infinity before the 0.25 can bring it back. Taking 2 *
    // 0.25 first would give max / 2.
    EXPECT_EQ(linal::element_product(V3{huge, T(2), T(0.25)}), std::numeric_limits<T>::infinity());
}

TYPED_TEST(LinalScalar, UsableReciprocal) {
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    // Only positive finite values pass, down to the smallest subnormal. Zeros of either sign,
    // negatives, infinities and NaNs all fail.
    EXPECT_TRUE(linal::usable_recip(T(1)));
    EXPECT_TRUE(linal::usable_recip(L::max()));
    EXPECT_TRUE(linal::usable_recip(L::denorm_min()));
    EXPECT_FALSE(linal::usable_recip(T(0)));
    EXPECT_FALSE(linal::usable_recip(-T(0)));
    EXPECT_FALSE(linal::usable_recip(T(-1)));
    EXPECT_FALSE(linal::usable_recip(-L::denorm_min()));
    EXPECT_FALSE(linal::usable_recip(L::infinity()));
    EXPECT_FALSE(linal::usable_recip(-L::infinity()));
    EXPECT_FALSE(linal::usable_recip(L::quiet_NaN()));
    EXPECT_FALSE(linal::usable_recip(-L::quiet_NaN()));
}

TYPED_TEST(LinalScalar, SelectionsSendNanTheDocumentedWay) {
    using T = TypeParam;
    using V = linal::Vector<T, 3>;
    const T n = std::numeric_limits<T>::quiet_NaN();
    // NaN on either side and ties give the right-hand component.
    V m = linal::min(V{n, 1, 2}, V{5, n, -0.0f});
    EXPECT_EQ(m.x, T(5));
    EXPECT_TRUE(std::isnan(m.y));
    EXPECT_EQ(bits(m.z), bits(T(-0.0)));
    // 0 and -0.0 compare equal, so the tie returns the right-hand -0.0.
    V M = linal::max(V{n, 1, 0}, V{5, n, -0.0f});
    EXPECT_EQ(M.x, T(5));
    EXPECT_TRUE(std::isnan(M.y));
    EXPECT_EQ(bits(M.z), bits(T(-0.0)));
    // clamp: a NaN takes min's component, limited by max.
    expect_bits(linal::clamp(V{n, 5, -5}, V::splat(0), V::splat(1)), V{0, 1, 0});
    // With min 3 above max 1, each component becomes 3 from min and then 1 from max, so max wins.
    expect_bits(linal::clamp(V{n, 0, 0}, V::splat(3), V::splat(1)), V{1, 1, 1});
    // step: 0 only where edge < self.
    expect_bits(linal::step(V{1, 1, n}, V{0, 2, 0}), V{0, 1, 1});
    expect_bits(linal::step(V{1, 1, 1}, V{n, 1, 1}), V{1, 1, 1});
    // saturate ignores NaN and clears -0.0.
    expect_bits(linal::saturate(V{n, -0.0f, 2}), V{0, 0, 1});
    // Infinity saturates to 1, negatives go to +0.0, and in-range values are unchanged.
    expect_bits(linal::saturate(V{T(0.5), -3, std::numeric_limits<T>::infinity()}), V{T(0.5), 0, 1});
    // fmin/fmax prefer the number.
    expect_bits(linal::fmin(V{n, 1, 2}, V{5, n, 1}), V{5, 1, 1});
    expect_bits(linal::fmax(V{n, 1, 2}, V{5, n, 1}), V{5, 1, 2});
}

TYPED_TEST(LinalScalar, ThresholdsInOwnPrecision) {
    using T = TypeParam;
    using V = linal::Vector<T, 3>;
    EXPECT_TRUE(linal::is_normalized(V{1, 0, 0}));
    EXPECT_FALSE(linal::is_normalized(V{0, 0, 0}));
    EXPECT_FALSE(linal::is_normalized(V{std::numeric_limits<T>::quiet_NaN(), 0, 0}));
    if constexpr (sizeof(T) == 8) {
        // In double, the unit-length tolerance lies between 1.00009 and 1.0001.
        EXPECT_TRUE(linal::is_normalized(V{1.00009, 0, 0}));
        EXPECT_FALSE(linal::is_normalized(V{1.0001, 0, 0}));
    }
    // Within the snap distance the target's own components come back.
    V target{T(0.3), T(0.1), T(0.7)};
    // Even with a step of 0, the 5e-5 gap is inside the snap distance, so the target's exact bits
    // come back.
    expect_bits(linal::move_towards(target + V{T(5e-5), 0, 0}, target, T(0)), target);
}

// ---- component-wise functions -----------------------------------------------------------------

struct UnaryRow {
    const char *name;
    // The vec entries are the double, 4-component instantiations.
    DVec4 (*vec)(const DVec4 &);
    double (*scalar)(double);
};

// Each vector function is the scalar function per component, x first (catches miswiring).
TEST(LinalVec, ComponentWiseMatchesScalarFunctions) {
    const UnaryRow rows[] = {
        {"floor", linal::floor<double, 4>, [](double c) { return std::floor(c); }},
        {"ceil", linal::ceil<double, 4>, [](double c) { return std::ceil(c); }},
        {"trunc", linal::trunc<double, 4>, [](double c) { return std::trunc(c); }},
        {"round", linal::round<double, 4>, [](double c) { return std::round(c); }},
        {"exp", linal::exp<double, 4>, [](double c) { return std::exp(c); }},
        {"exp2", linal::exp2<double, 4>, [](double c) { return std::exp2(c); }},
        {"ln", linal::ln<double, 4>, [](double c) { return std::log(c); }},
        {"log2", linal::log2<double, 4>, [](double c) { return std::log2(c); }},
        {"sqrt", linal::sqrt<double, 4>, [](double c) { return std::sqrt(c); }},
        {"sin", linal::sin<double, 4>, [](double c) { return std::sin(c); }},
        {"cos", linal::cos<double, 4>, [](double c) { return std::cos(c); }},
        {"recip", linal::recip<double, 4>, [](double c) { return 1.0 / c; }},
        {"abs", linal::abs<double, 4>, [](double c) { return std::fabs(c); }},
    };
    // The inputs include halves, signed zeros, infinities and a tiny value, so a swapped function
    // or a lost sign shows up in the bits.
    const DVec4 inputs[] = {{0.5, -1.75, 3.0, 100.25}, {-0.0, 0.0, inf, -inf}, {2.5, -2.5, 1e-300, 7.0}};
    for (const auto &row : rows) {
        for (const auto &in : inputs) {
            DVec4 got = row.vec(in);
            for (std::size_t i = 0; i < 4; ++i) {
                double want = row.scalar(in[i]);
                // A NaN result only has to be NaN, since its sign bit is not fixed.
                if (std::isnan(want)) EXPECT_TRUE(std::isnan(got[i])) << row.name;
                else EXPECT_EQ(bits(got[i]), bits(want)) << row.name << " component " << i;
            }
        }
    }
    // sin_cos returns the sine vector and the cosine vector, each equal to the separate scalar
    // calls.
    auto [s, c] = linal::sin_cos(DVec3{0.5, 1.0, -2.0});
    expect_bits(s, DVec3{std::sin(0.5), std::sin(1.0), std::sin(-2.0)});
    expect_bits(c, DVec3{std::cos(0.5), std::cos(1.0), std::cos(-2.0)});
}

TEST(LinalVec, RoundingFamilyClosedForms) {
    // fract keeps the sign of x, so -1.25 gives -0.25; fract_gl counts up from the floor, so -1.25
    // gives 0.75.
    expect_bits(linal::fract(DVec3{-1.25, 1.25, -0.0}), DVec3{-0.25, 0.25, 0.0});
    expect_bits(linal::fract_gl(DVec3{-1.25, 1.25, -0.0}), DVec3{0.75, 0.25, 0.0});
    // Halves round away from zero, so 2.5 gives 3 and 0.5 gives 1.
    expect_bits(linal::round(DVec3{2.5, -2.5, 0.5}), DVec3{3, -3, 1});
    // signum follows the sign bit: +0.0 gives 1 and -0.0 gives -1.
    expect_bits(linal::signum(DVec4{0.0, -0.0, -inf, 3}), DVec4{1, -1, -1, 1});
    DVec2 sn = linal::signum(DVec2{nan, -nan});
    // NaN and -NaN map to the same bit pattern, so the input NaN is not passed through unchanged.
    EXPECT_EQ(bits(sn.x), 0x7FF8000000000000u);
    EXPECT_EQ(bits(sn.y), 0x7FF8000000000000u);
    expect_bits(linal::abs(DVec2{-0.0, -nan}), DVec2{0.0, nan});
    EXPECT_EQ(bits(linal::abs(DVec2{-0.0, -nan}).y), 0x7FF8000000000000u);  // only the sign bit cleared
    // copysign takes the sign bit even from -0.0 and from -NaN.
    expect_bits(linal::copysign(DVec3{1, -2, 3}, DVec3{-0.0, 0.0, -nan}), DVec3{-1, 2, -3});
    expect_bits(linal::powf(DVec3{2, 9, -8}, 0.5), DVec3{std::sqrt(2.0), 3, nan});
}

TEST(LinalVec, EuclideanDivisionTableAndIdentity) {
    // -7 by 3 gives remainder 2 and quotient -3; -7 by -3 gives remainder 2 and quotient 3. fmod
    // truncates instead, giving -1, and gives NaN for a zero divisor.
    expect_bits(linal::rem_euclid(DVec3{-7, 7, -7}, DVec3{3, 3, -3}), DVec3{2, 1, 2});
    expect_bits(linal::div_euclid(DVec3{-7, 7, -7}, DVec3{3, 3, -3}), DVec3{-3, 2, 3});
    expect_bits(linal::fmod(DVec3{-7, 7, 1}, DVec3{3, 3, 0}), DVec3{-1, 1, nan});
    // On integers the pair is Euclid's: a = b*q + r with 0 <= r < |b|.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> d(-50, 50);
    for (int i = 0; i < 500; ++i) {
        int a = d(rng), b = d(rng);
        // A zero divisor has no quotient, so it is skipped. The y lanes divide 0 by 1 so that they
        // stay finite.
        if (b == 0) continue;
        double q = linal::div_euclid(DVec2{double(a), 0}, DVec2{double(b), 1}).x;
        double r = linal::rem_euclid(DVec2{double(a), 0}, DVec2{double(b), 1}).x;
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, std::abs(b));
        // Small integers are exact in double, so the identity is checked with no tolerance.
        EXPECT_EQ(double(b) * q + r, double(a)) << a << " " << b;
    }
}

TEST(LinalVec, MulAddIsTheOnlyFusedOperation) {
    const double a = 1.0 + 0x1p-52, m = 1.0 - 0x1p-52;
    // The exact product is 1 - 2^-104. Rounding once after adding -1 keeps -2^-104; rounding the
    // product first would give 0.
    EXPECT_EQ(linal::mul_add(DVec2{a, 2}, DVec2{m, 3}, DVec2{-1, 1}).x, -0x1p-104);
    EXPECT_EQ(linal::mul_add(DVec2{a, 2}, DVec2{m, 3}, DVec2{-1, 1}).y, 7.0);
    // lerp with the same numbers rounds every product.
    EXPECT_EQ((DVec2{a, 0} * DVec2{m, 0} + DVec2{-1, 0}).x, 0.0);
}

// ---- reductions -------------------------------------------------------------------------------

TEST(LinalVec, ElementFoldsFromTheRight) {
    // Each row holds the input and the expected min_element and max_element.
    struct Row {
        DVec4 v;
        double min4, max4;
    } rows[] = {
        {{1, 2, 3, 4}, 1, 4},        {{nan, 1, 2, 0}, 0, 2},  // x < m is false for a NaN x
        {{1, nan, 2, 0}, 0, 2},                               // y's NaN loses against the fold of z, w
        {{1, 2, 3, nan}, nan, nan},                           // w seeds the fold; nothing compares with it
        {{-0.0, 0.0, 5, 5}, 0.0, 5},
    };
    // In the last row the fold starts from w = 5, takes y = +0.0, then x = -0.0; since -0.0 < +0.0
    // is false, the minimum stays +0.0.
    for (const auto &r : rows) {
        double mn = linal::min_element(r.v), mx = linal::max_element(r.v);
        // Non-NaN results are compared by bits, so +0.0 and -0.0 are told apart.
        if (std::isnan(r.min4)) EXPECT_TRUE(std::isnan(mn));
        else EXPECT_EQ(bits(mn), bits(r.min4));
        if (std::isnan(r.max4)) EXPECT_TRUE(std::isnan(mx));
        else EXPECT_EQ(bits(mx), bits(r.max4));
    }
    EXPECT_EQ(linal::min_element(DVec3{2, 1, 3}), 1.0);
    EXPECT_EQ(linal::max_element(DVec3{2, 1, 3}), 3.0);
    // Three components fold the same way: a NaN in x is dropped, while a NaN in z seeds the fold
    // and survives.
    EXPECT_EQ(linal::max_element(DVec3{nan, 1, 3}), 3.0);
    EXPECT_TRUE(std::isnan(linal::max_element(DVec3{1, 3, nan})));
    EXPECT_EQ(linal::min_element(DVec2{1, 2}), 1.0);
    EXPECT_EQ(linal::min_element(DVec2{nan, 2}), 2.0);
    EXPECT_TRUE(std::isnan(linal::max_element(DVec2{1, nan})));
}

TEST(LinalVec, PositionsTable) {
    // A tie returns the lowest index, so 5, 5, 1 gives 0.
    EXPECT_EQ(linal::max_position(DVec3{5, 5, 1}), 0u);
    EXPECT_EQ(linal::min_position(DVec3{1, 5, 5}), 0u);
    EXPECT_EQ(linal::min_position(DVec3{2, 1, 1}), 1u);
    // A NaN in x is reported as the position, here and for max_position of (NaN, 1, 2, 0). A NaN
    // in y is passed over in favour of index 2.
    EXPECT_EQ(linal::min_position(DVec3{nan, 1, 0}), 0u);
    EXPECT_EQ(linal::min_position(DVec3{3, nan, 1}), 2u);
    EXPECT_EQ(linal::max_position(DVec4{5, 5, 1, 5}), 0u);
    EXPECT_EQ(linal::max_position(DVec4{nan, 1, 2, 0}), 0u);
    EXPECT_EQ(linal::max_position(DVec4{1, 3, 3, 2}), 1u);
    // A strictly larger later value beats the earlier tie, so 1, 3, 3, 4 gives 3.
    EXPECT_EQ(linal::max_position(DVec4{1, 3, 3, 4}), 3u);
    EXPECT_EQ(linal::min_position(DVec4{4, 3, 3, 2}), 3u);
    // Two components answer by <= and >=, so a NaN on either side gives 1.
    EXPECT_EQ(linal::max_position(DVec2{3, 3}), 0u);
    EXPECT_EQ(linal::min_position(DVec2{3, 3}), 0u);
    EXPECT_EQ(linal::max_position(DVec2{nan, 3}), 1u);
    EXPECT_EQ(linal::max_position(DVec2{3, nan}), 1u);
    EXPECT_EQ(linal::min_position(DVec2{nan, 3}), 1u);
    EXPECT_EQ(linal::min_position(DVec2{3, nan}), 1u);
    EXPECT_EQ(linal::min_position(DVec2{3, 1}), 1u);
}

TEST(LinalVec, Tests) {
    // is_finite needs every component finite. is_nan is true if any component is NaN, and
    // infinities are not NaN.
    EXPECT_TRUE(linal::is_finite(DVec3{1, -1e308, 0}));
    EXPECT_FALSE(linal::is_finite(DVec3{1, inf, 0}));
    EXPECT_FALSE(linal::is_finite(DVec4{1, 0, 0, nan}));
    EXPECT_TRUE(linal::is_nan(DVec4{1, 0, 0, nan}));
    EXPECT_FALSE(linal::is_nan(DVec2{inf, -inf}));
    // The bound is inclusive: a difference of exactly 0.5 passes, while 0.6 fails.
    EXPECT_TRUE(linal::abs_diff_eq(DVec3{1, 2, 3}, DVec3{1.5, 2, 2.5}, 0.5));
    EXPECT_FALSE(linal::abs_diff_eq(DVec3{1, 2, 3}, DVec3{1.5, 2, 2.4}, 0.5));
    // A NaN component never compares equal, even with an infinite tolerance, and a NaN tolerance
    // rejects equal vectors.
    EXPECT_FALSE(linal::abs_diff_eq(DVec3{1, 2, nan}, DVec3{1, 2, nan}, inf));
    EXPECT_FALSE(linal::abs_diff_eq(DVec3{1, 2, 3}, DVec3{1, 2, 3}, nan));
}

// ---- products ---------------------------------------------------------------------------------

TEST(LinalVec, CrossClosedFormsAndProperties) {
    expect_bits(linal::cross(DVec3{1, 0, 0}, DVec3{0, 1, 0}), DVec3{0, 0, 1});
    expect_bits(linal::cross(Vec3{0, 1, 0}, Vec3{0, 0, 1}), Vec3{1, 0, 0});
    DVec3 a{1.1, 2.2, 3.3}, b{-0.7, 0.4, 9.1};
    // Each component is one difference of two products, in the usual cyclic order, pinned bit for
    // bit.
    expect_bits(linal::cross(a, b), DVec3{2.2 * 9.1 - 3.3 * 0.4, 3.3 * -0.7 - 1.1 * 9.1, 1.1 * 0.4 - 2.2 * -0.7});
    // Perpendicular to both factors, anti-commutative bit for bit.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200; ++i) {
        DVec3 p = random_vec(rng), q = random_vec(rng);
        DVec3 c = linal::cross(p, q);
        // The rounding error of dot(c, p) grows with |p|^2 |q|, so the bound is relative to that
        // product.
        double scale = linal::length(p) * linal::length(q) * linal::length(p);
        EXPECT_LE(std::fabs(linal::dot(c, p)), 1e-13 * scale);
        // Swapping the factors swaps the two products in each difference. Round-to-nearest is
        // symmetric, so the result is the exact negation.
        expect_bits(linal::cross(q, p), -c);
    }
}

TEST(LinalVec, FloatDotAgainstDoubleOracle) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    for (int i = 0; i < 500; ++i) {
        Vec3 a{d(rng), d(rng), d(rng)}, b{d(rng), d(rng), d(rng)};
        // Each product of two floats is exact in double, so the oracle rounds only its two
        // additions, made in the same order.
        double exact = (double(a.x) * b.x + double(a.y) * b.y) + double(a.z) * b.z;
        double mag = (std::fabs(double(a.x) * b.x) + std::fabs(double(a.y) * b.y)) + std::fabs(double(a.z) * b.z);
        // Four float ulps of the summed magnitudes bound the rounding of three products and two
        // additions.
        EXPECT_LE(std::fabs(linal::dot(a, b) - exact), 4 * 0x1p-24 * mag);
        EXPECT_EQ(linal::length(a), std::sqrt(linal::dot(a, a)));
    }
}

// ---- normalisation ----------------------------------------------------------------------------

TEST(LinalVec, NormalizeMultipliesByReciprocal) {
    EXPECT_EQ(linal::length(DVec3{3, 4, 0}), 5.0);
    // The components are multiplied by 1/5 rather than divided by 5, and the two can differ in the
    // last bit.
    expect_bits(linal::normalize(DVec3{3, 4, 0}), DVec3{3 * (1.0 / 5.0), 4 * (1.0 / 5.0), 0});
    EXPECT_TRUE(all_nan(linal::normalize(DVec3{0, 0, 0})));
    EXPECT_FALSE(linal::try_normalize(DVec3{0, 0, 0}).has_value());
    // Infinite and NaN lengths give no value, just as zero does.
    EXPECT_FALSE(linal::try_normalize(DVec3{inf, 0, 0}).has_value());
    EXPECT_FALSE(linal::try_normalize(DVec3{nan, 1, 0}).has_value());
    expect_bits(*linal::try_normalize(DVec3{0, 0, 2}), DVec3{0, 0, 1});
    expect_bits(linal::normalize_or_zero(DVec3{0, 0, 0}), DVec3{0, 0, 0});
    expect_bits(linal::normalize_or(DVec3{0, 0, 0}, DVec3{0, 0, 1}), DVec3{0, 0, 1});
    auto [n0, l0] = linal::normalize_and_length(DVec3{0, 0, 0});
    // A zero vector normalises to the x axis with a length of +0.0, for both 3 and 4 components.
    expect_bits(n0, DVec3{1, 0, 0});
    EXPECT_EQ(bits(l0), bits(0.0));
    auto [n4, l4] = linal::normalize_and_length(DVec4{0, 0, 0, 0});
    expect_bits(n4, DVec4{1, 0, 0, 0});
    EXPECT_EQ(l4, 0.0);
    // The sign is kept: (0, -4) gives (0, -1) with length 4.
    auto [n, l] = linal::normalize_and_length(DVec2{0, -4});
    expect_bits(n, DVec2{0, -1});
    EXPECT_EQ(l, 4.0);
    // A subnormal length still has a usable reciprocal only while it stays finite.
    EXPECT_FALSE(linal::try_normalize(DVec2{4.9e-324, 0}).has_value());
    // Random vectors come out unit length to a few ulps.
    std::mt19937_64 rng(5);
    for (int i = 0; i < 200; ++i) {
        DVec3 v = random_vec(rng, 1e3);
        EXPECT_NEAR(linal::length(linal::normalize(v)), 1.0, 4e-16);
        EXPECT_TRUE(linal::is_normalized(linal::normalize(v)));
    }
}

TEST(LinalVec, LengthClampsDivideThenScale) {
    DVec3 v{3, 4, 0};
    // The length 5 exceeds the max of 2, so v is divided by its length and then multiplied by 2,
    // matching (v / 5) * 2 bit for bit.
    expect_bits(linal::clamp_length(v, 1, 2), (v / 5.0) * 2.0);
    expect_bits(linal::clamp_length(v, 6, 8), (v / 5.0) * 6.0);
    expect_bits(linal::clamp_length(v, 1, 6), v);
    expect_bits(linal::clamp_length_max(v, 2), (v / 5.0) * 2.0);
    expect_bits(linal::clamp_length_max(v, 5), v);
    expect_bits(linal::clamp_length_min(v, 10), (v / 5.0) * 10.0);
    expect_bits(linal::clamp_length_min(v, 1), v);
    // A zero vector has no direction to scale, so every component is NaN.
    EXPECT_TRUE(all_nan(linal::clamp_length_min(DVec3{0, 0, 0}, 1)));
    // No check that min <= max: the min branch is taken first.
    expect_bits(linal::clamp_length(v, 6, 1), (v / 5.0) * 6.0);
}

// ---- interpolation and optics -----------------------------------------------------------------

TEST(LinalVec, InterpolationClosedForms) {
    expect_bits(linal::lerp(DVec3{0, 0, 0}, DVec3{2, 4, 8}, 0.5), DVec3{1, 2, 4});
    // s = 2 extrapolates: x is 1 + 2 * (2 - 1) = 3.
    expect_bits(linal::lerp(DVec3{1, 1, 1}, DVec3{2, 4, 8}, 2.0), DVec3{3, 7, 15});
    DVec3 a{0.1, 0.2, 0.3}, b{0.7, -0.4, 1e10};
    double s = 0.3;
    // lerp is evaluated as a(1 - s) + b s, and this form is pinned bit for bit; large components
    // such as 1e10 make other groupings round differently.
    expect_bits(linal::lerp(a, b, s),
                DVec3{0.1 * (1 - s) + 0.7 * s, 0.2 * (1 - s) + -0.4 * s, 0.3 * (1 - s) + 1e10 * s});
    expect_bits(linal::midpoint(DVec3{1, 2, 3}, DVec3{3, 2, -3}), DVec3{2, 2, 0});
    // A step of 20 exceeds the distance of 9, so the result snaps to the target.
    expect_bits(linal::move_towards(DVec3{1, 0, 0}, DVec3{10, 0, 0}, 20), DVec3{10, 0, 0});
    expect_bits(linal::move_towards(DVec3{1, 0, 0}, DVec3{10, 0, 0}, 2), DVec3{3, 0, 0});
    // A negative step moves away from the target: x goes from 1 to 0.
    expect_bits(linal::move_towards(DVec3{1, 0, 0}, DVec3{10, 0, 0}, -1), DVec3{0, 0, 0});
    EXPECT_TRUE(all_nan(linal::move_towards(DVec3{nan, 0, 0}, DVec3{10, 0, 0}, 1)));
}

TEST(LinalVec, ProjectionsAgainstGeometry) {
    // b need not be unit length: (3, 4, 5) projected onto (2, 0, 0) gives (3, 0, 0).
    expect_bits(linal::project_onto(DVec3{3, 4, 5}, DVec3{2, 0, 0}), DVec3{3, 0, 0});
    expect_bits(linal::reject_from(DVec3{3, 4, 5}, DVec3{2, 0, 0}), DVec3{0, 4, 5});
    expect_bits(linal::project_onto_normalized(DVec3{3, 4, 5}, DVec3{0, 1, 0}), DVec3{0, 4, 0});
    expect_bits(linal::reject_from_normalized(DVec3{3, 4, 5}, DVec3{0, 1, 0}), DVec3{3, 0, 5});
    // A zero b has zero length to divide by, so the result is NaN.
    EXPECT_TRUE(all_nan(linal::project_onto(DVec3{3, 4, 5}, DVec3{0, 0, 0})));
    std::mt19937_64 rng(9);
    for (int i = 0; i < 200; ++i) {
        DVec3 a = random_vec(rng), b = random_vec(rng);
        DVec3 p = linal::project_onto(a, b), r = linal::reject_from(a, b);
        double scale = linal::length(a) * linal::length(b);
        EXPECT_LE(linal::length(linal::cross(p, b)), 1e-13 * scale);  // along b
        EXPECT_LE(std::fabs(linal::dot(r, b)), 1e-13 * scale);        // across b
        EXPECT_TRUE(linal::abs_diff_eq(p + r, a, 1e-13 * linal::length(a)));
        // Explicit evaluation order, bit for bit.
        double rcp = 1.0 / linal::length_squared(b);
        // The grouping is fixed: projection is b * (dot(a, b) * rcp) and rejection is a - rcp * (b
        // * dot(b, a)).
        expect_bits(p, b * (linal::dot(a, b) * rcp));
        expect_bits(r, a - rcp * (b * linal::dot(b, a)));
    }
}

TEST(LinalVec, ReflectAndRefract) {
    expect_bits(linal::reflect(DVec3{1, -1, 0}, DVec3{0, 1, 0}), DVec3{1, 1, 0});
    // With n = (0, 2, 0), dot = -2, so i - 2 * (-2) * n = (1, -1 + 8, 0). The normal is used
    // without normalising.
    expect_bits(linal::reflect(DVec3{1, -1, 0}, DVec3{0, 2, 0}), DVec3{1, 7, 0});  // normal not normalised
    expect_bits(linal::refract(DVec3{0, -1, 0}, DVec3{0, 1, 0}, 1.0), DVec3{0, -1, 0});
    // The tangential part is 0.8 * 1.5 = 1.2, which exceeds 1, so the result is the zero vector. A
    // NaN eta gives the same zero result.
    expect_bits(linal::refract(DVec3{0.8, -0.6, 0}, DVec3{0, 1, 0}, 1.5), DVec3{0, 0, 0});
    expect_bits(linal::refract(DVec3{0.8, -0.6, 0}, DVec3{0, 1, 0}, nan), DVec3{0, 0, 0});
    // Snell's law on random incidence angles: sin(out) = eta * sin(in).
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> ang(0.0, 1.5), eta_d(0.3, 1.0);
    for (int i = 0; i < 200; ++i) {
        double th = ang(rng), eta = eta_d(rng);
        DVec3 in{std::sin(th), -std::cos(th), 0};
        // With a unit incident ray and unit normal, the refracted ray has unit length, a
        // tangential part of eta sin(in), and keeps going downward.
        DVec3 out = linal::refract(in, DVec3{0, 1, 0}, eta);
        EXPECT_NEAR(linal::length(out), 1.0, 1e-14);
        EXPECT_NEAR(out.x, eta * std::sin(th), 1e-14);
        EXPECT_LT(out.y, 0.0);
    }
}

TEST(LinalVec, AngleBetweenAgainstAtan2) {
    // In these exact cases, perpendicular vectors give acos(0), and opposite vectors of different
    // lengths give pi.
    EXPECT_EQ(linal::angle_between(DVec3{1, 0, 0}, DVec3{0, 1, 0}), std::acos(0.0));
    EXPECT_EQ(linal::angle_between(DVec3{1, 0, 0}, DVec3{-2, 0, 0}), std::numbers::pi);
    EXPECT_EQ(linal::angle_between(DVec3{1, 1, 1}, DVec3{1, 1, 1}), 0.0);  // clamped from 1+ulp
    // A zero vector gives NaN.
    EXPECT_TRUE(std::isnan(linal::angle_between(DVec3{0, 0, 0}, DVec3{1, 0, 0})));
    std::mt19937_64 rng(17);
    for (int i = 0; i < 200; ++i) {
        DVec3 a = random_vec(rng), b = random_vec(rng);
        double want = std::atan2(linal::length(linal::cross(a, b)), linal::dot(a, b));
        // The 1e-7 tolerance against the atan2 oracle is loose compared with the exact cases
        // above.
        EXPECT_NEAR(linal::angle_between(a, b), want, 1e-7);
    }
}

TEST(LinalVec, DimensionChanges) {
    // extend appends the given component, and truncate drops the last one.
    expect_bits(linal::extend(DVec3{1, 2, 3}, 4), DVec4{1, 2, 3, 4});
    expect_bits(linal::extend(DVec2{1, 2}, 3), DVec3{1, 2, 3});
    expect_bits(linal::truncate(DVec3{1, 2, 3}), DVec2{1, 2});
    expect_bits(linal::truncate(DVec4{1, 2, 3, 4}), DVec3{1, 2, 3});
}

// ---- the plane --------------------------------------------------------------------------------

TEST(LinalVec2, PerpAndComplexProduct) {
    // perp is (-y, x), so (1, 0) gives (-0.0, 1).
    expect_bits(linal::perp(DVec2{1, 0}), DVec2{-0.0, 1});
    // perp_dot is positive when b lies counter-clockwise of a.
    EXPECT_EQ(linal::perp_dot(DVec2{1, 0}, DVec2{0, 1}), 1.0);
    EXPECT_EQ(linal::perp_dot(DVec2{0, 1}, DVec2{1, 0}), -1.0);
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> d(-10, 10);
    for (int i = 0; i < 200; ++i) {
        DVec2 a{d(rng), d(rng)}, b{d(rng), d(rng)};
        std::complex<double> p = std::complex<double>(a.x, a.y) * std::complex<double>(b.x, b.y);
        // rotate is complex multiplication, bit for bit equal to the std::complex product for
        // these finite inputs.
        expect_bits(linal::rotate(a, b), DVec2{p.real(), p.imag()});
    }
}

TEST(LinalVec2, SignedAngle) {
    const double pi = std::numbers::pi;
    // The angle is signed: counter-clockwise is positive, clockwise is negative, and opposite
    // gives +pi.
    EXPECT_EQ(linal::angle_to(DVec2{1, 0}, DVec2{0, 1}), pi / 2);
    EXPECT_EQ(linal::angle_to(DVec2{1, 0}, DVec2{0, -1}), -pi / 2);
    EXPECT_EQ(linal::angle_to(DVec2{1, 0}, DVec2{-1, 0}), pi);
    EXPECT_TRUE(std::isnan(linal::angle_to(DVec2{0, 0}, DVec2{1, 0})));
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> d(-10, 10);
    for (int i = 0; i < 200; ++i) {
        DVec2 a{d(rng), d(rng)}, b{d(rng), d(rng)};
        double want = std::atan2(linal::perp_dot(a, b), linal::dot(a, b));
        EXPECT_NEAR(linal::angle_to(a, b), want, 1e-7);
    }
}

TEST(LinalVec2, RotateTowards) {
    // A step of 10 reaches the target direction; x is pinned bit for bit rather than 0.
    expect_bits(*linal::rotate_towards(DVec2{1, 0}, DVec2{0, 1}, 10.0), DVec2{6.123233995736766e-17, 1});
    DVec2 away = *linal::rotate_towards(DVec2{2, 0}, DVec2{0, 1}, -10.0);
    EXPECT_NEAR(away.x, 0.0, 1e-15);
    // Turning away with a large step stops opposite the target, and self's length of 2 is kept.
    EXPECT_EQ(away.y, -2.0);
    expect_bits(*linal::rotate_towards(DVec2{2, 0}, DVec2{0, 1}, 0.0), DVec2{2, 0});
    // A partial step of 0.25 keeps self's length of 3; the target's length of 5 plays no part.
    DVec2 part = *linal::rotate_towards(DVec2{3, 0}, DVec2{0, 5}, 0.25);
    EXPECT_NEAR(linal::length(part), 3.0, 1e-15);
    EXPECT_NEAR(std::atan2(part.y, part.x), 0.25, 1e-15);
    // A NaN step gives a NaN vector, not an empty result.
    EXPECT_TRUE(linal::is_nan(*linal::rotate_towards(DVec2{2, 0}, DVec2{0, 1}, nan)));
    // A zero self or an infinite target gives no value.
    EXPECT_FALSE(linal::rotate_towards(DVec2{0, 0}, DVec2{0, 1}, 1.0).has_value());
    EXPECT_FALSE(linal::rotate_towards(DVec2{1, 0}, DVec2{inf, 1}, 1.0).has_value());
}

}  // namespace

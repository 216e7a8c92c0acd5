// Between the precisions: the narrowing of doubles to floats at its rounding boundaries, exact
// widening, and the shortest digits of floats, which are those of the float, not of the double it
// widens to.
#include <linal/digits.hpp>
#include <linal/narrow.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr float finf = std::numeric_limits<float>::infinity();

struct NarrowCase {
    double in;
    std::uint32_t out;  // the float's bits
};

// Hand-worked boundaries: the largest float and the tie above it, ties to even in the normal range,
// the subnormal range and its underflow, signed zeros.
const NarrowCase narrow_cases[] = {
    {0.1, 0x3DCCCCCD},
    {-0.0, 0x80000000},
    {0.0, 0x00000000},
    {0x1.fffffep127, 0x7F7FFFFF},         // the largest float
    {0x1.fffffefffffffp127, 0x7F7FFFFF},  // just below the tie: rounds down
    {0x1.ffffffp127, 0x7F800000},         // the tie goes to the even neighbour, 2^128 = inf
    {-0x1.ffffffp127, 0xFF800000},
    {1e39, 0x7F800000},
    {-1e39, 0xFF800000},
    {std::numeric_limits<double>::max(), 0x7F800000},
    {-std::numeric_limits<double>::infinity(), 0xFF800000},
    {1.0 + 0x1p-24, 0x3F800000},            // tie, even neighbour is 1
    {1.0 + 3 * 0x1p-24, 0x3F800002},        // tie, even neighbour is above
    {1.0 + 0x1p-24 + 0x1p-40, 0x3F800001},  // above the tie
    {0x1p-149, 0x00000001},                 // the smallest subnormal
    {0x1p-150, 0x00000000},                 // tie with zero: zero is even
    {0x1.8p-150, 0x00000001},
    {-0x1p-151, 0x80000000},
    {16777217.0, 0x4B800000},  // 2^24 + 1 is a tie: 2^24
};

TEST(NarrowF32, RoundsToNearestAndOverflowsToInfinity) {
    for (const auto &c : narrow_cases)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(linal::narrow_f32(c.in)), c.out) << std::hexfloat << c.in;
}

TEST(NarrowF32, NanStaysNanWithItsLeadingPayloadBits) {
    const double quiet_payload = std::bit_cast<double>(std::uint64_t{0x7FFC000000000000});
    EXPECT_EQ(std::bit_cast<std::uint32_t>(linal::narrow_f32(quiet_payload)), 0x7FE00000u);
    const double negative = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});
    EXPECT_EQ(std::bit_cast<std::uint32_t>(linal::narrow_f32(negative)), 0xFFC00000u);
}

// Random doubles across the whole float range and beyond: no float is nearer than the result (or
// the result is the infinity past the largest).
TEST(NarrowF32, NearestOfTheTwoNeighbours) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-160, 140);
    for (int i = 0; i < 200000; ++i) {
        const double v = std::ldexp(mantissa(rng), exponent(rng)) * (i % 2 ? -1.0 : 1.0);
        const float f = linal::narrow_f32(v);
        if (std::fabs(v) >= 0x1.ffffffp127) {
            EXPECT_EQ(f, v > 0 ? finf : -finf);
            continue;
        }
        const float toward_zero = std::nextafter(f, 0.0f);
        const float away = std::nextafter(f, v > 0 ? finf : -finf);
        const double err = std::fabs(static_cast<double>(f) - v);
        EXPECT_LE(err, std::fabs(static_cast<double>(toward_zero) - v)) << std::hexfloat << v;
        if (std::isfinite(away)) {
            EXPECT_LE(err, std::fabs(static_cast<double>(away) - v)) << std::hexfloat << v;
        }
    }
}

TEST(Narrow, VectorsQuaternionsMatricesAndAffinesComponentByComponent) {
    const linal::DVec3 v{0.1, 1e39, -0.0};
    const linal::Vec3 n = linal::narrow(v);
    EXPECT_EQ(n.x, 0.1f);
    EXPECT_EQ(n.y, finf);
    EXPECT_TRUE(std::signbit(n.z));
    const linal::Quat q = linal::narrow(linal::DQuat{0.1, 0.2, 0.3, 1e40});
    EXPECT_EQ(q.x, 0.1f);
    EXPECT_EQ(q.z, 0.3f);
    EXPECT_EQ(q.w, finf);
    const linal::DMat3 m{{1.0, 0.1, 0.2}, {0.3, 1.0, 0.4}, {0.5, 0.6, -1e39}};
    const linal::Mat3 mn = linal::narrow(m);
    EXPECT_EQ(mn.y_axis.x, 0.3f);
    EXPECT_EQ(mn.z_axis.z, -finf);
    const linal::Affine3 a = linal::narrow(linal::DAffine3{m, {0.7, 0.8, 0.9}});
    EXPECT_EQ(a.matrix3.x_axis.y, 0.1f);
    EXPECT_EQ(a.translation.z, 0.9f);
    const linal::DMat3 w = linal::widen(mn);
    EXPECT_EQ(w.x_axis.y, static_cast<double>(0.1f));
}

std::string positional(float v) {
    std::string s;
    linal::append_positional(s, v);
    return s;
}

// The shortest digits that read back to the same float; what the double of equal value would need
// is much longer.
TEST(FloatDigits, ShortestTextOfTheFloat) {
    EXPECT_EQ(positional(0.1f), "0.1");
    EXPECT_EQ(positional(0.3f), "0.3");
    EXPECT_EQ(positional(1.0000001f), "1.0000001");
    EXPECT_EQ(positional(16777216.0f), "16777216");
    EXPECT_EQ(positional(0.8660254f), "0.8660254");
    EXPECT_EQ(positional(3.4028235e38f), "340282350000000000000000000000000000000");
    EXPECT_EQ(positional(0x1p-149f), "0.000000000000000000000000000000000000000000001");
    EXPECT_EQ(positional(-0.0f), "-0");
    EXPECT_EQ(positional(finf), "inf");
    EXPECT_EQ(positional(-finf), "-inf");
    EXPECT_EQ(positional(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(positional(static_cast<float>(0.1f)), "0.1");
    std::string d;
    linal::append_positional(d, static_cast<double>(0.1f));
    EXPECT_EQ(d, "0.10000000149011612");
}

// Every text reads back to the same float.
TEST(FloatDigits, ReadsBackToTheSameFloat) {
    std::mt19937 rng(11);
    for (int i = 0; i < 100000; ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(f) || f == 0.0f) continue;
        const std::string s = positional(f);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(s.c_str(), nullptr)), std::bit_cast<std::uint32_t>(f)) << s;
        const linal::Digits d = linal::shortest_digits(f);
        EXPECT_LE(d.n, 9u);
    }
}

}  // namespace

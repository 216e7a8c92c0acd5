#include <linal/vec.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using linal::DVec2;
using linal::DVec3;
using linal::DVec4;
using linal::Vec3;

template <class T>
auto bits(T v) {
    if constexpr (sizeof(T) == 8) return std::bit_cast<std::uint64_t>(v);
    else return std::bit_cast<std::uint32_t>(v);
}

template <class T, std::size_t N>
void expect_bits(const linal::Vector<T, N> &got, const linal::Vector<T, N> &want) {
    for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(bits(got[i]), bits(want[i])) << "component " << i;
}

TEST(LinalVec, NamedMembersAndIndexAgree) {
    DVec4 v{1, 2, 3, 4};
    EXPECT_EQ(v[0], v.x);
    EXPECT_EQ(v[1], v.y);
    EXPECT_EQ(v[2], v.z);
    EXPECT_EQ(v[3], v.w);
    v[2] = 9;
    EXPECT_EQ(v.z, 9);
    Vec3 f{1.5f, -2.0f, 0.25f};
    EXPECT_EQ(f[1], -2.0f);
}

TEST(LinalVec, DotSumsLeftToRight) {
    // 1e16 + 1 loses the 1 in double; the other association would keep it.
    DVec3 a{1e16, 1, -1e16}, one{1, 1, 1};
    EXPECT_EQ(linal::dot(a, one), (1e16 + 1.0) + -1e16);
    EXPECT_EQ(linal::dot(a, one), 0.0);
    DVec4 b{1, 1e16, 1, -1e16};
    EXPECT_EQ(linal::dot(b, DVec4{1, 1, 1, 1}), 0.0);
    // In float: 2^24 + 1 rounds back to 2^24.
    Vec3 c{16777216.0f, 1.0f, -16777216.0f};
    EXPECT_EQ(linal::dot(c, Vec3{1.0f, 1.0f, 1.0f}), 0.0f);
}

TEST(LinalVec, CrossOfAxes) {
    expect_bits(linal::cross(DVec3{1, 0, 0}, DVec3{0, 1, 0}), DVec3{0, 0, 1});
    expect_bits(linal::cross(Vec3{0, 1, 0}, Vec3{0, 0, 1}), Vec3{1, 0, 0});
    // y*rz - z*ry etc., each product rounded on its own.
    DVec3 a{1.1, 2.2, 3.3}, b{-0.7, 0.4, 9.1};
    DVec3 want{2.2 * 9.1 - 3.3 * 0.4, 3.3 * -0.7 - 1.1 * 9.1, 1.1 * 0.4 - 2.2 * -0.7};
    expect_bits(linal::cross(a, b), want);
}

TEST(LinalVec, LengthAndNormalize) {
    EXPECT_EQ(linal::length(DVec3{3, 4, 0}), 5.0);
    EXPECT_EQ(linal::length(Vec3{0, 3, 4}), 5.0f);
    expect_bits(linal::normalize(DVec3{3, 4, 0}), DVec3{3 * (1.0 / 5.0), 4 * (1.0 / 5.0), 0});
    DVec3 n = linal::normalize(DVec3{0, 0, 0});
    EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
}

TEST(LinalVec, ArithmeticAndSelections) {
    DVec3 a{1, -2, 3}, b{4, 5, -6};
    expect_bits(a + b, DVec3{5, 3, -3});
    expect_bits(a - b, DVec3{-3, -7, 9});
    expect_bits(a * b, DVec3{4, -10, -18});
    expect_bits(a / DVec3{2, 4, 0}, DVec3{0.5, -0.5, std::numeric_limits<double>::infinity()});
    expect_bits(2.0 - a, DVec3{1, 4, -1});
    expect_bits(6.0 / DVec3{1, 2, 3}, DVec3{6, 3, 2});
    expect_bits(-DVec2{0, 1}, DVec2{-0.0, -1});
    expect_bits(linal::fmod(DVec3{-7, 7, 1}, DVec3::splat(3)), DVec3{-1, 1, 1});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    expect_bits(linal::min(DVec3{1, nan, 2}, DVec3{3, 0, 2}), DVec3{1, 0, 2});
    expect_bits(linal::max(DVec3{nan, 0, 0}, DVec3{5, -1, 0}), DVec3{5, 0, 0});
    expect_bits(linal::fmin(DVec3{nan, 1, 2}, DVec3{5, nan, 1}), DVec3{5, 1, 1});
    expect_bits(linal::abs(DVec3{-0.0, -1, 2}), DVec3{0, 1, 2});
    expect_bits(linal::lerp(DVec3{0, 0, 0}, DVec3{2, 4, 8}, 0.5), DVec3{1, 2, 4});
    EXPECT_TRUE((DVec3{0.0, 1, 2} == DVec3{-0.0, 1, 2}));
    EXPECT_FALSE((DVec3{nan, 1, 2} == DVec3{nan, 1, 2}));
}

}  // namespace

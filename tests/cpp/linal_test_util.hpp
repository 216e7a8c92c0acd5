// Comparison helpers shared by the math-type tests.
#pragma once

#include <linal/affine3.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>
#include <linal/quat.hpp>
#include <linal/vec.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace linal_test {

// Returns the raw bits of a scalar. 8-byte types map to uint64_t and anything else to uint32_t, so
// only float and double are handled.
template <class T>
auto bits(T v) {
    if constexpr (sizeof(T) == 8) return std::bit_cast<std::uint64_t>(v);
    else return std::bit_cast<std::uint32_t>(v);
}

// The comma operator sequences the calls, so x, y, z, w are always visited in that order and each
// component keeps a fixed flat index.
template <class T, class F>
void for_each(const linal::Quaternion<T> &q, F f) {
    f(q.x), f(q.y), f(q.z), f(q.w);
}
template <class T, std::size_t N, class F>
void for_each(const linal::Vector<T, N> &v, F f) {
    for (std::size_t i = 0; i < N; ++i) f(v[i]);
}
// Matrices are visited one column axis at a time, so Matrix3 element i is column i / 3, row i % 3.
template <class T, class F>
void for_each(const linal::Matrix3<T> &m, F f) {
    for_each(m.x_axis, f), for_each(m.y_axis, f), for_each(m.z_axis, f);
}
template <class T, class F>
void for_each(const linal::Matrix4<T> &m, F f) {
    for_each(m.x_axis, f), for_each(m.y_axis, f), for_each(m.z_axis, f), for_each(m.w_axis, f);
}
template <class T, class F>
void for_each(const linal::Affine<T> &a, F f) {
    // An Affine flattens to its twelve matrix entries followed by the translation.
    for_each(a.matrix3, f), for_each(a.translation, f);
}

template <class V>
std::vector<double> flat(const V &v) {
    std::vector<double> out;
    // Components are widened to double. Float values convert exactly, so comparing in double loses
    // nothing.
    for_each(v, [&out](auto e) { out.push_back(static_cast<double>(e)); });
    return out;
}

// Element by element within tol; NaN only matches NaN.
template <class V>
::testing::AssertionResult near(const V &got, const V &want, double tol) {
    const auto g = flat(got), w = flat(want);
    for (std::size_t i = 0; i < g.size(); ++i) {
        // A NaN result against a non-NaN wanted value fails, because a NaN difference never
        // satisfies <=.
        const bool ok = std::isnan(w[i]) ? std::isnan(g[i]) : std::fabs(g[i] - w[i]) <= tol;
        if (!ok)
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << g[i] << ", want " << w[i] << " (tol " << tol << ")";
    }
    return ::testing::AssertionSuccess();
}

// Bit for bit, so that -0.0 differs from 0.0; a wanted NaN matches any NaN.
template <class V>
::testing::AssertionResult same_bits(const V &got, const V &want) {
    const auto g = flat(got), w = flat(want);
    for (std::size_t i = 0; i < g.size(); ++i) {
        // A float -0.0 stays -0.0 after widening, so sign differences still show in the 64-bit
        // pattern.
        const bool ok = std::isnan(w[i]) ? std::isnan(g[i]) : bits(g[i]) == bits(w[i]);
        if (!ok) return ::testing::AssertionFailure() << "element " << i << ": got " << g[i] << ", want " << w[i];
    }
    return ::testing::AssertionSuccess();
}

template <class V>
bool all_nan(const V &v) {
    bool all = true;
    for_each(v, [&all](auto e) { all = all && std::isnan(e); });
    return all;
}

inline std::mt19937_64 &rng() {
    // Every test in the binary shares this one engine with a fixed seed. Runs repeat exactly, but
    // a test's inputs shift if earlier tests draw a different number of values.
    static std::mt19937_64 g(20261212);
    return g;
}
// A fresh distribution is built on each call and yields a value in [lo, hi).
inline double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng()); }

inline linal::DQuat random_unit_quat() {
    const linal::DQuat q{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    return linal::normalize(q);
}
inline linal::DVec3 random_vec3(double r = 10) { return {uniform(-r, r), uniform(-r, r), uniform(-r, r)}; }

}  // namespace linal_test

// Sums of products must round every product on its own. Each row below is built so that the
// fused result (one rounding of a*b + c) differs from the unfused one: with a = 1 + e and
// b = 1 - e the exact product 1 - e^2 rounds to 1, so a*b - 1 is 0 unfused and -e^2 fused.
#include <linal/affine3.hpp>
#include <linal/euler.hpp>
#include <linal/mat3.hpp>
#include <linal/mat4.hpp>
#include <linal/quat.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace linal;

template <class T>
struct Near1 {
    static constexpr T e = std::numeric_limits<T>::epsilon();
    static constexpr T a = T(1) + e;
    static constexpr T b = T(1) - e;
};

template <class T>
class Unfused : public ::testing::Test {};
using Scalars = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Unfused, Scalars);

// First make sure the data really separates the two: fma gives -e^2, the plain expression 0.
TYPED_TEST(Unfused, TheRowsSeparateFusedFromUnfused) {
    using T = TypeParam;
    volatile T a = Near1<T>::a, b = Near1<T>::b, c = T(-1);
    EXPECT_EQ(a * b + c, T(0));
    EXPECT_EQ(std::fma(T(a), T(b), T(c)), -(Near1<T>::e * Near1<T>::e));
}

// Every row: a value whose only sensible exact result is 0 unless the products were fused.
template <class T>
struct Row {
    const char *what;
    std::function<T()> eval;
};

template <class T>
std::vector<Row<T>> rows() {
    constexpr T a = Near1<T>::a, b = Near1<T>::b;
    using V3 = Vector<T, 3>;
    using V4 = Vector<T, 4>;
    using M3 = Matrix3<T>;
    using M4 = Matrix4<T>;
    using Q = Quaternion<T>;
    // x_axis.x * v.x + y_axis.x * v.y with x_axis.x = a, v.x = b, y_axis.x * v.y = -1.
    const M3 m3{{a, T(0), T(0)}, {T(-1), T(0), T(0)}, {T(0), T(0), T(0)}};
    const V3 v3{b, T(1), T(0)};
    const M4 m4{{a, T(0), T(0), T(0)}, {T(-1), T(0), T(0), T(0)}, {}, {}};
    const V4 v4{b, T(1), T(0), T(0)};
    return {
        {"Matrix3 * Vector3", [=] { return mul_vec3(m3, v3).x; }},
        {"Matrix3 * Matrix3", [=] { return mul_mat3(m3, M3{v3, v3, v3}).z_axis.x; }},
        {"Matrix3 transposed product", [=] { return mul_transpose_vec3(transpose(m3), v3).x; }},
        {"Matrix4 * Vector4", [=] { return mul_vec4(m4, v4).x; }},
        {"Matrix4 * Matrix4", [=] { return mul_mat4(m4, M4{v4, v4, v4, v4}).w_axis.x; }},
        {"Matrix4 transform_point3",
         [=] {
             return transform_point3(M4{{a, T(0), T(0), T(0)}, {}, {}, {T(-1), T(0), T(0), T(1)}}, V3{b, T(0), T(0)}).x;
         }},
        {"Matrix4 transform_vector3", [=] { return transform_vector3(m4, v3).x; }},
        {"Affine transform_point3", [=] { return transform_point3(Affine<T>{m3, V3{}}, v3).x; }},
        {"Affine translation after the matrix",
         [=] {
             return transform_point3(Affine<T>{M3{{a, T(0), T(0)}, {}, {}}, V3{T(-1), T(0), T(0)}}, V3{b, T(0), T(0)})
                 .x;
         }},
        // Hamilton x = w0*x1 + x0*w1 + ...: w0 = a, x1 = b, x0*w1 = -1.
        {"Quaternion * Quaternion", [=] { return mul_quat(Q{T(-1), T(0), T(0), a}, Q{b, T(0), T(0), T(1)}).x; }},
        // w = 0 and v.x = 0 leave x = q.x * 2d with d = (0*x + b*a) + 1*(-1).
        {"Quaternion * Vector3", [=] { return mul_vec3(Q{T(1), a, T(-1), T(0)}, V3{T(0), b, T(1)}).x; }},
        // (x cross y).z = a*b - 1*1 with x = (a, 1, 0), y = (1, b, 0), z = (0, 0, 1).
        {"Matrix3 determinant", [=] { return determinant(M3{{a, T(1), T(0)}, {T(1), b, T(0)}, {T(0), T(0), T(1)}}); }},
        // The minor m22*m33 - m23*m32 = a*b - 1.
        {"Matrix4 determinant",
         [=] {
             return determinant(
                 M4{{T(1), T(0), T(0), T(0)}, {T(0), T(1), T(0), T(0)}, {T(0), T(0), a, T(1)}, {T(0), T(0), T(1), b}});
         }},
    };
}

TYPED_TEST(Unfused, EveryProductIsRoundedAlone) {
    using T = TypeParam;
    for (const auto &r : rows<T>()) EXPECT_EQ(r.eval(), T(0)) << r.what;
}

}  // namespace

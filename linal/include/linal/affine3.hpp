// Affine transforms of 3-space: p -> matrix3 * p + translation. matrix3 may be any matrix.
#pragma once

#include <cmath>

#include "linal/mat3.hpp"
#include "linal/mat4.hpp"
#include "linal/quat.hpp"
#include "linal/vec.hpp"

namespace linal {

// Twelve numbers: the columns of the linear part and a translation. Points take both parts, and
// direction vectors take only the matrix.
template <class T>
struct Affine {
    Matrix3<T> matrix3;
    Vector<T, 3> translation;

    // Sends every point to the origin. Composing with it on either side gives a map that also
    // sends every point to a single point.
    static constexpr Affine zero() { return {Matrix3<T>::zero(), Vector<T, 3>{T(0), T(0), T(0)}}; }
    static constexpr Affine identity() { return {Matrix3<T>::identity(), Vector<T, 3>{T(0), T(0), T(0)}}; }
    static constexpr Affine from_cols(const Vector<T, 3> &x, const Vector<T, 3> &y, const Vector<T, 3> &z,
                                      const Vector<T, 3> &w) {
        // x, y and z become the matrix columns and w the translation, so w is where the origin
        // lands.
        return {Matrix3<T>{x, y, z}, w};
    }
    // Nine matrix elements column by column, then the translation.
    static constexpr Affine from_cols_array(const T (&a)[12]) {
        return {Matrix3<T>{{a[0], a[1], a[2]}, {a[3], a[4], a[5]}, {a[6], a[7], a[8]}},
                Vector<T, 3>{a[9], a[10], a[11]}};
    }
    static constexpr Affine from_mat3(const Matrix3<T> &m) { return {m, Vector<T, 3>{T(0), T(0), T(0)}}; }
    static constexpr Affine from_mat3_translation(const Matrix3<T> &m, const Vector<T, 3> &t) { return {m, t}; }
    // The fourth row of m is dropped.
    static constexpr Affine from_mat4(const Matrix4<T> &m) {
        return {mat3_from_mat4(m), Vector<T, 3>{m.w_axis.x, m.w_axis.y, m.w_axis.z}};
    }
    static constexpr Affine from_quat(const Quaternion<T> &q) { return from_mat3(Matrix3<T>::from_quat(q)); }
    static Affine from_axis_angle(const Vector<T, 3> &axis, T angle) {
        return from_mat3(Matrix3<T>::from_axis_angle(axis, angle));
    }
    static Affine from_rotation_x(T angle) { return from_mat3(Matrix3<T>::from_rotation_x(angle)); }
    static Affine from_rotation_y(T angle) { return from_mat3(Matrix3<T>::from_rotation_y(angle)); }
    static Affine from_rotation_z(T angle) { return from_mat3(Matrix3<T>::from_rotation_z(angle)); }
    static constexpr Affine from_rotation_translation(const Quaternion<T> &q, const Vector<T, 3> &t) {
        return {Matrix3<T>::from_quat(q), t};
    }
    static constexpr Affine from_scale(const Vector<T, 3> &k) { return from_mat3(Matrix3<T>::from_diagonal(k)); }
    static constexpr Affine from_scale_rotation_translation(const Vector<T, 3> &k, const Quaternion<T> &q,
                                                            const Vector<T, 3> &t) {
        return {mul_diagonal_scale(Matrix3<T>::from_quat(q), k), t};
    }
    static constexpr Affine from_translation(const Vector<T, 3> &t) { return {Matrix3<T>::identity(), t}; }

    // View transforms. Unlike the Matrix3 and Matrix4 look_to forms these normalise the direction.
    static Affine look_to_rh(const Vector<T, 3> &eye, const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        const T rf = T(1) / std::sqrt(dot(dir, dir));
        const Vector<T, 3> f{dir.x * rf, dir.y * rf, dir.z * rf};
        const Vector<T, 3> w = cross(f, up);
        const T rs = T(1) / std::sqrt(dot(w, w));
        const Vector<T, 3> s{w.x * rs, w.y * rs, w.z * rs};
        const Vector<T, 3> u = cross(s, f);
        // The braces list columns, so the rows of the linear part are s, u and -f. Since s, u and
        // f are orthonormal, that is the inverse of the camera's rotation, and the translation
        // then sends eye to the origin. The third entry is +dot(eye, f) because the third row is
        // -f. A zero dir, or a dir parallel to up, gives a zero length and so non-finite entries.
        return {Matrix3<T>{{s.x, u.x, -f.x}, {s.y, u.y, -f.y}, {s.z, u.z, -f.z}},
                Vector<T, 3>{-dot(eye, s), -dot(eye, u), dot(eye, f)}};
    }
    static Affine look_to_lh(const Vector<T, 3> &eye, const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        // Negating dir makes the third row +dir, so the view direction lands on +z instead of -z.
        return look_to_rh(eye, Vector<T, 3>{-dir.x, -dir.y, -dir.z}, up);
    }
    static Affine look_at_rh(const Vector<T, 3> &eye, const Vector<T, 3> &center, const Vector<T, 3> &up) {
        return look_to_rh(eye, Vector<T, 3>{center.x - eye.x, center.y - eye.y, center.z - eye.z}, up);
    }
    static Affine look_at_lh(const Vector<T, 3> &eye, const Vector<T, 3> &center, const Vector<T, 3> &up) {
        return look_to_lh(eye, Vector<T, 3>{center.x - eye.x, center.y - eye.y, center.z - eye.z}, up);
    }
};

using DAffine3 = Affine<double>;
using Affine3 = Affine<float>;

template <class T>
constexpr Vector<T, 3> transform_point3(const Affine<T> &a, const Vector<T, 3> &p) {
    const Matrix3<T> &m = a.matrix3;
    // Each row is summed x, y, z and then the translation, a fixed order that keeps results
    // reproducible bit for bit.
    return {((m.x_axis.x * p.x + m.y_axis.x * p.y) + m.z_axis.x * p.z) + a.translation.x,
            ((m.x_axis.y * p.x + m.y_axis.y * p.y) + m.z_axis.y * p.z) + a.translation.y,
            ((m.x_axis.z * p.x + m.y_axis.z * p.y) + m.z_axis.z * p.z) + a.translation.z};
}
template <class T>
constexpr Vector<T, 3> transform_vector3(const Affine<T> &a, const Vector<T, 3> &v) {
    // No translation is added: differences of points move by the matrix alone.
    return mul_vec3(a.matrix3, v);
}
// (a * b)(p) == a(b(p)): b acts first.
template <class T>
constexpr Affine<T> mul_affine3(const Affine<T> &a, const Affine<T> &b) {
    // Worked example: a translates by (1, 0, 0) and b scales by 2. The product has matrix 2I and
    // translation a(0) = (1, 0, 0), so the point (1, 0, 0) goes to (3, 0, 0), the same as b then
    // a.
    return {mul_mat3(a.matrix3, b.matrix3), transform_point3(a, b.translation)};
}
template <class T>
constexpr Affine<T> operator*(const Affine<T> &a, const Affine<T> &b) {
    return mul_affine3(a, b);
}
template <class T>
constexpr bool operator==(const Affine<T> &a, const Affine<T> &b) {
    // Exact comparison of all twelve numbers. -0 equals 0, and a NaN anywhere makes two transforms
    // unequal, even a transform compared with itself.
    return a.matrix3 == b.matrix3 && a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
           a.translation.z == b.translation.z;
}

// The linear part inverted as Matrix3 inverse (no test), the translation -(N * t). Built in the
// result itself: a copy of N from a local is read back by wide loads of its narrow stores, a stall.
template <class T>
constexpr Affine<T> inverse(const Affine<T> &a) {
    Affine<T> r{inverse(a.matrix3), {}};
    // With N the inverse matrix, N(Mp + t) - Nt = p, so r undoes a. A singular matrix gives
    // whatever the Matrix3 inverse gives.
    const Vector<T, 3> t = mul_vec3(r.matrix3, a.translation);
    r.translation = Vector<T, 3>{-t.x, -t.y, -t.z};
    return r;
}

template <class T>
ScaleRotationTranslation<T> to_scale_rotation_translation(const Affine<T> &a) {
    const Matrix3<T> &m = a.matrix3;
    return detail::scale_rotation_translation(determinant(m), m.x_axis, m.y_axis, m.z_axis, a.translation);
}

template <class T>
bool is_finite(const Affine<T> &a) {
    // True only if all twelve numbers are finite. is_nan below is true if any one is NaN.
    return is_finite(a.matrix3) && std::isfinite(a.translation.x) && std::isfinite(a.translation.y) &&
           std::isfinite(a.translation.z);
}
template <class T>
bool is_nan(const Affine<T> &a) {
    return is_nan(a.matrix3) || std::isnan(a.translation.x) || std::isnan(a.translation.y) ||
           std::isnan(a.translation.z);
}
template <class T>
bool abs_diff_eq(const Affine<T> &a, const Affine<T> &b, T max_abs_diff) {
    // Each test is written as max_abs_diff >= difference, so a NaN difference makes the comparison
    // false rather than true.
    return abs_diff_eq(a.matrix3, b.matrix3, max_abs_diff) &&
           max_abs_diff >= std::fabs(a.translation.x - b.translation.x) &&
           max_abs_diff >= std::fabs(a.translation.y - b.translation.y) &&
           max_abs_diff >= std::fabs(a.translation.z - b.translation.z);
}

template <class T>
Quaternion<T> quat_from_affine3(const Affine<T> &a) {
    // The translation plays no part: only the linear part is read.
    return quat_from_mat3(a.matrix3);
}

}  // namespace linal

// 3x3 matrices stored as three columns. m[c][r] below is component r of column c, so M*v is
// x_axis*v.x + y_axis*v.y + z_axis*v.z. Sums accumulate in column order, each product rounded
// on its own.
#pragma once

#include <cmath>
#include <optional>

#include "linal/quat.hpp"
#include "linal/vec.hpp"

namespace linal {

// Each column is a braced triple in the order x, y, z, and the columns are listed in the order
// x_axis, y_axis, z_axis. A braced literal in this file therefore reads as the transpose of the
// matrix as printed on paper.
template <class T>
struct Matrix3 {
    Vector<T, 3> x_axis, y_axis, z_axis;

    // zero and identity are both built through from_diagonal, so every off-diagonal element is
    // written as T(0) in the same way.
    static constexpr Matrix3 zero() { return from_diagonal(Vector<T, 3>{T(0), T(0), T(0)}); }
    static constexpr Matrix3 identity() { return from_diagonal(Vector<T, 3>{T(1), T(1), T(1)}); }
    static constexpr Matrix3 from_cols(const Vector<T, 3> &x, const Vector<T, 3> &y, const Vector<T, 3> &z) {
        return {x, y, z};
    }
    // Column-major: a[0..2] is x_axis.
    static constexpr Matrix3 from_cols_array(const T (&a)[9]) {
        // For a = {1, 2, ..., 9}, x_axis is (1, 2, 3), so row 0 of the matrix is (1, 4, 7).
        return {{a[0], a[1], a[2]}, {a[3], a[4], a[5]}, {a[6], a[7], a[8]}};
    }
    static constexpr Matrix3 from_diagonal(const Vector<T, 3> &d) {
        return {{d.x, T(0), T(0)}, {T(0), d.y, T(0)}, {T(0), T(0), d.z}};
    }

    // The quaternion is used as given: w enters only through wx, wy, wz, and a non-unit
    // quaternion gives a scaled, non-orthogonal matrix.
    static constexpr Matrix3 from_quat(const Quaternion<T> &q) {
        // The components are doubled first, so each term such as xy = 2*x*y costs one
        // multiplication. With x = y = z = 0 every product is zero and the diagonal is exactly 1,
        // which gives the identity.
        const T x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
        const T xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
        const T yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
        const T wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        return {{T(1) - (yy + zz), xy + wz, xz - wy},
                {xy - wz, T(1) - (xx + zz), yz + wx},
                {xz + wy, yz - wx, T(1) - (xx + yy)}};
    }
    // The axis is not normalised.
    static Matrix3 from_axis_angle(const Vector<T, 3> &axis, T angle) {
        // This is the Rodrigues form: t = 1 - c scales the outer product of the axis with itself,
        // c is added on the diagonal, and s scales the cross-product terms. At angle 0, s = 0 and
        // t = 0, so any finite axis gives the identity.
        const T s = std::sin(angle), c = std::cos(angle);
        const T x = axis.x, y = axis.y, z = axis.z;
        const T t = T(1) - c;
        return {{x * x * t + c, x * y * t + z * s, x * z * t - y * s},
                {x * y * t - z * s, y * y * t + c, y * z * t + x * s},
                {x * z * t + y * s, y * z * t - x * s, z * z * t + c}};
    }
    static Matrix3 from_scaled_axis(const Vector<T, 3> &v) {
        const T lsq = (v.x * v.x + v.y * v.y) + v.z * v.z;
        // The vector's length is the angle and its direction the axis. A zero vector returns the
        // identity rotation before the division by len, which would otherwise be 0/0.
        if (lsq == T(0)) return from_quat(Quaternion<T>::identity());
        const T len = std::sqrt(lsq);
        // Half the angle goes into the quaternion. For v = (0, 0, pi): len = pi, h = pi/2, s = 1,
        // and c is cos of the rounded pi/2, so c is close to 0. The quaternion is close to (0, 0,
        // 1, 0), a half turn about z.
        const T h = len * T(0.5);
        const T s = std::sin(h), c = std::cos(h);
        return from_quat(Quaternion<T>{v.x / len * s, v.y / len * s, v.z / len * s, c});
    }
    static Matrix3 from_rotation_x(T angle) {
        const T s = std::sin(angle), c = std::cos(angle);
        return {{T(1), T(0), T(0)}, {T(0), c, s}, {T(0), -s, c}};
    }
    static Matrix3 from_rotation_y(T angle) {
        const T s = std::sin(angle), c = std::cos(angle);
        return {{c, T(0), -s}, {T(0), T(1), T(0)}, {s, T(0), c}};
    }
    static Matrix3 from_rotation_z(T angle) {
        const T s = std::sin(angle), c = std::cos(angle);
        // For angle pi/2, x_axis is approximately (0, 1, 0), so x is carried to y: the rotation is
        // counter-clockwise seen from +z. The x and y forms follow the same right-handed pattern.
        return {{c, s, T(0)}, {-s, c, T(0)}, {T(0), T(0), T(1)}};
    }

    // Transforms of the plane: the 2x2 linear part in x_axis.xy and y_axis.xy, the translation
    // in z_axis.xy.
    static Matrix3 from_angle(T angle) { return from_rotation_z(angle); }
    static constexpr Matrix3 from_translation(const Vector<T, 2> &t) {
        // The translation sits in z_axis, so transform_point2 adds it (p taken as (x, y, 1)) and
        // transform_vector2 never reads it.
        return {{T(1), T(0), T(0)}, {T(0), T(1), T(0)}, {t.x, t.y, T(1)}};
    }
    static constexpr Matrix3 from_scale(const Vector<T, 2> &k) {
        return {{k.x, T(0), T(0)}, {T(0), k.y, T(0)}, {T(0), T(0), T(1)}};
    }
    static Matrix3 from_scale_angle_translation(const Vector<T, 2> &k, T angle, const Vector<T, 2> &t) {
        const T s = std::sin(angle), c = std::cos(angle);
        // The columns are the rotation's columns scaled by k.x and k.y, that is R * diag(k), with
        // t in the third column. The product s*k.y is formed before the negation, so for angle 0
        // the term y_axis.x is -0.0.
        return {{k.x * c, k.x * s, T(0)}, {-(s * k.y), k.y * c, T(0)}, {t.x, t.y, T(1)}};
    }

    // Rows s, u, -f with f = dir as given; only the side vector is normalised, so a dir parallel
    // to up gives NaN rows.
    static Matrix3 look_to_rh(const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        const Vector<T, 3> &f = dir;
        // w is f cross up. It is zero when dir is parallel to up, and then r is infinite.
        const Vector<T, 3> w{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
        const T r = T(1) / std::sqrt((w.x * w.x + w.y * w.y) + w.z * w.z);
        const Vector<T, 3> s{w.x * r, w.y * r, w.z * r};
        // s is unit length and perpendicular to f, so |u| equals |f|. A non-unit dir gives rows u
        // and -f whose length is |dir|.
        const Vector<T, 3> u{s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
        // The rows are s, u and -f, so f maps to (0, 0, -|f|^2): forward points down -z.
        return {{s.x, u.x, -f.x}, {s.y, u.y, -f.y}, {s.z, u.z, -f.z}};
    }
    static Matrix3 look_to_lh(const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        // Negating dir makes row 2 equal to +dir, so forward maps to +z instead.
        return look_to_rh(Vector<T, 3>{-dir.x, -dir.y, -dir.z}, up);
    }

    // Any index above 1 gives z_axis; row behaves the same way.
    constexpr Vector<T, 3> col(unsigned i) const { return i == 0 ? x_axis : i == 1 ? y_axis : z_axis; }
    constexpr Vector<T, 3> row(unsigned i) const {
        return i == 0   ? Vector<T, 3>{x_axis.x, y_axis.x, z_axis.x}
               : i == 1 ? Vector<T, 3>{x_axis.y, y_axis.y, z_axis.y}
                        : Vector<T, 3>{x_axis.z, y_axis.z, z_axis.z};
    }
};

using DMat3 = Matrix3<double>;
using Mat3 = Matrix3<float>;

template <class T>
constexpr Vector<T, 3> mul_vec3(const Matrix3<T> &m, const Vector<T, 3> &v) {
    // Each component sums left to right, ((x term + y term) + z term).
    return {m.x_axis.x * v.x + m.y_axis.x * v.y + m.z_axis.x * v.z,
            m.x_axis.y * v.x + m.y_axis.y * v.y + m.z_axis.y * v.z,
            m.x_axis.z * v.x + m.y_axis.z * v.y + m.z_axis.z * v.z};
}
template <class T>
constexpr Matrix3<T> mul_mat3(const Matrix3<T> &a, const Matrix3<T> &b) {
    // Column j of the product is a applied to column j of b.
    return {mul_vec3(a, b.x_axis), mul_vec3(a, b.y_axis), mul_vec3(a, b.z_axis)};
}
template <class T>
constexpr Vector<T, 3> mul_transpose_vec3(const Matrix3<T> &m, const Vector<T, 3> &v) {
    // The result equals transpose(m) * v without building the transpose. Its rounding follows dot
    // from vec.hpp.
    return {dot(m.x_axis, v), dot(m.y_axis, v), dot(m.z_axis, v)};
}

namespace detail {
template <class T, class F>
constexpr Matrix3<T> map(const Matrix3<T> &m, F f) {
    return {{f(m.x_axis.x), f(m.x_axis.y), f(m.x_axis.z)},
            {f(m.y_axis.x), f(m.y_axis.y), f(m.y_axis.z)},
            {f(m.z_axis.x), f(m.z_axis.y), f(m.z_axis.z)}};
}
template <class T, class F>
constexpr Matrix3<T> zip(const Matrix3<T> &a, const Matrix3<T> &b, F f) {
    return {{f(a.x_axis.x, b.x_axis.x), f(a.x_axis.y, b.x_axis.y), f(a.x_axis.z, b.x_axis.z)},
            {f(a.y_axis.x, b.y_axis.x), f(a.y_axis.y, b.y_axis.y), f(a.y_axis.z, b.y_axis.z)},
            {f(a.z_axis.x, b.z_axis.x), f(a.z_axis.y, b.z_axis.y), f(a.z_axis.z, b.z_axis.z)}};
}
template <class T, class P>
constexpr bool all_of(const Matrix3<T> &m, P p) {
    // The predicate runs in column order and stops at the first false element.
    return p(m.x_axis.x) && p(m.x_axis.y) && p(m.x_axis.z) && p(m.y_axis.x) && p(m.y_axis.y) && p(m.y_axis.z) &&
           p(m.z_axis.x) && p(m.z_axis.y) && p(m.z_axis.z);
}
}  // namespace detail

template <class T>
constexpr Matrix3<T> add_mat3(const Matrix3<T> &a, const Matrix3<T> &b) {
    return detail::zip(a, b, [](T p, T q) { return p + q; });
}
template <class T>
constexpr Matrix3<T> sub_mat3(const Matrix3<T> &a, const Matrix3<T> &b) {
    return detail::zip(a, b, [](T p, T q) { return p - q; });
}
template <class T>
constexpr Matrix3<T> mul_scalar(const Matrix3<T> &m, T s) {
    return detail::map(m, [s](T e) { return e * s; });
}
template <class T>
constexpr Matrix3<T> div_scalar(const Matrix3<T> &m, T s) {
    return detail::map(m, [s](T e) { return e / s; });
}
template <class T>
constexpr Matrix3<T> mul_diagonal_scale(const Matrix3<T> &m, const Vector<T, 3> &k) {
    // The result is m * diag(k): column c is scaled by component c of k. For k = (2, 1, 1) only
    // x_axis doubles.
    return {{m.x_axis.x * k.x, m.x_axis.y * k.x, m.x_axis.z * k.x},
            {m.y_axis.x * k.y, m.y_axis.y * k.y, m.y_axis.z * k.y},
            {m.z_axis.x * k.z, m.z_axis.y * k.z, m.z_axis.z * k.z}};
}

template <class T>
constexpr Vector<T, 3> operator*(const Matrix3<T> &m, const Vector<T, 3> &v) {
    return mul_vec3(m, v);
}
template <class T>
constexpr Matrix3<T> operator*(const Matrix3<T> &a, const Matrix3<T> &b) {
    return mul_mat3(a, b);
}
template <class T>
constexpr Matrix3<T> operator*(const Matrix3<T> &m, T s) {
    return mul_scalar(m, s);
}
template <class T>
constexpr Matrix3<T> operator*(T s, const Matrix3<T> &m) {
    // The product is written s*e; IEEE multiplication is commutative, so the result equals m * s.
    return detail::map(m, [s](T e) { return s * e; });
}
template <class T>
constexpr Matrix3<T> operator/(const Matrix3<T> &m, T s) {
    return div_scalar(m, s);
}
template <class T>
constexpr Matrix3<T> operator+(const Matrix3<T> &a, const Matrix3<T> &b) {
    return add_mat3(a, b);
}
template <class T>
constexpr Matrix3<T> operator-(const Matrix3<T> &a, const Matrix3<T> &b) {
    return sub_mat3(a, b);
}
template <class T>
constexpr Matrix3<T> operator-(const Matrix3<T> &m) {
    // Negation flips each sign bit, so 0.0 becomes -0.0.
    return detail::map(m, [](T e) { return -e; });
}
template <class T>
constexpr bool operator==(const Matrix3<T> &a, const Matrix3<T> &b) {
    // Equality is IEEE per element: a NaN element makes the matrices unequal, and 0.0 equals -0.0.
    return a.x_axis.x == b.x_axis.x && a.x_axis.y == b.x_axis.y && a.x_axis.z == b.x_axis.z &&
           a.y_axis.x == b.y_axis.x && a.y_axis.y == b.y_axis.y && a.y_axis.z == b.y_axis.z &&
           a.z_axis.x == b.z_axis.x && a.z_axis.y == b.z_axis.y && a.z_axis.z == b.z_axis.z;
}

template <class T>
constexpr Matrix3<T> transpose(const Matrix3<T> &m) {
    // Row i of m becomes column i of the result.
    return {m.row(0), m.row(1), m.row(2)};
}
template <class T>
constexpr Vector<T, 3> diagonal(const Matrix3<T> &m) {
    return {m.x_axis.x, m.y_axis.y, m.z_axis.z};
}
// z . (x cross y)
template <class T>
constexpr T determinant(const Matrix3<T> &m) {
    // This is the same expression inverse_with uses, so determinant(m) equals the det it hands
    // back, bit for bit.
    return dot(m.z_axis, cross(m.x_axis, m.y_axis));
}

namespace detail {
// The inverse with the determinant it was computed from; r = 1/det is one division.
template <class T>
constexpr Matrix3<T> inverse_with(const Matrix3<T> &m, T &det) {
    // The inverse's rows are t0, t1 and t2 divided by det. For the identity, t0 = (1,0,0), t1 =
    // (0,1,0), t2 = (0,0,1) and det = 1.
    const Vector<T, 3> t0 = cross(m.y_axis, m.z_axis);
    const Vector<T, 3> t1 = cross(m.z_axis, m.x_axis);
    const Vector<T, 3> t2 = cross(m.x_axis, m.y_axis);
    // det reuses t2 instead of computing a fourth cross product.
    det = dot(m.z_axis, t2);
    // One reciprocal followed by nine multiplications; an element can differ in its last bit from
    // a direct division.
    const T r = T(1) / det;
    return {{t0.x * r, t1.x * r, t2.x * r}, {t0.y * r, t1.y * r, t2.y * r}, {t0.z * r, t1.z * r, t2.z * r}};
}
}  // namespace detail

// No singularity test: a zero determinant gives infinities and NaN.
template <class T>
constexpr Matrix3<T> inverse(const Matrix3<T> &m) {
    // The initial value is overwritten by inverse_with and then discarded.
    T det{};
    return detail::inverse_with(m, det);
}
// Empty only when the determinant compares equal to zero; a NaN determinant is not zero.
template <class T>
constexpr std::optional<Matrix3<T>> try_inverse(const Matrix3<T> &m) {
    T det{};
    const Matrix3<T> inv = detail::inverse_with(m, det);
    // The inverse is computed before the test. Only an exact zero fails, so a tiny non-zero
    // determinant still returns its very large inverse.
    if (det == T(0)) return std::nullopt;
    return inv;
}
template <class T>
constexpr Matrix3<T> inverse_or_zero(const Matrix3<T> &m) {
    // The zero matrix is returned whenever try_inverse is empty.
    return try_inverse(m).value_or(Matrix3<T>::zero());
}

template <class T>
Matrix3<T> abs(const Matrix3<T> &m) {
    return detail::map(m, [](T e) { return std::fabs(e); });
}
template <class T>
constexpr Matrix3<T> recip(const Matrix3<T> &m) {
    // A zero element gives an infinity carrying the zero's sign.
    return detail::map(m, [](T e) { return T(1) / e; });
}
template <class T>
bool is_finite(const Matrix3<T> &m) {
    return detail::all_of(m, [](T e) { return std::isfinite(e); });
}
template <class T>
bool is_nan(const Matrix3<T> &m) {
    // The result is true as soon as any element is NaN.
    return !detail::all_of(m, [](T e) { return !std::isnan(e); });
}
// max_abs_diff >= |a - b| for every element; a NaN anywhere (or a negative bound) gives false.
template <class T>
bool abs_diff_eq(const Matrix3<T> &a, const Matrix3<T> &b, T max_abs_diff) {
    // Equal infinities subtract to NaN, so matrices sharing an infinite element compare false.
    const Matrix3<T> d = detail::zip(a, b, [](T p, T q) { return std::fabs(p - q); });
    return detail::all_of(d, [max_abs_diff](T e) { return max_abs_diff >= e; });
}

// Plane transforms: the third row is ignored, there is no division.
template <class T>
constexpr Vector<T, 2> transform_point2(const Matrix3<T> &m, const Vector<T, 2> &p) {
    // Point (1, 2) under a translation of (5, 6) gives (6, 8).
    return {(m.x_axis.x * p.x + m.y_axis.x * p.y) + m.z_axis.x, (m.x_axis.y * p.x + m.y_axis.y * p.y) + m.z_axis.y};
}
template <class T>
constexpr Vector<T, 2> transform_vector2(const Matrix3<T> &m, const Vector<T, 2> &v) {
    // The vector is taken as (x, y, 0), so z_axis is never read.
    return {m.x_axis.x * v.x + m.y_axis.x * v.y, m.x_axis.y * v.x + m.y_axis.y * v.y};
}

template <class T>
Quaternion<T> quat_from_mat3(const Matrix3<T> &m) {
    // The three columns are handed over as the rotation axes, as stored and without normalising.
    return Quaternion<T>::from_rotation_axes(m.x_axis, m.y_axis, m.z_axis);
}

}  // namespace linal

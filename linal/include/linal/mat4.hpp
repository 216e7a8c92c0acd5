// 4x4 matrices stored as four columns; m[c][r] is component r of column c. Affine matrices keep
// their translation in w_axis.xyz. Sums accumulate in column order, each product rounded alone.
#pragma once

#include <cmath>
#include <optional>

#include "linal/euler.hpp"
#include "linal/mat3.hpp"
#include "linal/quat.hpp"
#include "linal/vec.hpp"

namespace linal {

// Like Matrix3, the braced literals list columns in order, each as {x, y, z, w}.
template <class T>
struct Matrix4 {
    Vector<T, 4> x_axis, y_axis, z_axis, w_axis;

    // zero and identity both go through from_diagonal.
    static constexpr Matrix4 zero() { return from_diagonal(Vector<T, 4>{T(0), T(0), T(0), T(0)}); }
    static constexpr Matrix4 identity() { return from_diagonal(Vector<T, 4>{T(1), T(1), T(1), T(1)}); }
    static constexpr Matrix4 from_cols(const Vector<T, 4> &x, const Vector<T, 4> &y, const Vector<T, 4> &z,
                                       const Vector<T, 4> &w) {
        return {x, y, z, w};
    }
    static constexpr Matrix4 from_cols_array(const T (&a)[16]) {
        // The layout is column-major: a[0..3] is x_axis, and for an affine matrix a[12..14] is the
        // translation.
        return {{a[0], a[1], a[2], a[3]},
                {a[4], a[5], a[6], a[7]},
                {a[8], a[9], a[10], a[11]},
                {a[12], a[13], a[14], a[15]}};
    }
    static constexpr Matrix4 from_diagonal(const Vector<T, 4> &d) {
        return {{d.x, T(0), T(0), T(0)}, {T(0), d.y, T(0), T(0)}, {T(0), T(0), d.z, T(0)}, {T(0), T(0), T(0), d.w}};
    }

    // Affine constructors: the 3x3 block in the upper left, w components 0, w_axis (t, 1).
    static constexpr Matrix4 from_mat3_translation(const Matrix3<T> &m, const Vector<T, 3> &t) {
        // The w components of the first three columns are 0 and w_axis.w is 1, so transform_point3
        // adds t and transform_vector3 ignores it.
        return {{m.x_axis.x, m.x_axis.y, m.x_axis.z, T(0)},
                {m.y_axis.x, m.y_axis.y, m.y_axis.z, T(0)},
                {m.z_axis.x, m.z_axis.y, m.z_axis.z, T(0)},
                {t.x, t.y, t.z, T(1)}};
    }
    static constexpr Matrix4 from_mat3(const Matrix3<T> &m) {
        return from_mat3_translation(m, Vector<T, 3>{T(0), T(0), T(0)});
    }
    static constexpr Matrix4 from_translation(const Vector<T, 3> &t) {
        return from_mat3_translation(Matrix3<T>::identity(), t);
    }
    static constexpr Matrix4 from_scale(const Vector<T, 3> &s) {
        // The fourth diagonal entry is fixed at 1, so w passes through unchanged.
        return from_diagonal(Vector<T, 4>{s.x, s.y, s.z, T(1)});
    }
    // Matrix3::from_quat's rule applies: a non-unit quaternion gives a scaled matrix.
    static constexpr Matrix4 from_quat(const Quaternion<T> &q) { return from_mat3(Matrix3<T>::from_quat(q)); }
    static constexpr Matrix4 from_rotation_translation(const Quaternion<T> &q, const Vector<T, 3> &t) {
        return from_mat3_translation(Matrix3<T>::from_quat(q), t);
    }
    // The scale multiplies whole columns, their w included, so a negative scale leaves -0.0 and
    // an infinite one NaN there.
    static constexpr Matrix4 from_scale_rotation_translation(const Vector<T, 3> &s, const Quaternion<T> &q,
                                                             const Vector<T, 3> &t) {
        const Matrix3<T> r = Matrix3<T>::from_quat(q);
        // The result equals R * diag(s) in the upper block. For s = (2, 1, 1) with the rotation of
        // a zero-vector quaternion part, x_axis is (2, 0, 0, 0).
        return {{r.x_axis.x * s.x, r.x_axis.y * s.x, r.x_axis.z * s.x, T(0) * s.x},
                {r.y_axis.x * s.y, r.y_axis.y * s.y, r.y_axis.z * s.y, T(0) * s.y},
                {r.z_axis.x * s.z, r.z_axis.y * s.z, r.z_axis.z * s.z, T(0) * s.z},
                {t.x, t.y, t.z, T(1)}};
    }
    static Matrix4 from_axis_angle(const Vector<T, 3> &axis, T angle) {
        return from_mat3(Matrix3<T>::from_axis_angle(axis, angle));
    }
    static Matrix4 from_rotation_x(T angle) { return from_mat3(Matrix3<T>::from_rotation_x(angle)); }
    static Matrix4 from_rotation_y(T angle) { return from_mat3(Matrix3<T>::from_rotation_y(angle)); }
    static Matrix4 from_rotation_z(T angle) { return from_mat3(Matrix3<T>::from_rotation_z(angle)); }
    // mat3_from_euler gives the rotation for the given order, and the translation is zero.
    static Matrix4 from_euler(EulerRot order, T a, T b, T c) { return from_mat3(mat3_from_euler(order, a, b, c)); }

    // Perspective projections. The _lh/_rh forms and the infinite _lh forms take the focal factor
    // as cos/sin of the half angle; _rh_gl and the infinite _rh forms as 1/tan. The two round
    // differently and both are kept.
    static Matrix4 perspective_lh(T fov_y, T aspect, T z_near, T z_far) {
        // Depth is (r*z - r*z_near) / z with w = z. For near 1 and far 3, r = 1.5: z = 1 gives 0
        // and z = 3 gives (4.5 - 1.5)/3 = 1.
        const T h = cot_by_sincos(fov_y);
        const T r = z_far / (z_far - z_near);
        return {{h / aspect, T(0), T(0), T(0)},
                {T(0), h, T(0), T(0)},
                {T(0), T(0), r, T(1)},
                {T(0), T(0), -(r * z_near), T(0)}};
    }
    static Matrix4 perspective_rh(T fov_y, T aspect, T z_near, T z_far) {
        const T h = cot_by_sincos(fov_y);
        // r is negative and w = -z. At z = -z_near the clip z is -r*z_near + z_near*r = 0; at z =
        // -z_far it is r*(z_near - z_far) = z_far, which divides to 1.
        const T r = z_far / (z_near - z_far);
        return {{h / aspect, T(0), T(0), T(0)},
                {T(0), h, T(0), T(0)},
                {T(0), T(0), r, T(-1)},
                {T(0), T(0), z_near * r, T(0)}};
    }
    static Matrix4 perspective_rh_gl(T fov_y, T aspect, T z_near, T z_far) {
        const T h = cot_by_tan(fov_y);
        const T k = T(1) / (z_near - z_far);
        // Depth runs from -1 to 1. At z = -z_near the clip z is (2*n*f - n*(n + f))/(n - f) = -n
        // with w = n, giving -1; at z = -z_far it gives f/f = 1.
        const T b = (z_near + z_far) * k;
        const T d = ((z_near + z_near) * z_far) * k;
        return {{h / aspect, T(0), T(0), T(0)}, {T(0), h, T(0), T(0)}, {T(0), T(0), b, T(-1)}, {T(0), T(0), d, T(0)}};
    }
    static Matrix4 perspective_infinite_lh(T fov_y, T aspect, T z_near) {
        const T h = cot_by_sincos(fov_y);
        // This is the limit of perspective_lh as far grows: r tends to 1, so depth is (z -
        // z_near)/z, 0 at near and approaching 1 at infinity.
        return {{h / aspect, T(0), T(0), T(0)},
                {T(0), h, T(0), T(0)},
                {T(0), T(0), T(1), T(1)},
                {T(0), T(0), -z_near, T(0)}};
    }
    static Matrix4 perspective_infinite_rh(T fov_y, T aspect, T z_near) {
        const T h = cot_by_tan(fov_y);
        // w = -z and the clip z is -z - z_near, so depth is 0 at z = -z_near and approaches 1 far
        // away.
        return {{h / aspect, T(0), T(0), T(0)},
                {T(0), h, T(0), T(0)},
                {T(0), T(0), T(-1), T(-1)},
                {T(0), T(0), -z_near, T(0)}};
    }
    static Matrix4 perspective_infinite_reverse_lh(T fov_y, T aspect, T z_near) {
        const T h = cot_by_sincos(fov_y);
        // The clip z is the constant z_near with w = z, so depth is z_near/z: 1 at near and
        // falling toward 0 at infinity.
        return {{h / aspect, T(0), T(0), T(0)},
                {T(0), h, T(0), T(0)},
                {T(0), T(0), T(0), T(1)},
                {T(0), T(0), z_near, T(0)}};
    }
    static Matrix4 perspective_infinite_reverse_rh(T fov_y, T aspect, T z_near) {
        const T h = cot_by_tan(fov_y);
        // As the reverse left-handed form, with w = -z, so depth is z_near/(-z).
        return {{h / aspect, T(0), T(0), T(0)},
                {T(0), h, T(0), T(0)},
                {T(0), T(0), T(0), T(-1)},
                {T(0), T(0), z_near, T(0)}};
    }

    // Orthographic projections: _lh/_rh multiply by reciprocals, _rh_gl divides every term.
    static constexpr Matrix4 orthographic_lh(T left, T right, T bottom, T top, T near, T far) {
        const T rw = T(1) / (right - left);
        const T rh = T(1) / (top - bottom);
        const T r = T(1) / (far - near);
        // x maps as 2(x - left)/(right - left) - 1. For left -2 and right 2, rw = 0.25, the scale
        // is 0.5 and the offset 0, so x = 2 goes to 1. Depth is (z - near)/(far - near), from 0 to
        // 1.
        return {{rw + rw, T(0), T(0), T(0)},
                {T(0), rh + rh, T(0), T(0)},
                {T(0), T(0), r, T(0)},
                {-((left + right) * rw), -((bottom + top) * rh), -(r * near), T(1)}};
    }
    static constexpr Matrix4 orthographic_rh(T left, T right, T bottom, T top, T near, T far) {
        const T rw = T(1) / (right - left);
        const T rh = T(1) / (top - bottom);
        // r is negative, so z = -near gives 0 and z = -far gives r*(near - far) = 1.
        const T r = T(1) / (near - far);
        return {{rw + rw, T(0), T(0), T(0)},
                {T(0), rh + rh, T(0), T(0)},
                {T(0), T(0), r, T(0)},
                {-((left + right) * rw), -((bottom + top) * rh), near * r, T(1)}};
    }
    static constexpr Matrix4 orthographic_rh_gl(T left, T right, T bottom, T top, T near, T far) {
        // Depth runs from -1 to 1: z = -near gives (2n - (n + f))/(f - n) = -1.
        return {
            {T(2) / (right - left), T(0), T(0), T(0)},
            {T(0), T(2) / (top - bottom), T(0), T(0)},
            {T(0), T(0), T(-2) / (far - near), T(0)},
            {-(left + right) / (right - left), -(bottom + top) / (top - bottom), -(near + far) / (far - near), T(1)}};
    }

    // Off-centre frusta. The off-centre terms are +(left + right)/(right - left) in all three
    // forms, the left-handed one included.
    static constexpr Matrix4 frustum_lh(T left, T right, T bottom, T top, T z_near, T z_far) {
        const T rw = T(1) / (right - left), rh = T(1) / (top - bottom), rd = T(1) / (z_far - z_near);
        const T twice_near = z_near + z_near;
        // Depth works as in perspective_lh: z = z_near gives (f*n - n*f)/(f - n)/n = 0, and z =
        // z_far gives 1.
        return {{rw * twice_near, T(0), T(0), T(0)},
                {T(0), twice_near * rh, T(0), T(0)},
                {(left + right) * rw, (bottom + top) * rh, z_far * rd, T(1)},
                {T(0), T(0), -(z_near * z_far) * rd, T(0)}};
    }
    static constexpr Matrix4 frustum_rh(T left, T right, T bottom, T top, T z_near, T z_far) {
        const T rw = T(1) / (right - left), rh = T(1) / (top - bottom), rd = T(1) / (z_far - z_near);
        const T twice_near = z_near + z_near;
        // w = -z. At z = -z_near, z_far*rd*z_near - z_near*z_far*rd = 0, and z = -z_far gives 1.
        return {{rw * twice_near, T(0), T(0), T(0)},
                {T(0), twice_near * rh, T(0), T(0)},
                {(left + right) * rw, (bottom + top) * rh, -(z_far * rd), T(-1)},
                {T(0), T(0), -(z_near * z_far) * rd, T(0)}};
    }
    static constexpr Matrix4 frustum_rh_gl(T left, T right, T bottom, T top, T z_near, T z_far) {
        const T rw = T(1) / (right - left), rh = T(1) / (top - bottom), rd = T(1) / (z_far - z_near);
        const T twice_near = z_near + z_near;
        // Depth runs from -1 to 1 as in perspective_rh_gl: z = -n gives (n(n + f) - 2nf)/(f - n) =
        // -n, which divides to -1.
        return {{rw * twice_near, T(0), T(0), T(0)},
                {T(0), twice_near * rh, T(0), T(0)},
                {(left + right) * rw, (bottom + top) * rh, -((z_near + z_far) * rd), T(-1)},
                {T(0), T(0), -(z_near * (z_far + z_far)) * rd, T(0)}};
    }

    // View matrices. look_to_* take the direction as given; look_at_* normalise center - eye.
    // Only the side vector is normalised, never up.
    static Matrix4 look_to_rh(const Vector<T, 3> &eye, const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        const Vector<T, 3> &f = dir;
        // Aliasing f to dir takes no copy. The rotation rows are s, u and -f, as in
        // Matrix3::look_to_rh, and the translation column is minus that rotation applied to eye.
        const Vector<T, 3> c = cross(f, up);
        const T r = T(1) / std::sqrt((c.x * c.x + c.y * c.y) + c.z * c.z);
        const Vector<T, 3> s{c.x * r, c.y * r, c.z * r};
        const Vector<T, 3> u = cross(s, f);
        return {{s.x, u.x, -f.x, T(0)},
                {s.y, u.y, -f.y, T(0)},
                {s.z, u.z, -f.z, T(0)},
                {-dot(eye, s), -dot(eye, u), dot(eye, f), T(1)}};
    }
    static Matrix4 look_to_lh(const Vector<T, 3> &eye, const Vector<T, 3> &dir, const Vector<T, 3> &up) {
        return look_to_rh(eye, Vector<T, 3>{-dir.x, -dir.y, -dir.z}, up);
    }
    static Matrix4 look_at_rh(const Vector<T, 3> &eye, const Vector<T, 3> &center, const Vector<T, 3> &up) {
        // The unit direction toward center is taken as the forward vector. center equal to eye
        // gives a zero length and a NaN direction.
        return look_to_rh(eye, scaled_difference(eye, center, T(1)), up);
    }
    // The reciprocal itself is negated, so the direction is bit for bit the negated look_at_rh
    // one.
    static Matrix4 look_at_lh(const Vector<T, 3> &eye, const Vector<T, 3> &center, const Vector<T, 3> &up) {
        // The sign -1 makes forward point away from center, so row 2 becomes the unit vector
        // toward center, the left-handed convention.
        return look_to_rh(eye, scaled_difference(eye, center, T(-1)), up);
    }

    constexpr Vector<T, 4> col(unsigned i) const {
        // Any index above 2 gives w_axis.
        return i == 0 ? x_axis : i == 1 ? y_axis : i == 2 ? z_axis : w_axis;
    }
    constexpr Vector<T, 4> row(unsigned i) const {
        // Component i is picked from each column; any index above 2 picks w.
        auto c = [i](const Vector<T, 4> &v) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; };
        return {c(x_axis), c(y_axis), c(z_axis), c(w_axis)};
    }

private:
    static T cot_by_sincos(T fov_y) {
        // fov_y = 0 makes sin 0 and the factor infinite.
        const T h = T(0.5) * fov_y;
        return std::cos(h) / std::sin(h);
    }
    // fov_y = pi uses the tangent of a rounded pi/2, which is large but finite, so the factor is
    // small rather than 0.
    static T cot_by_tan(T fov_y) { return T(1) / std::tan(T(0.5) * fov_y); }
    // (center - eye) * (sign / |center - eye|)
    static Vector<T, 3> scaled_difference(const Vector<T, 3> &eye, const Vector<T, 3> &center, T sign) {
        const Vector<T, 3> d{center.x - eye.x, center.y - eye.y, center.z - eye.z};
        // The sign is folded into the reciprocal, so a single division both normalises and flips.
        const T r = sign / std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
        return {d.x * r, d.y * r, d.z * r};
    }
};

using DMat4 = Matrix4<double>;
using Mat4 = Matrix4<float>;

namespace detail {
template <class T>
constexpr const Vector<T, 4> &col4(const Matrix4<T> &m, int c) {
    // A reference into m is returned; any index above 2 gives w_axis.
    return c == 0 ? m.x_axis : c == 1 ? m.y_axis : c == 2 ? m.z_axis : m.w_axis;
}
template <class T, class F>
constexpr Matrix4<T> map(const Matrix4<T> &m, F f) {
    auto v = [&f](const Vector<T, 4> &a) { return Vector<T, 4>{f(a.x), f(a.y), f(a.z), f(a.w)}; };
    return {v(m.x_axis), v(m.y_axis), v(m.z_axis), v(m.w_axis)};
}
template <class T, class F>
constexpr Matrix4<T> zip(const Matrix4<T> &a, const Matrix4<T> &b, F f) {
    auto v = [&f](const Vector<T, 4> &p, const Vector<T, 4> &q) {
        return Vector<T, 4>{f(p.x, q.x), f(p.y, q.y), f(p.z, q.z), f(p.w, q.w)};
    };
    return {v(a.x_axis, b.x_axis), v(a.y_axis, b.y_axis), v(a.z_axis, b.z_axis), v(a.w_axis, b.w_axis)};
}
template <class T, class P>
constexpr bool all_of(const Matrix4<T> &m, P p) {
    auto v = [&p](const Vector<T, 4> &a) { return p(a.x) && p(a.y) && p(a.z) && p(a.w); };
    // The predicate runs in column order and stops at the first false element.
    return v(m.x_axis) && v(m.y_axis) && v(m.z_axis) && v(m.w_axis);
}
}  // namespace detail

template <class T>
constexpr Vector<T, 4> mul_vec4(const Matrix4<T> &m, const Vector<T, 4> &v) {
    // Each component sums left to right over the four columns.
    return {m.x_axis.x * v.x + m.y_axis.x * v.y + m.z_axis.x * v.z + m.w_axis.x * v.w,
            m.x_axis.y * v.x + m.y_axis.y * v.y + m.z_axis.y * v.z + m.w_axis.y * v.w,
            m.x_axis.z * v.x + m.y_axis.z * v.y + m.z_axis.z * v.z + m.w_axis.z * v.w,
            m.x_axis.w * v.x + m.y_axis.w * v.y + m.z_axis.w * v.z + m.w_axis.w * v.w};
}
template <class T>
constexpr Matrix4<T> mul_mat4(const Matrix4<T> &a, const Matrix4<T> &b) {
    // Column j of the product is a applied to column j of b.
    return {mul_vec4(a, b.x_axis), mul_vec4(a, b.y_axis), mul_vec4(a, b.z_axis), mul_vec4(a, b.w_axis)};
}
template <class T>
constexpr Vector<T, 4> mul_transpose_vec4(const Matrix4<T> &m, const Vector<T, 4> &v) {
    // The result equals transpose(m) * v.
    return {dot(m.x_axis, v), dot(m.y_axis, v), dot(m.z_axis, v), dot(m.w_axis, v)};
}
template <class T>
constexpr Matrix4<T> add_mat4(const Matrix4<T> &a, const Matrix4<T> &b) {
    return detail::zip(a, b, [](T p, T q) { return p + q; });
}
template <class T>
constexpr Matrix4<T> sub_mat4(const Matrix4<T> &a, const Matrix4<T> &b) {
    return detail::zip(a, b, [](T p, T q) { return p - q; });
}
template <class T>
constexpr Matrix4<T> mul_scalar(const Matrix4<T> &m, T s) {
    return detail::map(m, [s](T e) { return e * s; });
}
template <class T>
constexpr Matrix4<T> div_scalar(const Matrix4<T> &m, T s) {
    return detail::map(m, [s](T e) { return e / s; });
}
template <class T>
constexpr Matrix4<T> mul_diagonal_scale(const Matrix4<T> &m, const Vector<T, 4> &k) {
    auto sc = [](const Vector<T, 4> &a, T f) { return Vector<T, 4>{a.x * f, a.y * f, a.z * f, a.w * f}; };
    // The result is m * diag(k): column c is scaled by component c of k.
    return {sc(m.x_axis, k.x), sc(m.y_axis, k.y), sc(m.z_axis, k.z), sc(m.w_axis, k.w)};
}

template <class T>
constexpr Vector<T, 4> operator*(const Matrix4<T> &m, const Vector<T, 4> &v) {
    return mul_vec4(m, v);
}
template <class T>
constexpr Matrix4<T> operator*(const Matrix4<T> &a, const Matrix4<T> &b) {
    return mul_mat4(a, b);
}
template <class T>
constexpr Matrix4<T> operator*(const Matrix4<T> &m, T s) {
    return mul_scalar(m, s);
}
template <class T>
constexpr Matrix4<T> operator*(T s, const Matrix4<T> &m) {
    // IEEE multiplication is commutative, so the result matches m * s.
    return detail::map(m, [s](T e) { return s * e; });
}
template <class T>
constexpr Matrix4<T> operator/(const Matrix4<T> &m, T s) {
    return div_scalar(m, s);
}
template <class T>
constexpr Matrix4<T> operator+(const Matrix4<T> &a, const Matrix4<T> &b) {
    return add_mat4(a, b);
}
template <class T>
constexpr Matrix4<T> operator-(const Matrix4<T> &a, const Matrix4<T> &b) {
    return sub_mat4(a, b);
}
template <class T>
constexpr Matrix4<T> operator-(const Matrix4<T> &m) {
    return detail::map(m, [](T e) { return -e; });
}
// IEEE equality per element: NaN never equal, 0.0 == -0.0.
template <class T>
constexpr bool operator==(const Matrix4<T> &a, const Matrix4<T> &b) {
    auto eq = [](const Vector<T, 4> &p, const Vector<T, 4> &q) {
        return p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w;
    };
    return eq(a.x_axis, b.x_axis) && eq(a.y_axis, b.y_axis) && eq(a.z_axis, b.z_axis) && eq(a.w_axis, b.w_axis);
}

template <class T>
constexpr Matrix4<T> transpose(const Matrix4<T> &m) {
    // Row i of m becomes column i of the result.
    return {m.row(0), m.row(1), m.row(2), m.row(3)};
}
template <class T>
constexpr Vector<T, 4> diagonal(const Matrix4<T> &m) {
    return {m.x_axis.x, m.y_axis.y, m.z_axis.z, m.w_axis.w};
}
template <class T>
Matrix4<T> abs(const Matrix4<T> &m) {
    return detail::map(m, [](T e) { return std::fabs(e); });
}
template <class T>
constexpr Matrix4<T> recip(const Matrix4<T> &m) {
    // A zero element gives an infinity carrying the zero's sign.
    return detail::map(m, [](T e) { return T(1) / e; });
}
template <class T>
bool is_finite(const Matrix4<T> &m) {
    return detail::all_of(m, [](T e) { return std::isfinite(e); });
}
template <class T>
bool is_nan(const Matrix4<T> &m) {
    return !detail::all_of(m, [](T e) { return !std::isnan(e); });
}
template <class T>
bool abs_diff_eq(const Matrix4<T> &a, const Matrix4<T> &b, T max_abs_diff) {
    const Matrix4<T> d = detail::zip(a, b, [](T p, T q) { return std::fabs(p - q); });
    // As for Matrix3, equal infinities give NaN differences and so compare false.
    return detail::all_of(d, [max_abs_diff](T e) { return max_abs_diff >= e; });
}

namespace detail {
// D(c, r): the determinant of the 3x3 matrix of the columns other than r (j0 < j1 < j2), each
// without component c (leaving p0 < p1 < p2), expanded along its first column:
// (N[0][p0]*M(p1,p2) - N[0][p1]*M(p0,p2)) + N[0][p2]*M(p0,p1), M(a,b) = N[1][a]N[2][b] - N[1][b]N[2][a].
// The indices are compile-time constants so that every expansion is straight-line code.
template <int C, int R, class T>
constexpr T cofactor_det(const Matrix4<T> &m) {
    // j0 < j1 < j2 are the columns other than R. For R = 1 they are 0, 2, 3; for R = 3 they are 0,
    // 1, 2. The p indices skip C in the same way.
    constexpr int j0 = R == 0 ? 1 : 0;
    constexpr int j1 = R <= 1 ? 2 : 1;
    constexpr int j2 = R <= 2 ? 3 : 2;
    constexpr int p0 = C == 0 ? 1 : 0;
    constexpr int p1 = C <= 1 ? 2 : 1;
    constexpr int p2 = C <= 2 ? 3 : 2;
    const Vector<T, 4> &c0 = col4(m, j0);
    const Vector<T, 4> &c1 = col4(m, j1);
    const Vector<T, 4> &c2 = col4(m, j2);
    // These are the 2x2 minors of c1 and c2 over the component pairs (p1, p2), (p0, p2) and (p0,
    // p1).
    const T m12 = c1[p1] * c2[p2] - c1[p2] * c2[p1];
    const T m02 = c1[p0] * c2[p2] - c1[p2] * c2[p0];
    const T m01 = c1[p0] * c2[p1] - c1[p1] * c2[p0];
    return (c0[p0] * m12 - c0[p1] * m02) + c0[p2] * m01;
}
// Cofactor expansion along x_axis: ((m00*T0 - m01*T1) + m02*T2) - m03*T3, T_k = D(k, 0).
template <class T>
constexpr T determinant4(const Matrix4<T> &m) {
    // Each x_axis component k multiplies D(k, 0), the minor over y, z and w without component k,
    // with alternating signs.
    return ((m.x_axis.x * cofactor_det<0, 0>(m) - m.x_axis.y * cofactor_det<1, 0>(m)) +
            m.x_axis.z * cofactor_det<2, 0>(m)) -
           m.x_axis.w * cofactor_det<3, 0>(m);
}
// The adjugate times 1/det (one division); det is handed back for the callers that test it.
template <class T>
constexpr Matrix4<T> inverse_with(const Matrix4<T> &m, T &det) {
    // det comes from determinant4 here, so it equals determinant(m) exactly.
    det = determinant4(m);
    const T rdet = T(1) / det;
    // The inverse's element at column C, component R is the signed minor of the original element
    // at column R, component C, so the adjugate is the transposed cofactor matrix. The sign is +
    // when C + R is even.
    auto e = [&]<int C, int R>() {
        const T d = cofactor_det<C, R>(m);
        return ((C + R) % 2 == 0 ? d : -d) * rdet;
    };
    // The template-call syntax keeps both indices compile-time constants for all 16 entries; the
    // outer braces are the columns C = 0..3.
    return {{e.template operator()<0, 0>(), e.template operator()<0, 1>(), e.template operator()<0, 2>(),
             e.template operator()<0, 3>()},
            {e.template operator()<1, 0>(), e.template operator()<1, 1>(), e.template operator()<1, 2>(),
             e.template operator()<1, 3>()},
            {e.template operator()<2, 0>(), e.template operator()<2, 1>(), e.template operator()<2, 2>(),
             e.template operator()<2, 3>()},
            {e.template operator()<3, 0>(), e.template operator()<3, 1>(), e.template operator()<3, 2>(),
             e.template operator()<3, 3>()}};
}
}  // namespace detail

template <class T>
constexpr T determinant(const Matrix4<T> &m) {
    return detail::determinant4(m);
}
// No singularity test: a zero determinant gives infinities and NaN.
template <class T>
constexpr Matrix4<T> inverse(const Matrix4<T> &m) {
    T det{};
    // The initial value is overwritten and then discarded.
    return detail::inverse_with(m, det);
}
// Empty only when the determinant compares equal to zero; NaN is not zero.
template <class T>
constexpr std::optional<Matrix4<T>> try_inverse(const Matrix4<T> &m) {
    T det{};
    const Matrix4<T> inv = detail::inverse_with(m, det);
    // The inverse is computed before the test, and only an exact zero determinant fails.
    if (det == T(0)) return std::nullopt;
    return inv;
}
template <class T>
constexpr Matrix4<T> inverse_or_zero(const Matrix4<T> &m) {
    // The zero matrix is returned when try_inverse is empty.
    return try_inverse(m).value_or(Matrix4<T>::zero());
}

template <class T>
struct ScaleRotationTranslation {
    Vector<T, 3> scale;
    Quaternion<T> rotation;
    Vector<T, 3> translation;
};

namespace detail {
// The scales are the lengths of the three axes, the x scale carrying the sign of the determinant
// (so a reflection shows as a negative x scale); the rotation is made of the axes divided by their
// scales. Nothing is tested. The axes may be 3- or 4-vectors: their lengths run over every
// component, and the rotation reads x, y and z.
template <class T, class Axis>
ScaleRotationTranslation<T> scale_rotation_translation(T det, const Axis &x, const Axis &y, const Axis &z,
                                                       const Vector<T, 3> &translation) {
    // A NaN determinant propagates NaN into sx. copysign keeps the sign of zero, so det = -0.0
    // gives -1. For diag(-1, 1, 1), det = -1 and sx = -1, and x divided by sx is (1, 0, 0), so the
    // rotation's axes are the identity's.
    const T sg = std::isnan(det) ? det : std::copysign(T(1), det);
    const T sx = std::sqrt(dot(x, x)) * sg;
    const T sy = std::sqrt(dot(y, y));
    const T sz = std::sqrt(dot(z, z));
    // A zero-length axis makes its reciprocal infinite, and the axis passed on then holds
    // infinities or NaN.
    const T rx = T(1) / sx, ry = T(1) / sy, rz = T(1) / sz;
    const Quaternion<T> q = Quaternion<T>::from_rotation_axes(Vector<T, 3>{x.x * rx, x.y * rx, x.z * rx},
                                                              Vector<T, 3>{y.x * ry, y.y * ry, y.z * ry},
                                                              Vector<T, 3>{z.x * rz, z.y * rz, z.z * rz});
    return {Vector<T, 3>{sx, sy, sz}, q, translation};
}
}  // namespace detail

// Lengths run over all four components, so a projective matrix counts its w components.
template <class T>
ScaleRotationTranslation<T> to_scale_rotation_translation(const Matrix4<T> &m) {
    // The translation is read from w_axis.xyz unchanged.
    return detail::scale_rotation_translation(determinant(m), m.x_axis, m.y_axis, m.z_axis,
                                              Vector<T, 3>{m.w_axis.x, m.w_axis.y, m.w_axis.z});
}

template <class T>
constexpr Matrix3<T> mat3_from_mat4(const Matrix4<T> &m) {
    // The upper-left block is kept; the translation and the w components are dropped.
    return {{m.x_axis.x, m.x_axis.y, m.x_axis.z},
            {m.y_axis.x, m.y_axis.y, m.y_axis.z},
            {m.z_axis.x, m.z_axis.y, m.z_axis.z}};
}
// Column i and component j removed; both must be below 4.
template <class T>
constexpr Matrix3<T> mat3_from_mat4_minor(const Matrix4<T> &m, unsigned i, unsigned j) {
    Vector<T, 3> cols[3];
    // c walks all four columns and a counts the kept ones; r and b do the same within a column. i
    // = 3 and j = 3 give the same result as mat3_from_mat4.
    for (unsigned c = 0, a = 0; c < 4; ++c) {
        if (c == i) continue;
        const Vector<T, 4> &v = detail::col4(m, static_cast<int>(c));
        T e[3];
        for (unsigned r = 0, b = 0; r < 4; ++r)
            if (r != j) e[b++] = v[r];
        cols[a++] = Vector<T, 3>{e[0], e[1], e[2]};
    }
    return {cols[0], cols[1], cols[2]};
}
template <class T>
Quaternion<T> quat_from_mat4(const Matrix4<T> &m) {
    // Only the upper 3x3 columns are passed, as stored; translation and w are not read.
    return Quaternion<T>::from_rotation_axes(Vector<T, 3>{m.x_axis.x, m.x_axis.y, m.x_axis.z},
                                             Vector<T, 3>{m.y_axis.x, m.y_axis.y, m.y_axis.z},
                                             Vector<T, 3>{m.z_axis.x, m.z_axis.y, m.z_axis.z});
}
template <class T>
EulerAngles<T> to_euler(const Matrix4<T> &m, EulerRot order) {
    // The angles come from the upper 3x3 block alone.
    return euler_from_mat3(order, mat3_from_mat4(m));
}

// Point: bottom row unused, no division. Vector: translation unused.
template <class T>
constexpr Vector<T, 3> transform_point3(const Matrix4<T> &m, const Vector<T, 3> &p) {
    // The point is taken as (x, y, z, 1). Under from_translation((1,2,3)) the point (0,0,0)
    // becomes (1,2,3).
    return {((m.x_axis.x * p.x + m.y_axis.x * p.y) + m.z_axis.x * p.z) + m.w_axis.x,
            ((m.x_axis.y * p.x + m.y_axis.y * p.y) + m.z_axis.y * p.z) + m.w_axis.y,
            ((m.x_axis.z * p.x + m.y_axis.z * p.y) + m.z_axis.z * p.z) + m.w_axis.z};
}
template <class T>
constexpr Vector<T, 3> transform_vector3(const Matrix4<T> &m, const Vector<T, 3> &v) {
    // The vector is taken as (x, y, z, 0), so w_axis is never read.
    return {(m.x_axis.x * v.x + m.y_axis.x * v.y) + m.z_axis.x * v.z,
            (m.x_axis.y * v.x + m.y_axis.y * v.y) + m.z_axis.y * v.z,
            (m.x_axis.z * v.x + m.y_axis.z * v.y) + m.z_axis.z * v.z};
}
// Three divisions by the same w, no test for w = 0.
template <class T>
constexpr Vector<T, 3> project_point3(const Matrix4<T> &m, const Vector<T, 3> &p) {
    // w comes from the bottom row. For a perspective_rh matrix it equals -z; for an affine matrix
    // it is 1 and the result matches transform_point3.
    const T w = ((m.x_axis.w * p.x + m.y_axis.w * p.y) + m.z_axis.w * p.z) + m.w_axis.w;
    const Vector<T, 3> r = transform_point3(m, p);
    return {r.x / w, r.y / w, r.z / w};
}

}  // namespace linal

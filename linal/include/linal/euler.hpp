// The 24 Euler-angle orders. Each is reduced to six parameters (the axis sequence i, j, k and the
// flags repeated, negate, swap) from which composition and decomposition work, so one code path
// serves all orders.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "linal/mat3.hpp"
#include "linal/quat.hpp"
#include "linal/vec.hpp"

namespace linal {

enum class EulerRot : std::uint8_t {
    ZYX,
    ZXY,
    YXZ,
    YZX,
    XYZ,
    XZY,  // intrinsic, three distinct axes
    ZYZ,
    ZXZ,
    YXY,
    YZY,
    XYX,
    XZX,  // intrinsic, first axis repeated
    ZYXEx,
    ZXYEx,
    YXZEx,
    YZXEx,
    XYZEx,
    XZYEx,  // extrinsic
    ZYZEx,
    ZXZEx,
    YXYEx,
    YZYEx,
    XYXEx,
    XZXEx,
};
inline constexpr int euler_rot_count = 24;

inline constexpr std::array<const char *, euler_rot_count> euler_rot_names = {
    "ZYX",   "ZXY",   "YXZ",   "YZX",   "XYZ",   "XZY",   "ZYZ",   "ZXZ",   "YXY",   "YZY",   "XYX",   "XZX",
    "ZYXEx", "ZXYEx", "YXZEx", "YZXEx", "XYZEx", "XZYEx", "ZYZEx", "ZXZEx", "YXYEx", "YZYEx", "XYXEx", "XZXEx",
};

struct EulerParams {
    std::uint8_t i, j, k;  // axes X = 0, Y = 1, Z = 2
    bool repeated, negate, swap;
};

namespace detail {
// The axis sequence is the name's letters (reversed for extrinsic orders); k is the axis that is
// neither i nor j; negate holds when j follows i in the cycle X -> Y -> Z -> X.
constexpr EulerParams euler_params_of(const char *name) {
    auto axis = [](char c) -> std::uint8_t { return c == 'X' ? 0 : c == 'Y' ? 1 : 2; };
    const bool ex = name[3] == 'E';
    const std::uint8_t a0 = axis(name[0]), a1 = axis(name[1]), a2 = axis(name[2]);
    const std::uint8_t i = ex ? a2 : a0, j = a1;
    const std::uint8_t k = static_cast<std::uint8_t>(3 - i - j);
    return {i, j, k, a0 == a2, static_cast<std::uint8_t>((i + 1) % 3) == j, ex};
}
constexpr std::array<EulerParams, euler_rot_count> make_euler_params() {
    std::array<EulerParams, euler_rot_count> t{};
    for (int n = 0; n < euler_rot_count; ++n) t[n] = euler_params_of(euler_rot_names[n]);
    return t;
}
}  // namespace detail

inline constexpr std::array<EulerParams, euler_rot_count> euler_params = detail::make_euler_params();

constexpr const EulerParams &params(EulerRot order) { return euler_params[static_cast<std::uint8_t>(order)]; }
constexpr const char *name(EulerRot order) { return euler_rot_names[static_cast<std::uint8_t>(order)]; }

template <class T>
struct EulerAngles {
    T a, b, c;
};

namespace detail {
template <class T>
constexpr Vector<T, 3> &col(Matrix3<T> &m, int n) {
    return n == 0 ? m.x_axis : n == 1 ? m.y_axis : m.z_axis;
}
template <class T>
constexpr const Vector<T, 3> &col(const Matrix3<T> &m, int n) {
    return n == 0 ? m.x_axis : n == 1 ? m.y_axis : m.z_axis;
}

// The angles about the axes i, j, k: an order that names its angles the other way round swaps the
// outer two.
template <class T>
std::array<T, 3> axis_angles(const EulerParams &p, T a, T b, T c) {
    if (p.swap) return {c, b, a};
    return {a, b, c};
}

// The cosines and sines of the angles about i, j, k, and the products of the outer two's that the
// composition formulas of every order are written in.
template <class T>
struct EulerTrig {
    T ci, si, cj, sj, ch, sh, cc, cs, sc, ss;
};
template <class T>
EulerTrig<T> euler_trig(T t1, T t2, T t3) {
    const T ci = std::cos(t1), si = std::sin(t1);
    const T cj = std::cos(t2), sj = std::sin(t2);
    const T ch = std::cos(t3), sh = std::sin(t3);
    return {ci, si, cj, sj, ch, sh, ci * ch, ci * sh, si * ch, si * sh};
}
}  // namespace detail

// Intrinsic N1N2N3 is R(N1, a) R(N2, b) R(N3, c); extrinsic N1N2N3Ex is R(N3, c) R(N2, b) R(N1, a).
template <class T>
Quaternion<T> quat_from_euler(EulerRot order, T a, T b, T c) {
    const EulerParams &p = params(order);
    auto [t1, t2, t3] = detail::axis_angles(p, a, b, c);
    if (p.negate) t2 = -t2;
    const auto [ci, si, cj, sj, ch, sh, cc, cs, sc, ss] = detail::euler_trig(t1 * T(0.5), t2 * T(0.5), t3 * T(0.5));
    T vi, vj, vk, w;
    if (p.repeated) {
        vi = cj * (cs + sc);
        vj = sj * (cc + ss);
        vk = sj * (cs - sc);
        w = cj * (cc - ss);
    } else {
        vi = cj * sc - sj * cs;
        vj = cj * ss + sj * cc;
        vk = cj * cs - sj * sc;
        w = cj * cc + sj * ss;
    }
    if (p.negate) vj = -vj;
    Vector<T, 3> v{T(0), T(0), T(0)};
    v[p.i] = vi;
    v[p.j] = vj;
    v[p.k] = vk;
    return {v.x, v.y, v.z, w};
}

template <class T>
Matrix3<T> mat3_from_euler(EulerRot order, T a, T b, T c) {
    const EulerParams &p = params(order);
    auto [t1, t2, t3] = detail::axis_angles(p, a, b, c);
    if (p.negate) {
        t1 = -t1;
        t2 = -t2;
        t3 = -t3;
    }
    const auto [ci, si, cj, sj, ch, sh, cc, cs, sc, ss] = detail::euler_trig(t1, t2, t3);
    Matrix3<T> m = Matrix3<T>::zero();
    Vector<T, 3> &mi = detail::col(m, p.i);
    Vector<T, 3> &mj = detail::col(m, p.j);
    Vector<T, 3> &mk = detail::col(m, p.k);
    if (p.repeated) {
        mi[p.i] = cj;
        mi[p.j] = sj * si;
        mi[p.k] = sj * ci;
        mj[p.i] = sj * sh;
        mj[p.j] = -cj * ss + cc;
        mj[p.k] = -cj * cs - sc;
        mk[p.i] = -sj * ch;
        mk[p.j] = cj * sc + cs;
        mk[p.k] = cj * cc - ss;
    } else {
        mi[p.i] = cj * ch;
        mi[p.j] = sj * sc - cs;
        mi[p.k] = sj * cc + ss;
        mj[p.i] = cj * sh;
        mj[p.j] = sj * ss + cc;
        mj[p.k] = sj * cs - sc;
        mk[p.i] = -sj;
        mk[p.j] = cj * si;
        mk[p.k] = cj * ci;
    }
    return m;
}

// The matrix is used as given (not orthonormalised). Below the threshold the first and last
// axes are locked together: the whole turn about them goes into one outer angle and the other is
// zero.
template <class T>
EulerAngles<T> euler_from_mat3(EulerRot order, const Matrix3<T> &m) {
    const EulerParams &p = params(order);
    const T threshold = T(3.552713678800501e-15);  // 2^-48
    auto M = [&m](int c, int r) { return detail::col(m, c)[r]; };
    const int i = p.i, j = p.j, k = p.k;
    T e1, e2, e3;
    if (p.repeated) {
        const T s = std::sqrt(M(i, j) * M(i, j) + M(i, k) * M(i, k));
        if (s > threshold) {
            e1 = std::atan2(M(i, j), M(i, k));
            e2 = std::atan2(s, M(i, i));
            e3 = std::atan2(M(j, i), -M(k, i));
        } else {
            e1 = std::atan2(-M(j, k), M(j, j));
            e2 = std::atan2(s, M(i, i));
            e3 = T(0);
        }
    } else {
        const T s = std::sqrt(M(i, i) * M(i, i) + M(j, i) * M(j, i));
        if (s > threshold) {
            e1 = std::atan2(M(k, j), M(k, k));
            e2 = std::atan2(-M(k, i), s);
            e3 = std::atan2(M(j, i), M(i, i));
        } else {
            e1 = std::atan2(-M(j, k), M(j, j));
            e2 = std::atan2(-M(k, i), s);
            e3 = T(0);
        }
    }
    if (p.negate) {
        e1 = -e1;
        e2 = -e2;
        e3 = -e3;
    }
    if (p.swap) return {e3, e2, e1};
    return {e1, e2, e3};
}

template <class T>
EulerAngles<T> to_euler(const Matrix3<T> &m, EulerRot order) {
    return euler_from_mat3(order, m);
}
// Through the quaternion's (unnormalised) rotation matrix.
template <class T>
EulerAngles<T> to_euler(const Quaternion<T> &q, EulerRot order) {
    return euler_from_mat3(order, Matrix3<T>::from_quat(q));
}

}  // namespace linal

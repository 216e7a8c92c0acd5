#include <brisel/axis.hpp>
#include <brisel/collide/line.hpp>

#include <cmath>
#include <limits>
#include <type_traits>

#include <linal/narrow.hpp>

namespace brisel {

bool piece_cuboid_hits(Vec3 origin, Vec3 dir, const Cuboid &box, float t_min, float t_max) {
    const Vec3 d = origin - box.center;
    for (int k = 0; k < 3; ++k) {
        const float dk = linal::dot(dir, box.axes[k]);
        const float ok = linal::dot(d, box.axes[k]);
        const float h = box.half_extents[k];
        if (std::fabs(dk) <= EPSILON) {
            if (std::fabs(ok) > h) return false;
            continue;
        }
        const float inv = 1.0f / dk;
        const float t1 = (-h - ok) * inv;
        const float t2 = (h - ok) * inv;
        const float lo = t1 < t2 ? t1 : t2;
        const float hi = t1 < t2 ? t2 : t1;
        t_min = std::fmax(t_min, lo);
        t_max = std::fmin(t_max, hi);
        if (t_min > t_max) return false;
    }
    return t_min <= t_max;
}

namespace {

template <class T>
using V3 = linal::Vector<T, 3>;

template <class T>
V3<T> as(Vec3 v) {
    if constexpr (std::is_same_v<T, float>) return v;
    else return linal::widen(v);
}

// The test of piece_cylinder_hits in T. In float it is the written test; in double it works that
// test out where a float product overflowed. The wall's quadratic squares products of lengths (qb^2
// and 4 qa qc), which overflow from lengths of about 2^31 on, and leave an infinite or NaN root;
// that only widens the wall's range (the number-preferring max and min keep the cap slab's side),
// so it can only make a contact: where the range it widened decides one, the double test decides
// instead.
template <class T>
bool piece_cylinder_in(V3<T> origin, V3<T> dir, const Cylinder &cylinder, T t_min, T t_max) {
    constexpr T inf = std::numeric_limits<T>::infinity();
    constexpr T eps = EPSILON;
    const V3<T> p1 = as<T>(cylinder.p1);
    const V3<T> axis = as<T>(cylinder.dir);
    const T radius = cylinder.radius;
    const T r2 = radius * radius;
    const T axis_len2 = linal::dot(axis, axis);
    if (axis_len2 < eps) {
        T k;
        if constexpr (std::is_same_v<T, float>) k = axis_rdv(dir);
        else k = linal::dot(dir, dir) > eps ? 1.0 / linal::dot(dir, dir) : 0.0;
        const T t = std::fmin(std::fmax(linal::dot(p1 - origin, dir) * k, t_min), t_max);
        const V3<T> x = (origin + dir * t) - p1;
        return linal::dot(x, x) <= r2;
    }
    const T len = std::sqrt(axis_len2);
    const V3<T> a = axis / len;
    const V3<T> w = origin - p1;
    const T dd = linal::dot(a, dir);
    const T ww = linal::dot(a, w);
    const V3<T> dperp = dir - a * dd;
    const V3<T> wperp = w - a * ww;
    const T qa = linal::dot(dperp, dperp);
    const T qc = linal::dot(wperp, wperp) - r2;
    const bool parallel = std::fabs(dd) <= eps;
    // Whether the wall's range below was widened by an overflow, to an infinity or the NaN of two.
    bool overflowed = false;

    // The parameter range between the two cap planes.
    T lo;
    T hi;
    if (parallel) {
        if (0 <= ww && ww <= len) {
            lo = -inf;
            hi = inf;
        } else {
            lo = inf;
            hi = -inf;
        }
    } else {
        const T c0 = -ww / dd;
        const T c1 = (len - ww) / dd;
        lo = c0 < c1 ? c0 : c1;
        hi = c0 < c1 ? c1 : c0;
    }

    // The parameter range inside the infinite side wall, cut to the cap slab.
    bool side = true;
    T start = lo;
    T end = hi;
    if (qa <= eps) {
        if (qc > 0) side = false;
    } else {
        const T qb = T(2) * linal::dot(wperp, dperp);
        const T disc = qb * qb - (T(4) * qa) * qc;
        if (disc < 0) {
            side = false;
        } else {
            const T root = std::sqrt(disc);
            const T r1 = (T(0.5) / qa) * (-qb - root);
            const T r2_ = (T(0.5) / qa) * (root - qb);
            start = std::fmax(r1, lo);
            end = std::fmin(r2_, hi);
            overflowed = !(std::fabs(r1) < inf && std::fabs(r2_) < inf);
        }
    }
    if (side && std::fmax(start, t_min) <= std::fmin(end, t_max)) {
        if constexpr (std::is_same_v<T, float>) {
            if (overflowed && linal::is_finite(origin) && linal::is_finite(dir) && linal::is_finite(cylinder.p1) &&
                linal::is_finite(cylinder.dir) && std::isfinite(cylinder.radius)) [[unlikely]]
                return piece_cylinder_in<double>(linal::widen(origin), linal::widen(dir), cylinder, t_min, t_max);
        }
        return true;
    }

    // The cap discs.
    if (parallel) return false;
    const auto in_disc = [&](T t, V3<T> centre) {
        if (!(t_min <= t && t <= t_max)) return false;
        const V3<T> x = (origin + dir * t) - centre;
        const V3<T> radial = x - a * linal::dot(a, x);
        return linal::dot(radial, radial) <= r2;
    };
    if (in_disc(-ww / dd, p1)) return true;
    return in_disc((len - ww) / dd, p1 + axis);
}

}  // namespace

bool piece_cylinder_hits(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max) {
    return piece_cylinder_in<float>(origin, dir, cylinder, t_min, t_max);
}

bool piece_polytope_hits(Vec3 origin, Vec3 dir, std::span<const HalfSpace> planes, const Cuboid &obb, float t_min,
                         float t_max) {
    if (!piece_cuboid_hits(origin, dir, obb, t_min, t_max)) return false;
    for (const HalfSpace &p : planes) {
        const float nd = linal::dot(p.normal, dir);
        const float g = p.offset - linal::dot(p.normal, origin);
        if (std::fabs(nd) <= EPSILON) {
            if (g < 0.0f) return false;  // parallel and outside
            continue;
        }
        const float t = g / nd;
        if (nd < 0.0f) t_min = std::fmax(t_min, t);
        else t_max = std::fmin(t_max, t);
        if (t_min > t_max) return false;
    }
    return t_min <= t_max;
}

}  // namespace brisel

#include <brisel/axis.hpp>
#include <brisel/collide/line.hpp>

#include <cmath>
#include <limits>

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

// The piece origin + t dir against a cylinder whose axis (squared length axis_len2, at least
// EPSILON) runs from p1 along `axis`, in either precision, step for step alike: the written test in
// single, its redo in double.
template <class S, class V>
struct WallReading {
    V a;                // the unit axis
    S len, dd, ww;      // the axis's length; dir and origin - p1 along the unit axis
    bool parallel;      // dir runs within EPSILON of square to the axis: the caps are crossed nowhere
    bool side;          // the piece's line enters the infinite wall
    S start, end;       // the range of t inside both the wall and the caps' slab
    bool roots_finite;  // the wall quadratic's roots, where it has them, did not overflow
};
template <class S, class V>
WallReading<S, V> read_wall(V origin, V dir, V p1, V axis, S r2, S axis_len2) {
    constexpr S inf = std::numeric_limits<S>::infinity(), eps = static_cast<S>(EPSILON);
    WallReading<S, V> g;
    g.len = std::sqrt(axis_len2);
    g.a = axis / g.len;
    const V w = origin - p1;
    g.dd = linal::dot(g.a, dir);
    g.ww = linal::dot(g.a, w);
    const V dperp = dir - g.a * g.dd;
    const V wperp = w - g.a * g.ww;
    const S qa = linal::dot(dperp, dperp);
    const S qc = linal::dot(wperp, wperp) - r2;
    g.parallel = std::fabs(g.dd) <= eps;
    // The parameter range between the two cap planes.
    S lo = inf, hi = -inf;
    if (!g.parallel) {
        const S c0 = -g.ww / g.dd;
        const S c1 = (g.len - g.ww) / g.dd;
        lo = c0 < c1 ? c0 : c1;
        hi = c0 < c1 ? c1 : c0;
    } else if (S(0) <= g.ww && g.ww <= g.len) {
        lo = -inf;
        hi = inf;
    }
    // The parameter range inside the infinite side wall, cut to the cap slab.
    g.side = true;
    g.start = lo;
    g.end = hi;
    g.roots_finite = true;
    if (qa <= eps) {
        if (qc > S(0)) g.side = false;
    } else {
        const S qb = S(2) * linal::dot(wperp, dperp);
        const S disc = qb * qb - (S(4) * qa) * qc;
        if (disc < S(0)) {
            g.side = false;
        } else {
            const S root = std::sqrt(disc);
            const S r1 = (S(0.5) / qa) * (-qb - root);
            const S r2_ = (S(0.5) / qa) * (root - qb);
            g.start = std::fmax(r1, lo);
            g.end = std::fmin(r2_, hi);
            g.roots_finite = std::fabs(r1) < inf && std::fabs(r2_) < inf;
        }
    }
    return g;
}

// The wall, then the cap discs, for an axis that read_wall reads.
template <class S, class V>
bool wall_or_caps_hit(V origin, V dir, V p1, V axis, S r2, S axis_len2, S t_min, S t_max) {
    const WallReading<S, V> g = read_wall(origin, dir, p1, axis, r2, axis_len2);
    if (g.side && std::fmax(g.start, t_min) <= std::fmin(g.end, t_max)) return true;
    if (g.parallel) return false;
    const auto in_disc = [&](S t, V centre) {
        if (!(t_min <= t && t <= t_max)) return false;
        const V x = (origin + dir * t) - centre;
        const V radial = x - g.a * linal::dot(g.a, x);
        return linal::dot(radial, radial) <= r2;
    };
    return in_disc(-g.ww / g.dd, p1) || in_disc((g.len - g.ww) / g.dd, p1 + axis);
}

// The written test in double, for a hit that an overflow made. An overflowed root of the wall's
// quadratic is infinite or NaN, which only widens the wall's range (the number-preferring max and
// min keep the cap slab's side): so it can only make a hit, and only such a hit is measured here. A
// shape that is not finite keeps the written hit.
[[gnu::noinline]] bool piece_cylinder_measured(Vec3 origin_f, Vec3 dir_f, const Cylinder &cylinder, float t_min_f,
                                               float t_max_f) {
    if (!linal::is_finite(origin_f) || !linal::is_finite(dir_f) || !linal::is_finite(cylinder.p1) ||
        !linal::is_finite(cylinder.dir) || !std::isfinite(cylinder.radius))
        return true;
    constexpr double eps = static_cast<double>(EPSILON);
    const linal::DVec3 origin = linal::widen(origin_f), dir = linal::widen(dir_f);
    const double t_min = static_cast<double>(t_min_f), t_max = static_cast<double>(t_max_f);
    const linal::DVec3 p1 = linal::widen(cylinder.p1);
    const linal::DVec3 axis = linal::widen(cylinder.dir);
    const double r2 = double(cylinder.radius) * double(cylinder.radius);
    const double axis_len2 = linal::dot(axis, axis);
    if (axis_len2 < eps) {
        const double k = linal::dot(dir, dir) > eps ? 1.0 / linal::dot(dir, dir) : 0.0;
        const double t = std::fmin(std::fmax(linal::dot(p1 - origin, dir) * k, t_min), t_max);
        const linal::DVec3 x = (origin + dir * t) - p1;
        return linal::dot(x, x) <= r2;
    }
    return wall_or_caps_hit(origin, dir, p1, axis, r2, axis_len2, t_min, t_max);
}

}  // namespace

bool piece_cylinder_written(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max) {
    const Vec3 p1 = cylinder.p1;
    const Vec3 axis = cylinder.dir;
    const float r2 = cylinder.radius * cylinder.radius;
    const float axis_len2 = linal::dot(axis, axis);
    if (axis_len2 < EPSILON) {
        const float k = axis_rdv(dir);
        const float t = collide::clamp_number(linal::dot(p1 - origin, dir) * k, t_min, t_max);
        const Vec3 x = (origin + dir * t) - p1;
        return linal::dot(x, x) <= r2;
    }
    return wall_or_caps_hit(origin, dir, p1, axis, r2, axis_len2, t_min, t_max);
}

bool piece_cylinder_asked_again(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max) {
    // A degenerate axis reads no wall.
    const float axis_len2 = linal::dot(cylinder.dir, cylinder.dir);
    if (axis_len2 < EPSILON ||
        read_wall(origin, dir, cylinder.p1, cylinder.dir, cylinder.radius * cylinder.radius, axis_len2).roots_finite)
        return true;
    return piece_cylinder_measured(origin, dir, cylinder, t_min, t_max);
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

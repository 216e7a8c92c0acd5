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

// Whether the wall's quadratic of the written test below has finite roots, computed again step for
// step as it writes them: where they overflowed, a hit it reports may be one they made.
bool wall_roots_finite(Vec3 origin, Vec3 dir, const Cylinder &cylinder) {
    const float r2 = cylinder.radius * cylinder.radius;
    const float len = std::sqrt(linal::dot(cylinder.dir, cylinder.dir));
    const Vec3 a = cylinder.dir / len;
    const Vec3 w = origin - cylinder.p1;
    const Vec3 dperp = dir - a * linal::dot(a, dir);
    const Vec3 wperp = w - a * linal::dot(a, w);
    const float qa = linal::dot(dperp, dperp);
    const float qc = linal::dot(wperp, wperp) - r2;
    if (qa <= EPSILON) return true;
    const float qb = 2.0f * linal::dot(wperp, dperp);
    const float disc = qb * qb - (4.0f * qa) * qc;
    if (disc < 0.0f) return true;
    const float root = std::sqrt(disc);
    const float r1 = (0.5f / qa) * (-qb - root);
    const float r2_ = (0.5f / qa) * (root - qb);
    return std::fabs(r1) < INF_F32 && std::fabs(r2_) < INF_F32;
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
    constexpr double inf = std::numeric_limits<double>::infinity();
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
    const double len = std::sqrt(axis_len2);
    const linal::DVec3 a = axis / len;
    const linal::DVec3 w = origin - p1;
    const double dd = linal::dot(a, dir);
    const double ww = linal::dot(a, w);
    const linal::DVec3 dperp = dir - a * dd;
    const linal::DVec3 wperp = w - a * ww;
    const double qa = linal::dot(dperp, dperp);
    const double qc = linal::dot(wperp, wperp) - r2;
    const bool parallel = std::fabs(dd) <= eps;
    double lo = inf, hi = -inf;
    if (!parallel) {
        const double c0 = -ww / dd;
        const double c1 = (len - ww) / dd;
        lo = c0 < c1 ? c0 : c1;
        hi = c0 < c1 ? c1 : c0;
    } else if (0.0 <= ww && ww <= len) {
        lo = -inf;
        hi = inf;
    }
    bool side = true;
    double start = lo, end = hi;
    if (qa <= eps) {
        if (qc > 0.0) side = false;
    } else {
        const double qb = 2.0 * linal::dot(wperp, dperp);
        const double disc = qb * qb - (4.0 * qa) * qc;
        if (disc < 0.0) {
            side = false;
        } else {
            const double root = std::sqrt(disc);
            start = std::fmax((0.5 / qa) * (-qb - root), lo);
            end = std::fmin((0.5 / qa) * (root - qb), hi);
        }
    }
    if (side && std::fmax(start, t_min) <= std::fmin(end, t_max)) return true;
    if (parallel) return false;
    const auto in_disc = [&](double t, linal::DVec3 centre) {
        if (!(t_min <= t && t <= t_max)) return false;
        const linal::DVec3 x = (origin + dir * t) - centre;
        const linal::DVec3 radial = x - a * linal::dot(a, x);
        return linal::dot(radial, radial) <= r2;
    };
    return in_disc(-ww / dd, p1) || in_disc((len - ww) / dd, p1 + axis);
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
    const float len = std::sqrt(axis_len2);
    const Vec3 a = axis / len;
    const Vec3 w = origin - p1;
    const float dd = linal::dot(a, dir);
    const float ww = linal::dot(a, w);
    const Vec3 dperp = dir - a * dd;
    const Vec3 wperp = w - a * ww;
    const float qa = linal::dot(dperp, dperp);
    const float qc = linal::dot(wperp, wperp) - r2;
    const bool parallel = std::fabs(dd) <= EPSILON;

    // The parameter range between the two cap planes.
    float lo;
    float hi;
    if (parallel) {
        if (0.0f <= ww && ww <= len) {
            lo = -INF_F32;
            hi = INF_F32;
        } else {
            lo = INF_F32;
            hi = -INF_F32;
        }
    } else {
        const float c0 = -ww / dd;
        const float c1 = (len - ww) / dd;
        lo = c0 < c1 ? c0 : c1;
        hi = c0 < c1 ? c1 : c0;
    }

    // The parameter range inside the infinite side wall, cut to the cap slab.
    bool side = true;
    float start = lo;
    float end = hi;
    if (qa <= EPSILON) {
        if (qc > 0.0f) side = false;
    } else {
        const float qb = 2.0f * linal::dot(wperp, dperp);
        const float disc = qb * qb - (4.0f * qa) * qc;
        if (disc < 0.0f) {
            side = false;
        } else {
            const float root = std::sqrt(disc);
            const float r1 = (0.5f / qa) * (-qb - root);
            const float r2_ = (0.5f / qa) * (root - qb);
            start = std::fmax(r1, lo);
            end = std::fmin(r2_, hi);
        }
    }
    if (side && std::fmax(start, t_min) <= std::fmin(end, t_max)) return true;

    // The cap discs.
    if (parallel) return false;
    const auto in_disc = [&](float t, Vec3 centre) {
        if (!(t_min <= t && t <= t_max)) return false;
        const Vec3 x = (origin + dir * t) - centre;
        const Vec3 radial = x - a * linal::dot(a, x);
        return linal::dot(radial, radial) <= r2;
    };
    if (in_disc(-ww / dd, p1)) return true;
    return in_disc((len - ww) / dd, p1 + axis);
}

bool piece_cylinder_asked_again(Vec3 origin, Vec3 dir, const Cylinder &cylinder, float t_min, float t_max) {
    // A degenerate axis reads no wall.
    if (linal::dot(cylinder.dir, cylinder.dir) < EPSILON || wall_roots_finite(origin, dir, cylinder)) return true;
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

#include <brisel/stretch.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include <brisel/axis.hpp>
#include <brisel/sweep_limits.hpp>
#include <linal/narrow.hpp>

namespace brisel {
namespace {

using sweep::PARALLEL;
using sweep::QUICK;
using sweep::REACH;
using D3 = linal::DVec3;
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr float POS_INF = std::numeric_limits<float>::infinity();
constexpr double INF_D = std::numeric_limits<double>::infinity();

[[gnu::always_inline]] inline float length_sq(Vec3 a) { return linal::dot(a, a); }

D3 wide(Vec3 a) { return linal::widen(a); }
double norm(D3 a) { return linal::length(a); }
double len_d(Vec3 a) { return norm(wide(a)); }
double allow(double x_norm, double t_norm) { return sweep::guard_allowance(x_norm, t_norm); }

// The direction of w, in double.
D3 direction(D3 w) { return w / norm(w); }

// a x b in double. A product of two floats is exact there, so only the differences round, and the
// direction is right to the last bit however nearly parallel a and b are.
D3 cross_d(Vec3 a, Vec3 b) { return linal::cross(wide(a), wide(b)); }

// a * (1 / sqrt(|a|^2)), with |a|^2 in the normal single-precision range; else in double (see
// stretch.hpp). A NaN component stays NaN either way.
Vec3 unit(Vec3 a) {
    const float l2 = length_sq(a);
    if (l2 >= std::numeric_limits<float>::min() && l2 <= std::numeric_limits<float>::max())
        return a * (1.0f / std::sqrt(l2));
    return linal::narrow(direction(wide(a)));
}

// unit(a x b), the cross product itself taken in double where its squared length leaves the
// normal single-precision range (its components may have overflowed or lost their precision).
Vec3 unit_cross(Vec3 a, Vec3 b) {
    const Vec3 c = linal::cross(a, b);
    const float l2 = length_sq(c);
    if (l2 >= std::numeric_limits<float>::min() && l2 <= std::numeric_limits<float>::max())
        return c * (1.0f / std::sqrt(l2));
    return linal::narrow(direction(cross_d(a, b)));
}

// `written`, the single-precision unit normal of the plane spanned by a and b, or, where it strays
// by more than TILT, the direction of a x b in double, rounded. (A piece spanned by the
// single-precision difference of two points, a segment or an edge, holds their exact difference to
// within the rounding of the points themselves.) A NaN keeps the written normal.
Vec3 untilted(Vec3 written, Vec3 a, Vec3 b) {
    const D3 exact = direction(cross_d(a, b));
    const D3 off = wide(written) - exact;
    if (std::fabs(off.x) > sweep::TILT || std::fabs(off.y) > sweep::TILT || std::fabs(off.z) > sweep::TILT)
        return linal::narrow(exact);
    return written;
}

// The written parallel test, |axis x t|^2 < 1e-10: absolute, so it only opens the way to an
// extended result; the yardstick decides whether that result holds the shape.
[[gnu::always_inline]] inline bool written_parallel(Vec3 axis, Vec3 t) {
    return length_sq(linal::cross(axis, t)) < PARALLEL;
}

// max(v, 0) where a NaN v counts as 0.
float positive_or_zero(float v) { return v > 0.0f ? v : 0.0f; }

// The largest and the smallest of n . v over the points (a NaN projection is skipped).
struct Reach {
    float lo = POS_INF;
    float hi = NEG_INF;
};
Reach reach(Vec3 n, std::span<const Vec3> points) {
    Reach r;
    for (const Vec3 &v : points) {
        const float p = linal::dot(n, v);
        r.lo = std::fmin(r.lo, p);
        r.hi = std::fmax(r.hi, p);
    }
    return r;
}

// The half-spaces with the given normals, each through the farthest of the points.
std::vector<HalfSpace> supporting_planes(std::span<const Vec3> normals, std::span<const Vec3> points) {
    std::vector<HalfSpace> planes;
    planes.reserve(normals.size());
    for (const Vec3 &n : normals) planes.push_back({n, reach(n, points).hi});
    return planes;
}

// The box with the given centre and axes whose half extents reach every point.
Cuboid box_around(Vec3 centre, const std::array<Vec3, 3> &axes, std::span<const Vec3> points) {
    std::array<float, 3> half{};
    for (int k = 0; k < 3; ++k) {
        const Reach r = reach(axes[k], points);
        half[k] = (r.hi - r.lo) * 0.5f;
    }
    return Cuboid::from_axes(centre, axes, half);
}

// ---- the yardstick, measured where a written result strays ---------------------------------------

// An axis of squared length at most the machine epsilon makes a capsule or cylinder the ball of its
// radius at p1 to the pair tests, and a line kind the point at its start.
bool ball_like(Vec3 dir) { return axis_rdv(dir) == 0.0f; }

// The axis as the pair tests read it.
D3 read_axis(Vec3 dir) { return ball_like(dir) ? D3{0.0, 0.0, 0.0} : wide(dir); }

// Whether the ball of radius r around P (every point within r of it), which the written result
// holds only as the ball around P - g, stays within the allowance of a sweep along t (|t| = tl).
// A point X of the ball strays by at most |g|, and by at most |g| tau + |g|^2 / 2r where tau is
// the cosine between X - P and g; it lies at least as far from the origin as its reach along g,
// P . g / |g| + r tau. Either bound alone may decide; the second is piecewise linear in tau, so
// it holds everywhere when it holds at its kinks and ends.
bool ball_holds(D3 P, double r, D3 g, double tl) {
    const double e = norm(g);
    if (!(e > 0.0)) return e == 0.0;
    const double p = norm(P);
    // A point of the ball that strays lies within e of its surface.
    const double room = p >= r ? p - r : std::fmax(0.0, (r - p) - e);
    if (e <= allow(room, tl)) return true;
    if (!(r > 0.0)) return false;
    const double q = e * e / (2.0 * r);
    const double b = linal::dot(P, g) / e;
    const auto fits = [&](double tau) { return std::fmin(e, e * tau + q) <= allow(std::fmax(0.0, b + r * tau), tl); };
    return fits(-1.0) && fits(std::clamp(-b / r, -1.0, 1.0)) && fits(std::clamp(1.0 - q / e, -1.0, 1.0)) && fits(1.0);
}

// The stray of an end of a written axis that runs along w (unit) and is meant to reach `want` but
// reaches `got`: the part along w that `beyond` says it may overshoot (its end lies past the point
// it holds, or its start before) is no stray.
D3 end_stray(D3 want, D3 got, D3 w, double beyond) {
    const D3 g = want - got;
    const double along = linal::dot(g, w) * beyond;
    return along < 0.0 ? g - w * (along * beyond) : g;
}

// An axis moved along itself: the shape's axis points base + a * dir + s * tp for a, s in [0, 1]
// (tp is t, or -t where the sweep starts from the moved place), all exact, and the written axis
// that is to hold them: wbase + [0, 1] * wdir, as stored, with wdir as the pair tests read it.
// Around every point lies the ball (or disc) of radius r.
struct Extension {
    D3 base, dir, tp;
    D3 wbase, wdir;
    double r;
    double tl;  // |t|
};

// The exact axis points off the written line lie in two triangles: with k = |a - s|, a point strays
// from the line through base along dir + tp by k * delta, delta = |dir x tp| / |dir + tp| (the lever
// is |dir +- t|). Per triangle (`la`, `lb`: the reach of its two sides along the line, `h`: the
// offset of the line along the triangle's outward side, `H`: the distance from the origin to the
// line), the stray holds when any of these does:
// - the triangle's points lie at least H - delta from the origin, and a ball's points r less;
// - its points, whose reach along the line is at least g(k) (the distance from the origin to their
//   span along it), stray within the allowance at g(k) - r, checked at every kink of both sides;
// - at its far corner (k = 1), the ball's points reach h + r tau across the line (or, on the other
//   side of the origin, -(h + delta + r tau)) while straying by at most delta tau + delta^2 / 2r.
// Each bound is piecewise linear against a stray that is linear or concave, so it holds everywhere
// when it holds at its kinks and ends.
bool triangle_holds(double P, double la, double lb, double delta, double h, double H, double r, double tl) {
    if (delta <= allow(std::fmax(0.0, H - r - delta), tl)) return true;
    const auto span_distance = [&](double k) {
        const double e1 = P + k * la, e2 = P + la + (1.0 - k) * lb;
        if (std::fmin(e1, e2) <= 0.0 && std::fmax(e1, e2) >= 0.0) return 0.0;
        return std::fmin(std::fabs(e1), std::fabs(e2));
    };
    const auto fits = [&](double k) {
        return !(k >= 0.0 && k <= 1.0) || k * delta <= allow(std::fmax(0.0, span_distance(k) - r), tl);
    };
    bool by_span = fits(0.0) && fits(1.0) && fits((-2.0 * P - la - lb) / (la - lb));
    for (double v : {-r, 0.0, r}) {
        if (!by_span) break;
        by_span = fits((v - P) / la) && fits(1.0 - (v - P - la) / lb);
    }
    if (by_span) return true;
    if (!(r > 0.0)) return false;
    const double q = delta * delta / (2.0 * r);
    const auto across = [&](double tau) {
        const double reach = std::fmax(0.0, std::fmax(h + r * tau, -(h + delta + r * tau)));
        return std::fmin(delta, delta * tau + q) <= allow(reach, tl);
    };
    return across(-1.0) && across(std::clamp(-h / r, -1.0, 1.0)) && across(std::clamp(-(h + delta) / r, -1.0, 1.0)) &&
           across(std::clamp(1.0 - q / delta, -1.0, 1.0)) && across(1.0);
}

// The corners of the exact axis's parallelogram.
std::array<D3, 4> corners(const Extension &x) { return {x.base, x.base + x.dir, x.base + x.tp, x.base + x.dir + x.tp}; }

// Whether the written axis, with the balls (or for a capsule's extension, the capsule) of radius r
// around it, holds the moved axis's balls.
bool extension_holds(const Extension &x) {
    const double wl = norm(x.wdir);
    if (!(wl > 0.0)) {
        // The written result is the ball (or point) at wbase.
        const D3 mid = x.base + (x.dir + x.tp) * 0.5;
        for (const D3 &k : corners(x))
            if (!ball_holds(k, x.r, k - x.wbase, x.tl)) return false;
        return ball_holds(mid, x.r, mid - x.wbase, x.tl);
    }
    const D3 w = x.wdir / wl;
    const D3 lever = x.dir + x.tp;
    const D3 c = linal::cross(x.dir, x.tp);
    const double cl = norm(c), ll = norm(lever);
    if (cl > 0.0 && ll > 0.0) {
        const double delta = cl / ll;
        const D3 u = lever / ll;
        const double P = linal::dot(x.base, u), la = linal::dot(x.dir, u), lb = linal::dot(x.tp, u);
        const D3 side_a = x.dir - u * la, side_b = x.tp - u * lb;
        const double H = norm(x.base - u * P);
        if (!triangle_holds(P, la, lb, delta, linal::dot(x.base, direction(side_a)), H, x.r, x.tl) ||
            !triangle_holds(P, lb, la, delta, linal::dot(x.base, direction(side_b)), H, x.r, x.tl))
            return false;
    }
    const D3 end = x.base + x.dir + x.tp;
    return ball_holds(end, x.r, end_stray(end, x.wbase + x.wdir, w, 1.0), x.tl) &&
           ball_holds(x.base, x.r, end_stray(x.base, x.wbase, w, -1.0), x.tl);
}

// The least ball that holds the balls of radius r around the points: centred in the middle of their
// box, its radius worked out in double and rounded up. The axis is zero, so the pair tests see the
// ball whatever the points.
template <class Axial>
Axial ball_around(std::initializer_list<D3> points, double r) {
    D3 lo = *points.begin(), hi = lo;
    for (const D3 &p : points) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    const Vec3 centre = linal::narrow((lo + hi) * 0.5);
    double far = 0.0;
    for (const D3 &p : points) far = std::fmax(far, norm(p - wide(centre)));
    return Axial::from_dir(centre, {0.0f, 0.0f, 0.0f}, linal::narrow_up(far + r));
}

// ---- capsule and cylinder -----------------------------------------------------------------------

// A cylinder's caps are flat: it holds the balls of a capsule's extension only as discs, so where
// its axis is read as a ball, the written cylinder leaves out the ball's halves beyond its caps;
// and its caps turn with the written axis, which strays at the rim by the radius times the angle
// between the two axes.
bool caps_hold(const Cylinder &, const Extension &x) {
    const double r = x.r;
    const std::array<D3, 4> k = corners(x);
    const double wl = norm(x.wdir);
    if (!(norm(x.dir) > 0.0)) {
        if (!(wl > 0.0)) return true;  // the ball at wbase, already measured
        double room = INF_D;
        for (const D3 &p : k) room = std::fmin(room, std::fabs(norm(p) - r));
        return r <= allow(room, x.tl);
    }
    if (!(wl > 0.0)) return true;
    const D3 a = direction(x.dir);
    const double tilt = r * norm(linal::cross(x.wdir, x.dir)) / (wl * norm(x.dir));
    if (tilt == 0.0) return true;
    // A rim point's reach along the axis, and beyond the radius across it, bound its distance from
    // the origin; the caps move along the sides base -> base + tp and base + dir -> ... + tp.
    const auto cap_room = [&](D3 from, D3 to) {
        const double fa = linal::dot(from, a), ta = linal::dot(to, a);
        const double along = fa * ta <= 0.0 ? 0.0 : std::fmin(std::fabs(fa), std::fabs(ta));
        const D3 f = from - a * fa, d = (to - a * ta) - f;
        const double dd = linal::dot(d, d);
        const double s = dd > 0.0 ? std::clamp(-linal::dot(f, d) / dd, 0.0, 1.0) : 0.0;
        const double radial = std::fmax(0.0, norm(f + d * s) - r);
        return std::sqrt(along * along + radial * radial);
    };
    const double room = std::fmin(cap_room(k[0], k[2]), cap_room(k[1], k[3]));
    return tilt <= allow(room, x.tl);
}
bool caps_hold(const Capsule &, const Extension &) { return true; }

// The extension of an axis from p1 along dir, of radius r, moved by t (forward: along dir), and the
// written axis from wp1 along wdir.
Extension extension(Vec3 p1, Vec3 dir, double r, Vec3 t, bool forward, Vec3 wp1, Vec3 wdir) {
    const D3 tp = forward ? wide(t) : -wide(t);
    const D3 base = forward ? wide(p1) : wide(p1) + wide(t);
    return {base, read_axis(dir), tp, wide(wp1), read_axis(wdir), r, len_d(t)};
}
template <class Axial>
Extension extension(const Axial &c, Vec3 t, bool forward, const Axial &written) {
    return extension(c.p1, c.dir, static_cast<double>(c.radius), t, forward, written.p1, written.dir);
}

// The largest magnitude of a component.
// (Plain comparisons, not std::fmax, which is a library call where NaN must be preferred against:
// the bounds below fail on NaN before they read these.)
[[gnu::always_inline]] inline float larger(float a, float b) { return a > b ? a : b; }
[[gnu::always_inline]] inline float max_abs(Vec3 a) {
    return larger(larger(std::fabs(a.x), std::fabs(a.y)), std::fabs(a.z));
}

// The single-precision bounds that settle most extensions before anything is measured in double.
// - The part of t across the axis strays by |dir x t| / |dir +- t|; where that is within half the
//   |t| term of the allowance, it holds everywhere (the written axis's length stands in for the
//   lever).
// - The written end rounds where the points it is worked out from do (p1 + t, p1 + dir, their
//   sum with t, the difference): by at most 2^-22 of their largest component each way, which is
//   within the allowance at the end's ball while those components are not much larger than the
//   end's own, less the radius.
// - A cylinder's caps turn with the written axis by r |D x dir| / (|D| |dir|) at the rim; within
//   half the |t| term too.
// An axis read as a ball, or anything not finite, fails here and is measured in double.
template <class Axial>
[[gnu::always_inline]] inline bool extension_holds_quickly(Vec3 p1, Vec3 dir, Vec3 t, bool forward, Vec3 wdir,
                                                           float r) {
    const float dd = length_sq(wdir);
    if (!(length_sq(dir) > EPSILON && dd > EPSILON)) return false;
    const float tt = length_sq(t);
    if (!(length_sq(linal::cross(dir, t)) <= QUICK * tt * dd)) return false;
    // Each end strays by the rounding of the points it is worked out from: at most three roundings
    // of a component of the largest of them, under 2^-21.6 of it in length. The allowance at the end
    // ball's points is at least 2^-21 of the end's largest component less r, plus 2^-20 |t|.
    const Vec3 p2 = p1 + dir;
    const Vec3 end = forward ? p2 + t : p2;
    const Vec3 start = forward ? p1 : p1 + t;
    const float points = larger(larger(max_abs(start), max_abs(p2)), larger(max_abs(end), max_abs(wdir)));
    const float room = (forward ? max_abs(end) : -larger(-max_abs(end), -max_abs(start))) - r;
    if (!(0.7f * points <= room + 2.0f * max_abs(t))) return false;
    if constexpr (std::is_same_v<Axial, Cylinder>) {
        const float turn = r * r * length_sq(linal::cross(wdir, dir));
        return turn <= QUICK * tt * dd * length_sq(dir);
    }
    return true;
}

template <class Axial>
bool extended_holds(const Axial &c, Vec3 t, bool forward, const Axial &written) {
    const Extension x = extension(c, t, forward, written);
    return extension_holds(x) && caps_hold(c, x);
}

// A cylinder whose axis is read as a ball, lengthened so that its caps hold the moved ball: from
// the ball's back at the start to its front at the end, its radius and reach grown by the rounding
// of its coordinates, and grown again until it holds both balls in double. Where even that axis is
// read as a ball, the ball around both.
Cylinder lengthened(const Cylinder &c, Vec3 t) {
    const D3 from = wide(c.p1), to = wide(c.p1) + wide(t);
    const double r = static_cast<double>(c.radius);
    const D3 u = direction(wide(t));
    double grow = sweep::ROUNDING * (norm(from) + norm(to) + r);
    for (int i = 0; i < 8; ++i, grow *= 4.0) {
        const Vec3 start = linal::narrow(from - u * (r + grow));
        const Vec3 end = linal::narrow(to + u * (r + grow));
        const Cylinder longer = Cylinder::from_dir(start, end - start, linal::narrow_up(r + grow));
        if (ball_like(longer.dir)) break;
        // Both balls inside: their reach along the axis within its ends, across it within the radius.
        const D3 p = wide(longer.p1), d = wide(longer.dir);
        const double dl = norm(d);
        const auto inside = [&](D3 q) {
            const double along = linal::dot(q - p, d) / dl;
            const double across = norm(linal::cross(q - p, d)) / dl;
            return along - r >= 0.0 && along + r <= dl && across + r <= double(longer.radius);
        };
        if (inside(from) && inside(to)) return longer;
    }
    return ball_around<Cylinder>({from, to}, r);
}

// Where the written extension strays, what holds the shape instead, if anything but the hull.
// Capsule: where the written axis is read as a ball, the ball around the moved shape's ends; else,
// along exactly (the hull has no plane to lie in), the same axis with the radius grown by the
// stray.
std::optional<Capsule> mended(const Capsule &c, Vec3 t, bool forward, const Capsule &written) {
    const Extension x = extension(c, t, forward, written);
    const std::array<D3, 4> k = corners(x);
    if (ball_like(written.dir)) return ball_around<Capsule>({k[0], k[1], k[2], k[3]}, x.r);
    if (!ball_like(c.dir) && norm(cross_d(c.dir, t)) > 0.0) return std::nullopt;
    double stray = 0.0;
    for (const D3 &p : k) {
        const D3 q = p - x.wbase;
        const double s = std::clamp(linal::dot(q, x.wdir) / linal::dot(x.wdir, x.wdir), 0.0, 1.0);
        stray = std::fmax(stray, norm(q - x.wdir * s));
    }
    return Capsule::from_dir(written.p1, written.dir, linal::narrow_up(x.r + stray));
}

// Cylinder: the axis dir +- t rounded once, where that holds (far out, the rounding of (p2 + t) - p1
// tilts the caps); a cylinder read as a ball, lengthened.
std::optional<Cylinder> mended(const Cylinder &c, Vec3 t, bool forward, const Cylinder &) {
    if (ball_like(c.dir)) return lengthened(c, t);
    const Cylinder once =
        forward ? Cylinder::from_dir(c.p1, c.dir + t, c.radius) : Cylinder::from_dir(c.p1 + t, c.dir - t, c.radius);
    if (extended_holds(c, t, forward, once)) return once;
    if (norm(cross_d(c.dir, t)) > 0.0) return std::nullopt;
    // Along exactly, only rounding strays: reach further at both ends and wider by it.
    const Extension x = extension(c, t, forward, once);
    const double grow = sweep::ROUNDING * (norm(x.base) + norm(x.base + x.dir + x.tp) + x.r) * 4.0;
    const D3 a = direction(x.dir);
    const Vec3 start = linal::narrow(x.base - a * grow);
    const Vec3 end = linal::narrow(x.base + x.dir + x.tp + a * grow);
    const Cylinder grown = Cylinder::from_dir(start, end - start, linal::narrow_up(x.r + grow));
    if (!ball_like(grown.dir)) return grown;
    // Moved back along itself by nearly its own length: no axis is left to hold the discs.
    const std::array<D3, 4> k = corners(x);
    return ball_around<Cylinder>({k[0], k[1], k[2], k[3]}, x.r);
}

// A path edge (p to p + t, radius r) whose axis is read as a ball holds only the ball at p: the ball
// around both places holds the path instead, where the move is more than rounding.
Capsule path_edge(Vec3 p, Vec3 pt, Vec3 t, float r) {
    const Capsule written = Capsule::from_dir(p, pt - p, r);
    if (!ball_like(written.dir)) return written;
    const D3 to = wide(p) + wide(t);
    if (ball_holds(to, static_cast<double>(r), to - wide(p), len_d(t))) return written;
    return ball_around<Capsule>({wide(p), to}, static_cast<double>(r));
}

template <class Axial>
AxialHull axial_hull(const Axial &c, Vec3 t) {
    const Vec3 p1 = c.p1, p2 = c.p1 + c.dir;
    const float r = c.radius;
    const Vec3 n = unit_cross(c.dir, t);
    const Vec3 o = n * r;
    const Vec3 p1t = p1 + t, p2t = p2 + t;
    const std::array<Vec3, 8> v{p1 + o, p1 - o, p2 + o, p2 - o, p1t + o, p1t - o, p2t + o, p2t - o};
    const Vec3 m = unit_cross(n, c.dir);
    const Vec3 k = unit_cross(n, t);
    const std::array<Vec3, 6> normals{n, -n, m, -m, k, -k};
    const Vec3 centre = (p1 + c.dir * 0.5f) + t * 0.5f;
    // The first axis is normalize_or_zero(dir); dir is not zero here (else it would be parallel).
    const std::array<Vec3, 3> axes{unit(c.dir), m, n};
    ConvexPolytope slab{supporting_planes(normals, v), {v.begin(), v.end()}, box_around(centre, axes, v)};
    const std::array<Capsule, 4> edges{Capsule::from_dir(p1, p2 - p1, r), Capsule::from_dir(p1t, p2t - p1t, r),
                                       path_edge(p1, p1t, t, r), path_edge(p2, p2t, t, r)};
    return AxialHull{std::move(slab), edges};
}

// The extension measured in double, and mended where it strays.
template <class Axial>
[[gnu::noinline]] std::variant<Axial, AxialHull> axial_measured(const Axial &c, Vec3 t, bool forward, Vec3 p1,
                                                                Vec3 wdir) {
    const Axial written = Axial::from_dir(p1, wdir, c.radius);
    if (extended_holds(c, t, forward, written)) return written;
    if (auto m = mended(c, t, forward, written)) return *m;
    return axial_hull(c, t);
}

template <class Axial>
std::variant<Axial, AxialHull> stretch_axial(const Axial &c, Vec3 t) {
    if (written_parallel(c.dir, t)) {
        const bool forward = linal::dot(c.dir, t) >= 0.0f;
        Vec3 p1 = c.p1;
        Vec3 p2 = c.p1 + c.dir;
        if (forward) p2 = p2 + t;
        else p1 = p1 + t;
        const Vec3 wdir = p2 - p1;
        if (extension_holds_quickly<Axial>(c.p1, c.dir, t, forward, wdir, c.radius))
            return Axial::from_dir(p1, wdir, c.radius);
        return axial_measured(c, t, forward, p1, wdir);
    }
    return axial_hull(c, t);
}

// ---- the in-plane polygon ------------------------------------------------------------------------

// a < b with every NaN after every number and NaNs equal to each other: a strict weak order, so
// the sort is defined for any input (a NaN coordinate gives no meaningful polygon either way).
bool before(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}
bool point_before(const Point2 &a, const Point2 &b) {
    if (before(a[0], b[0])) return true;
    if (before(b[0], a[0])) return false;
    return before(a[1], b[1]);
}

// s + x as an expansion: components that add up exactly to the sum, the least first, none
// overlapping (two-sum, without fused operations).
template <std::size_t N>
void grow(std::array<double, N> &e, std::size_t &n, double x) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double sum = x + e[i];
        const double bv = sum - x;
        const double err = (x - (sum - bv)) + (e[i] - bv);
        x = sum;
        if (err != 0.0) e[k++] = err;
    }
    e[k++] = x;
    n = k;
}

// The sign of the turn from a through b to p, decided exactly: expanded, the turn is a sum of six
// products of two floats, each exact in double, and their sum is kept exactly as an expansion,
// whose largest component has its sign. Not finite: 0.
int turn_sign(const Point2 &a, const Point2 &b, const Point2 &p) {
    const auto m = [](float x, float y) { return static_cast<double>(x) * static_cast<double>(y); };
    const double terms[6] = {m(b[0], p[1]),  -m(b[0], a[1]), -m(a[0], p[1]),
                             -m(b[1], p[0]), m(b[1], a[0]),  m(a[1], p[0])};
    std::array<double, 12> e{};
    std::size_t n = 0;
    for (double x : terms) {
        if (!std::isfinite(x)) return 0;
        grow(e, n, x);
    }
    for (std::size_t i = n; i-- > 0;)
        if (e[i] != 0.0) return e[i] > 0.0 ? 1 : -1;
    return 0;
}

// Whether b is not a reflex corner between a and p. The single-precision turn decides where it is
// larger than the rounding its two products and three differences can carry; otherwise the exact
// sign does.
bool not_reflex(const Point2 &a, const Point2 &b, const Point2 &p) {
    const float l = (b[0] - a[0]) * (p[1] - a[1]), r = (b[1] - a[1]) * (p[0] - a[0]);
    if (l - r > 0x1p-20f * (std::fabs(l) + std::fabs(r))) return true;
    return turn_sign(a, b, p) >= 0;
}

// The points of the polygon and its moved copy, sorted, with near-duplicates dropped. The written
// rule drops a point within DUPLICATE of the last one kept in both coordinates; that loses the
// point unless it is the same point or within the allowance at its own place.
std::vector<Point2> sorted_points(const ConvexPolygon &polygon, Point2 t2, Vec3 t) {
    const std::span<const Point2> vertices = polygon.vertices_2d;
    std::vector<Point2> pts;
    pts.reserve(2 * vertices.size());
    for (const Point2 &p : vertices) {
        pts.push_back(p);
        pts.push_back({p[0] + t2[0], p[1] + t2[1]});
    }
    std::stable_sort(pts.begin(), pts.end(), point_before);
    std::vector<Point2> kept;
    kept.reserve(pts.size());
    for (const Point2 &p : pts) {
        if (!kept.empty()) {
            const Point2 &last = kept.back();
            const float dx = p[0] - last[0], dy = p[1] - last[1];
            if (std::fabs(dx) < sweep::DUPLICATE && std::fabs(dy) < sweep::DUPLICATE) {
                const D3 x =
                    wide(polygon.center) + wide(polygon.u_axis) * double(p[0]) + wide(polygon.v_axis) * double(p[1]);
                const double gap = std::hypot(double(p[0]) - double(last[0]), double(p[1]) - double(last[1]));
                if (gap <= allow(norm(x), len_d(t))) continue;
            }
        }
        kept.push_back(p);
    }
    return kept;
}

// The convex hull by the monotone chain, counter-clockwise from the least point. The written chain
// drops b where the single-precision turn is not positive; `convex` also drops a b that turn keeps
// but that is a reflex corner, whose micro-edge would turn its outward normal inwards. `uncertain`
// is set where the written chain kept a corner by a turn within its rounding (every corner of the
// result was decided so when its last point came, but the least point, which is extreme).
std::vector<Point2> chain(const std::vector<Point2> &kept, bool convex, bool &uncertain) {
    if (kept.size() <= 2) return kept;
    const auto drop = [&](const Point2 &a, const Point2 &b, const Point2 &p) {
        const float l = (b[0] - a[0]) * (p[1] - a[1]), r = (b[1] - a[1]) * (p[0] - a[0]);
        if (!(l - r > 0.0f)) return true;
        if (l - r > 0x1p-20f * (std::fabs(l) + std::fabs(r))) return false;
        uncertain = true;
        return convex && turn_sign(a, b, p) < 0;
    };
    std::vector<Point2> h(2 * kept.size());
    std::size_t n = 0;
    for (const Point2 &p : kept) {
        while (n >= 2 && drop(h[n - 2], h[n - 1], p)) --n;
        h[n++] = p;
    }
    const std::size_t lower = n + 1;
    for (std::size_t i = kept.size() - 1; i-- > 0;) {
        while (n >= lower && drop(h[n - 2], h[n - 1], kept[i])) --n;
        h[n++] = kept[i];
    }
    h.resize(n - 1);
    return h;
}

bool every_corner_convex(const std::vector<Point2> &h) {
    const std::size_t n = h.size();
    if (n < 3) return true;
    for (std::size_t i = 0; i < n; ++i)
        if (!not_reflex(h[i], h[(i + 1) % n], h[(i + 2) % n])) return false;
    return true;
}

// Whether the polygon holds the points as the pair tests read it: within its bounding radius, and
// inside every edge with the slack of the tests.
bool holds_points(const ConvexPolygon &p, std::span<const Point2> pts) {
    const std::size_t edges = std::min(p.edge_normals_2d.size(), p.edge_offsets_2d.size());
    return std::all_of(pts.begin(), pts.end(), [&](const Point2 &q) {
        if (!(std::sqrt(q[0] * q[0] + q[1] * q[1]) <= p.bounding_radius)) return false;
        for (std::size_t i = 0; i < edges; ++i) {
            const Point2 &en = p.edge_normals_2d[i];
            if (!(q[0] * en[0] + q[1] * en[1] <= p.edge_offsets_2d[i] + EDGE_SLACK)) return false;
        }
        return true;
    });
}

// The distance from the origin to the polygon moved by t, in double.
double moved_polygon_distance(const ConvexPolygon &p, Vec3 t) {
    const D3 q = -(wide(p.center) + wide(t));
    const double h = linal::dot(q, wide(p.normal)), x = linal::dot(q, wide(p.u_axis)),
                 y = linal::dot(q, wide(p.v_axis));
    const std::size_t n = p.vertices_2d.size();
    double across = 0.0;
    bool inside = n >= 3;
    double nearest = INF_D;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &a = p.vertices_2d[i], &b = p.vertices_2d[(i + 1) % n];
        const double ex = double(b[0]) - double(a[0]), ey = double(b[1]) - double(a[1]);
        const double wx = x - double(a[0]), wy = y - double(a[1]);
        if (ex * wy - ey * wx < 0.0) inside = false;
        const double ee = ex * ex + ey * ey;
        const double s = ee > 0.0 ? std::clamp((wx * ex + wy * ey) / ee, 0.0, 1.0) : 0.0;
        nearest = std::fmin(nearest, std::hypot(wx - s * ex, wy - s * ey));
    }
    if (!inside && n > 0) across = nearest;
    return std::sqrt(h * h + across * across);
}

// The written in-plane result leaves the moved polygon |t . n| off its plane; at a point s along the
// way it strays by s |t . n|, and lies at least as far from the origin as the moved polygon less
// (1 - s) |t|, so the stray holds where it holds at the moved polygon.
bool stays_in_plane(const ConvexPolygon &p, Vec3 t, float tn) {
    if (tn * tn <= QUICK * length_sq(t)) return true;
    const double off = std::fabs(linal::dot(wide(t), wide(p.normal))) / norm(wide(p.normal));
    return off <= allow(moved_polygon_distance(p, t), len_d(t));
}

// ---- the strips of the line kinds ----------------------------------------------------------------

// The polygon through four world points, in the plane spanned by the direction and t, with the axes
// that ConvexPolygon::make would choose for that normal and the given frame origin.
ConvexPolygon strip(Vec3 n, Vec3 centre, const std::array<Vec3, 4> &world) {
    const Vec3 h = std::fabs(n.y) < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
    const Vec3 u = unit_cross(n, h);
    const Vec3 v = linal::cross(u, n);
    std::vector<Point2> pts;
    pts.reserve(4);
    for (const Vec3 &p : world) {
        const Vec3 d = p - centre;
        pts.push_back({linal::dot(d, u), linal::dot(d, v)});
    }
    return ConvexPolygon::with_axes(centre, n, u, v, std::move(pts));
}

// The parallelogram a segment sweeps across its direction.
ConvexPolygon segment_strip(const wendle::LineSegment &s, Vec3 t) {
    const Vec3 d = s.end - s.start;
    const Vec3 n = untilted(unit_cross(d, t), d, t);
    const Vec3 c = s.start + (d + t) * 0.5f;
    return strip(n, c, {s.start, s.end, s.end + t, s.start + t});
}

// The strip that a line piece from `lo` to `hi` along its unit direction sweeps when moved by t
// (not parallel to it), cut at 1e12 where the piece is unbounded. Single precision keeps no detail
// of a point 1e12 away, so the frame is not taken from world points out there: its origin is the
// middle of the path of the piece's origin o, its first axis runs along the line and its second
// across it (u x v = -n, as ConvexPolygon::make has it). A frame point is then o's own frame
// coordinates (at the start, or at the end, o + t) plus the exact (distance, 0) of the point's
// offset along the line, and the strip's width is the across part of t to the last bit.
ConvexPolygon line_strip(Vec3 o, Vec3 dir, Vec3 t, float lo, float hi) {
    const Vec3 n = untilted(unit_cross(dir, t), dir, t);
    const Vec3 u = unit(dir);
    const Vec3 v = linal::cross(u, n);
    const Vec3 c = o + t * 0.5f;
    const Vec3 start = o - c;
    const Vec3 end = (o + t) - c;
    const float su = linal::dot(start, u), sv = linal::dot(start, v);
    const float eu = linal::dot(end, u), ev = linal::dot(end, v);
    return ConvexPolygon::with_axes(c, n, u, v, {{lo + su, sv}, {hi + su, sv}, {hi + eu, ev}, {lo + eu, ev}});
}

// A thin rectangle around the exact segment from a to b (a square around a where they coincide):
// the sweep of a piece the pair tests read as a point, moved further than they would see. Its frame
// runs along the segment, and it reaches the allowance at its middle beyond the segment on every
// side, which also holds the rounding of its frame.
ConvexPolygon thin_strip(D3 a, D3 b, double tl) {
    const D3 d = b - a;
    const double len = norm(d);
    const D3 u = len > 0.0 ? d / len : D3{1.0, 0.0, 0.0};
    const D3 n = direction(linal::cross(u, std::fabs(u.y) < 0.9 ? D3{0.0, 1.0, 0.0} : D3{1.0, 0.0, 0.0}));
    const Vec3 uf = linal::narrow(u), nf = linal::narrow(n), vf = linal::cross(uf, nf);
    const Vec3 c = linal::narrow((a + b) * 0.5);
    const D3 pa = a - wide(c), pb = b - wide(c);
    const double xa = linal::dot(pa, wide(uf)), xb = linal::dot(pb, wide(uf));
    const double ya = linal::dot(pa, wide(vf)), yb = linal::dot(pb, wide(vf));
    const double margin = allow(norm((a + b) * 0.5), tl);
    const float w = linal::narrow_up(std::fmax(std::fabs(ya), std::fabs(yb)) + margin);
    const float lo = -linal::narrow_up(-std::fmin(xa, xb) + margin), hi = linal::narrow_up(std::fmax(xa, xb) + margin);
    return ConvexPolygon::with_axes(c, nf, uf, vf, {{lo, -w}, {hi, -w}, {hi, w}, {lo, w}});
}

// The written line, or its strip, stays where the part of the move across it holds. A line kind
// whose direction the pair tests read as none is the point at its start.
//   `far`: the distance from the origin to the shape at the end of the move where the written
//   result strays most; its stray grows linearly from the other end, where it is 0, and a point s
//   along the way lies at least as far from the origin as that less (1 - s) |t|, so the stray holds
//   where it holds there.
bool line_holds(Vec3 dir, Vec3 t, double far) {
    const D3 d = wide(dir), td = wide(t);
    const D3 across = td - d * (linal::dot(td, d) / linal::dot(d, d));
    return norm(across) <= allow(far, norm(td));
}

// The part of t across a direction that the pair tests read is within half the |t| term of the
// allowance everywhere, in single precision.
[[gnu::always_inline]] inline bool across_quickly(Vec3 dir, Vec3 t) {
    const float dd = length_sq(dir);
    return dd > EPSILON && length_sq(linal::cross(dir, t)) <= QUICK * length_sq(t) * dd;
}

// The distance from the origin to the line kind o + [lo, hi] * dir, in double.
double line_distance(D3 o, D3 dir, double lo, double hi) {
    const double dd = linal::dot(dir, dir);
    double s = dd > 0.0 ? -linal::dot(o, dir) / dd : 0.0;
    if (s < lo) s = lo;
    if (s > hi) s = hi;
    return norm(o + dir * s);
}

}  // namespace

std::variant<Capsule, AxialHull> stretch(const Capsule &c, Vec3 t) { return stretch_axial(c, t); }
std::variant<Cylinder, AxialHull> stretch(const Cylinder &c, Vec3 t) { return stretch_axial(c, t); }

namespace {

// The box extended along axis m holds the box's places when the part of t across that axis (half of
// it each way, from the middle of the path) and the rounding of its centre and extent stay within
// the allowance at the faces that stray: every face lies at least as far from the origin as its
// plane, less |t| for the move.
bool box_extension_holds(const Cuboid &b, Vec3 t, int m, const Cuboid &out) {
    const D3 td = wide(t), c = wide(b.center);
    const std::array<D3, 3> a{direction(wide(b.axes[0])), direction(wide(b.axes[1])), direction(wide(b.axes[2]))};
    const D3 across = td - a[m] * linal::dot(td, a[m]);
    const D3 centre_off = (c + td * 0.5) - wide(out.center);
    const double want = double(b.half_extents[m]) + std::fabs(linal::dot(wide(b.axes[m]), td)) * 0.5;
    const double short_by = std::fmax(0.0, want - double(out.half_extents[m]));
    const double stray = norm(across) * 0.5 + norm(centre_off) + short_by;
    if (!(stray > 0.0)) return stray == 0.0;
    const double tl = norm(td);
    double room = INF_D;
    for (int i = 0; i < 3; ++i) {
        const double ca = linal::dot(c, a[i]), h = static_cast<double>(b.half_extents[i]),
                     ta = std::fabs(linal::dot(td, a[i]));
        room = std::fmin(room, std::fmax(0.0, std::fmin(std::fabs(ca - h), std::fabs(ca + h)) - ta));
    }
    return stray <= allow(room, tl);
}

Cuboid box_extended(const Cuboid &b, Vec3 t, int m) {
    Cuboid out = b;
    out.center = b.center + t * 0.5f;
    out.half_extents[m] = b.half_extents[m] + std::fabs(linal::dot(b.axes[m], t)) * 0.5f;
    return out;
}

}  // namespace

std::variant<Cuboid, ConvexPolytope> stretch(const Cuboid &b, Vec3 t) {
    const auto &a = b.axes;
    const auto &h = b.half_extents;
    for (int m = 0; m < 3; ++m) {
        if (!written_parallel(a[m], t)) continue;
        const Cuboid out = box_extended(b, t, m);
        if (box_extension_holds(b, t, m, out)) return out;
        // The axis the move runs most nearly along, where the written test takes it too.
        int best = m;
        double least = INF_D;
        for (int i = 0; i < 3; ++i) {
            const D3 x = cross_d(a[i], t);
            const double l = linal::dot(x, x) / len_d(a[i]) / len_d(a[i]);
            if (l < least) least = l, best = i;
        }
        if (best != m && written_parallel(a[best], t)) {
            const Cuboid other = box_extended(b, t, best);
            if (box_extension_holds(b, t, best, other)) return other;
        }
        break;
    }
    constexpr float signs[2] = {-1.0f, 1.0f};
    std::vector<Vec3> v;
    v.reserve(16);
    for (float s0 : signs)
        for (float s1 : signs)
            for (float s2 : signs) {
                const Vec3 corner = ((b.center + a[0] * (s0 * h[0])) + a[1] * (s1 * h[1])) + a[2] * (s2 * h[2]);
                v.push_back(corner);
                v.push_back(corner + t);
            }
    std::vector<Vec3> normals;
    normals.reserve(12);
    for (int i = 0; i < 3; ++i) {
        normals.push_back(a[i]);
        normals.push_back(-a[i]);
        if (length_sq(linal::cross(a[i], t)) > PARALLEL) {
            const Vec3 u = unit_cross(a[i], t);
            normals.push_back(u);
            normals.push_back(-u);
        }
    }
    Cuboid box = b;
    box.center = b.center + t * 0.5f;
    for (int i = 0; i < 3; ++i) box.half_extents[i] = h[i] + std::fabs(linal::dot(a[i], t)) * 0.5f;
    std::vector<HalfSpace> planes = supporting_planes(normals, v);
    return ConvexPolytope{std::move(planes), std::move(v), box};
}

ConvexPolytope stretch(const ConvexPolytope &p, Vec3 t) {
    std::vector<Vec3> v;
    v.reserve(2 * p.vertices.size());
    for (const Vec3 &x : p.vertices) {
        v.push_back(x);
        v.push_back(x + t);
    }
    std::vector<HalfSpace> planes;
    planes.reserve(p.planes.size());
    for (const HalfSpace &h : p.planes)
        planes.push_back({h.normal, h.offset + positive_or_zero(linal::dot(h.normal, t))});
    // Candidates from the receiver's planes only: the faces that turn from facing along t to
    // facing against it meet in an edge whose sweep is a new face.
    std::vector<Vec3> candidates;
    const std::size_t n = p.planes.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const Vec3 ni = p.planes[i].normal, nj = p.planes[j].normal;
            if (!(linal::dot(ni, t) * linal::dot(nj, t) < 0.0f)) continue;
            const Vec3 e = linal::cross(ni, nj);
            if (!(length_sq(e) >= PARALLEL)) continue;
            if (!(length_sq(linal::cross(e, t)) >= PARALLEL)) continue;
            const Vec3 u = unit_cross(e, t);
            candidates.push_back(u);
            candidates.push_back(-u);
        }
    for (const Vec3 &c : candidates) {
        const Reach r = reach(c, v);
        if (!(std::fabs(r.hi - r.lo) > sweep::FACE_SPAN)) continue;
        const bool repeated = std::any_of(planes.begin(), planes.end(), [&](const HalfSpace &h) {
            return linal::dot(c, h.normal) > sweep::FACE_REPEAT;
        });
        if (!repeated) planes.push_back({c, r.hi});
    }
    Cuboid box = p.obb;
    box.center = p.obb.center + t * 0.5f;
    for (int i = 0; i < 3; ++i)
        box.half_extents[i] = p.obb.half_extents[i] + std::fabs(linal::dot(p.obb.axes[i], t)) * 0.5f;
    return ConvexPolytope{std::move(planes), std::move(v), box};
}

std::variant<ConvexPolygon, ConvexPolytope> stretch(const ConvexPolygon &p, Vec3 t) {
    const Vec3 c = p.center, n = p.normal;
    const float tn = linal::dot(t, n);
    if (std::fabs(tn) < sweep::IN_PLANE && stays_in_plane(p, t, tn)) {
        const Point2 t2{linal::dot(t, p.u_axis), linal::dot(t, p.v_axis)};
        const std::vector<Point2> pts = sorted_points(p, t2, t);
        bool uncertain = false;
        std::vector<Point2> hull = chain(pts, false, uncertain);
        if (!uncertain || every_corner_convex(hull))
            return ConvexPolygon::with_axes(c, n, p.u_axis, p.v_axis, std::move(hull));
        ConvexPolygon written = ConvexPolygon::with_axes(c, n, p.u_axis, p.v_axis, std::move(hull));
        if (holds_points(written, pts)) return written;
        return ConvexPolygon::with_axes(c, n, p.u_axis, p.v_axis, chain(pts, true, uncertain));
    }
    const std::size_t count = p.vertices_3d.size();
    std::vector<Vec3> v;
    v.reserve(2 * count);
    v.insert(v.end(), p.vertices_3d.begin(), p.vertices_3d.end());
    for (const Vec3 &x : p.vertices_3d) v.push_back(x + t);
    const float nc = linal::dot(n, c);
    std::vector<HalfSpace> planes;
    planes.reserve(2 + count);
    planes.push_back({n, tn > 0.0f ? nc + tn : nc});
    planes.push_back({-n, tn > 0.0f ? -nc : -nc - tn});
    // Each edge plane is written through the edge's first vertex and turned so that the polygon
    // lies inside it, judged at the frame's origin when that lies inside the outline (every stored
    // edge offset positive), else at the vertex mean. That plane stays whenever it holds the
    // polygon's vertices at both ends, each to within the rounding of its own size. It may not: the
    // vertices carry the rounding of their construction, which tilts the normal of a short edge
    // enough to cut off other vertices, and an origin within rounding of an edge judges its side by
    // noise. Then the plane is turned by the vertices themselves (away from the bulk of them) and
    // moved out to the farthest of them, as the other hulls place their planes.
    const double moved = len_d(t);
    // A vertex whose single-precision projection is inside is within a few ulps of its own length:
    // only those outside are measured.
    const auto holds = [&](Vec3 ne, float de) {
        return std::none_of(v.begin(), v.end(), [&](const Vec3 &x) {
            const float p = linal::dot(ne, x);
            return !(p <= de) && static_cast<double>(p) - static_cast<double>(de) > allow(len_d(x), moved);
        });
    };
    Vec3 inside = c;
    const bool origin_inside =
        !p.edge_offsets_2d.empty() &&
        std::all_of(p.edge_offsets_2d.begin(), p.edge_offsets_2d.end(), [](float o) { return o > 0.0f; });
    if (!origin_inside && count > 0) {
        Vec3 sum{0.0f, 0.0f, 0.0f};
        for (const Vec3 &x : p.vertices_3d) sum = sum + x;
        inside = sum * (1.0f / static_cast<float>(count));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 start = p.vertices_3d[i];
        const Vec3 e = p.vertices_3d[i + 1 == count ? 0 : i + 1] - start;
        const Vec3 w = linal::cross(e, t);
        const float len = std::sqrt(length_sq(w));
        if (len < sweep::SIDE_FLOOR) continue;
        Vec3 ne = untilted(w / len, e, t);
        float de = linal::dot(ne, start);
        if (linal::dot(ne, inside) > de) {
            ne = -ne;
            de = -de;
        }
        if (holds(ne, de)) {
            planes.push_back({ne, de});
            continue;
        }
        const Reach r = reach(ne, v);
        // -ne's projections are exactly the negated ones, so its farthest is -r.lo.
        if (r.hi - de > de - r.lo) planes.push_back({-ne, -r.lo});
        else planes.push_back({ne, r.hi});
    }
    return ConvexPolytope::make(std::move(planes), std::move(v));
}

// A line's shape does not depend on the length of its direction, but the written test does: alone
// it keeps a short line unchanged under a move that carries it well away. The line stays itself
// where the part of the move across it holds at the moved line; a line whose direction the pair
// tests read as none is the point at its origin, and stays where that point's move holds.
std::variant<wendle::Line, ConvexPolygon> stretch(const wendle::Line &l, Vec3 t) {
    if (written_parallel(l.dir, t)) {
        if (across_quickly(l.dir, t)) return l;
        const D3 o = wide(l.origin), td = wide(t);
        if (ball_like(l.dir)) {
            if (ball_holds(o + td, 0.0, td, norm(td))) return l;
            if (norm(cross_d(l.dir, t)) == 0.0) return thin_strip(o, o + td, norm(td));
        } else if (line_holds(l.dir, t, line_distance(o + td, wide(l.dir), -INF_D, INF_D))) {
            return l;
        }
    }
    return line_strip(l.origin, l.dir, t, -REACH, REACH);
}

// A ray moved forwards keeps its origin, and strays most at the end of the move; moved backwards it
// starts from the moved origin, and strays most at the start.
std::variant<wendle::Ray, ConvexPolygon> stretch(const wendle::Ray &r, Vec3 t) {
    const Vec3 o = r.origin;
    if (written_parallel(r.dir, t)) {
        const bool back = linal::dot(r.dir, t) < 0.0f;
        // The moved origin rounds within the allowance at its own place.
        if (across_quickly(r.dir, t)) return wendle::Ray{back ? o + t : o, r.dir};
        const wendle::Ray out{back ? o + t : o, r.dir};
        const D3 od = wide(o), td = wide(t), moved = od + td, got = wide(out.origin);
        if (ball_like(r.dir)) {
            const D3 far = back ? od : moved;
            if (ball_holds(far, 0.0, far - got, norm(td))) return out;
            if (norm(cross_d(r.dir, t)) == 0.0) return thin_strip(od, moved, norm(td));
        } else {
            const D3 d = wide(r.dir);
            const double far = back ? line_distance(od, d, 0.0, INF_D) : line_distance(moved, d, 0.0, INF_D);
            // The moved origin rounds; where it lands past the exact one, the ray misses the rest.
            const D3 start = back ? end_stray(moved, got, direction(d), -1.0) : D3{0.0, 0.0, 0.0};
            if (line_holds(r.dir, t, far) && ball_holds(moved, 0.0, start, norm(td))) return out;
        }
    }
    return line_strip(o, r.dir, t, 0.0f, REACH);
}

namespace {

// The segment extended along itself, measured in double; along exactly and lost, a thin
// parallelogram; else the parallelogram.
[[gnu::noinline]] std::variant<wendle::LineSegment, ConvexPolygon> segment_measured(const wendle::LineSegment &s,
                                                                                    Vec3 t, bool forward) {
    const Vec3 d = s.end - s.start;
    const wendle::LineSegment out =
        forward ? wendle::LineSegment{s.start, s.end + t} : wendle::LineSegment{s.start + t, s.end};
    if (extension_holds(extension(s.start, d, 0.0, t, forward, out.start, out.end - out.start))) return out;
    const D3 td = wide(t);
    // Along exactly, there is no parallelogram to lie in: a thin one around the path of the
    // segment (which holds the point it may be read as).
    if (norm(cross_d(d, t)) == 0.0) {
        const D3 a = wide(s.start), b = wide(s.start) + wide(d);
        const D3 lo = forward ? a : a + td, hi = forward ? b + td : b;
        return thin_strip(lo, hi, norm(td));
    }
    return segment_strip(s, t);
}

}  // namespace

std::variant<wendle::LineSegment, ConvexPolygon> stretch(const wendle::LineSegment &s, Vec3 t) {
    const Vec3 d = s.end - s.start;
    if (written_parallel(d, t)) {
        const bool forward = linal::dot(d, t) >= 0.0f;
        const Vec3 start = forward ? s.start : s.start + t;
        const Vec3 end = forward ? s.end + t : s.end;
        if (extension_holds_quickly<Capsule>(s.start, d, t, forward, end - start, 0.0f))
            return wendle::LineSegment{start, end};
        // A point (a scene's bare point sweeps as one) sweeps exactly the segment from it to its
        // moved place, which the written one holds but for the rounding of that place (a few ulps of
        // its own coordinates), wherever the pair tests read it as a segment.
        if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f && length_sq(end - start) > EPSILON)
            return wendle::LineSegment{start, end};
        return segment_measured(s, t, forward);
    }
    return segment_strip(s, t);
}

namespace {

// The sphere rule's guards that need double precision, out of line: most sweeps hold by the
// single-precision bounds and pay for none of this.

// No direction to sweep along: the sphere itself, where the move (if any) holds. A move too long
// for single precision leaves it as it is: no result the pair tests could measure would hold it.
[[gnu::noinline]] std::variant<Sphere, Capsule> sphere_unmoved(const Sphere &s, Vec3 t) {
    const D3 td = wide(t);
    const double tl = norm(td);
    if (!(tl > 0.0 && tl < 1.0) || ball_holds(wide(s.center) + td, static_cast<double>(s.radius), td, tl)) return s;
    return ball_around<Capsule>({wide(s.center), wide(s.center) + td}, static_cast<double>(s.radius));
}

// The written capsule measured at the front half of the moved ball; where it strays, the ball
// around both places (an axis read as a ball), or the capsule grown by its stray.
[[gnu::noinline]] std::variant<Sphere, Capsule> sphere_measured(const Sphere &s, Vec3 t, const Capsule &c) {
    const float r = s.radius;
    const bool none = c.rdv == 0.0f;
    const D3 td = wide(t), moved = wide(s.center) + td;
    const D3 stray = none ? td : end_stray(moved, wide(s.center) + wide(c.dir), direction(wide(c.dir)), 1.0);
    if (ball_holds(moved, static_cast<double>(r), stray, norm(td))) return c;
    if (none) return ball_around<Capsule>({wide(s.center), moved}, static_cast<double>(r));
    return Capsule::from_dir(s.center, c.dir, linal::narrow_up(double(r) + norm(stray)));
}

// The sphere rule's capsule axis (c + t) - c, and whether that capsule holds by the single-precision
// bounds: its axis is read, and what it leaves out of t (the rounding of c + t) is within half the
// |t| term of the allowance, or within half its other term at the moved ball's nearest point to the
// origin (less a share for the rounding of that distance). Most sweeps do. On t's components and
// component by component: as vectors the compiler spills t one component at a time and reloads
// pairs of them, which stalls the call.
[[gnu::always_inline]] inline bool capsule_holds_quickly(const Sphere &s, float tx, float ty, float tz, Vec3 &dir) {
    const float cx = s.center.x, cy = s.center.y, cz = s.center.z;
    const float fx = cx + tx, fy = cy + ty, fz = cz + tz;
    dir = {fx - cx, fy - cy, fz - cz};
    if (!(length_sq(dir) > EPSILON)) return false;
    const float gx = tx - dir.x, gy = ty - dir.y, gz = tz - dir.z;
    const float g2 = (gx * gx + gy * gy) + gz * gz;
    if (g2 <= QUICK * ((tx * tx + ty * ty) + tz * tz)) return true;
    const float lf = std::sqrt((fx * fx + fy * fy) + fz * fz);
    const float room = lf - s.radius;
    return room > 0x1p-20f * (lf + s.radius) && g2 <= QUICK * (room * room);
}

// Whether the sphere rule sweeps along t at all: 1 / |t| is a finite positive number, and t scaled
// by it has the length of a direction (t zero, not finite, or |t|^2 out of the single-precision
// range leave the sphere where it is).
[[gnu::always_inline]] inline bool sphere_rule_moves(float tx, float ty, float tz) {
    const float k = 1.0f / std::sqrt((tx * tx + ty * ty) + tz * tz);
    const float ux = tx * k, uy = ty * k, uz = tz * k;
    return std::isfinite(k) && k > 0.0f && !((ux * ux + uy * uy) + uz * uz < EPSILON);
}

// The sphere rule on t's components, apart from the Vec3 the caller passes: held as a vector, the
// compiler spills t one component at a time and reloads pairs of them, which the processor cannot
// forward from the two stores; that stalls a call that otherwise takes a few nanoseconds.
[[gnu::noinline]] std::variant<Sphere, Capsule> sweep_sphere(const Sphere &s, float tx, float ty, float tz) {
    if (!sphere_rule_moves(tx, ty, tz)) return sphere_unmoved(s, {tx, ty, tz});
    Vec3 dir;
    // The capsule is made where it is returned: a copy of it into the result stalls the same way.
    if (capsule_holds_quickly(s, tx, ty, tz, dir)) return Capsule::from_dir(s.center, dir, s.radius);
    return sphere_measured(s, {tx, ty, tz}, Capsule::from_dir(s.center, dir, s.radius));
}

}  // namespace

std::variant<Sphere, Capsule> stretch(const Sphere &s, Vec3 t) { return sweep_sphere(s, t.x, t.y, t.z); }

Plane stretch(const Plane &p, Vec3 t) { return {p.normal, p.d + positive_or_zero(linal::dot(p.normal, t))}; }

std::optional<Collider<NoPcl>> try_stretch(const Collider<Pointcloud> &scene, Vec3 t) {
    if (!scene.pointclouds.empty()) return std::nullopt;
    Collider<NoPcl> out;
    // Where each swept piece goes.
    const auto put = [&](auto &&piece) {
        using P = std::remove_cvref_t<decltype(piece)>;
        if constexpr (std::is_same_v<P, Sphere>) out.spheres.push(piece);
        else if constexpr (std::is_same_v<P, Capsule>) out.capsules.push(piece);
        else if constexpr (std::is_same_v<P, Cuboid>) out.cuboids.push(piece);
        else if constexpr (std::is_same_v<P, Cylinder>) out.cylinders.push(piece);
        else if constexpr (std::is_same_v<P, ConvexPolytope>) out.polytopes.push(std::move(piece));
        else if constexpr (std::is_same_v<P, ConvexPolygon>) out.polygons.push(std::move(piece));
        else if constexpr (std::is_same_v<P, Plane>) out.planes.push_back(piece);
        else if constexpr (std::is_same_v<P, wendle::Line>) out.lines.push_back(piece);
        else if constexpr (std::is_same_v<P, wendle::Ray>) out.rays.push_back(piece);
        else if constexpr (std::is_same_v<P, wendle::LineSegment>) out.segments.push(piece);
        else {
            static_assert(std::is_same_v<P, AxialHull>);
            out.capsules.extend(piece.edges);
            out.polytopes.push(std::move(piece.slab));
        }
    };
    const auto sweep = [&](const auto &item) {
        auto swept = stretch(item, t);
        if constexpr (std::is_same_v<decltype(swept), ConvexPolytope> || std::is_same_v<decltype(swept), Plane>)
            put(std::move(swept));
        else std::visit(put, std::move(swept));
    };
    for_each_kind<order::sweep>(scene, [&](auto k, const auto &items) {
        if constexpr (k == Kind::spheres) {
            // Spheres are the bulk of many scenes: the capsules that hold by the single-precision
            // bounds go straight into the result.
            const float tx = t.x, ty = t.y, tz = t.z;
            const bool moves = sphere_rule_moves(tx, ty, tz);
            for (std::size_t i = 0; i < items.len(); ++i) {
                const Sphere s = items.sphere(i);
                Vec3 dir;
                if (moves && capsule_holds_quickly(s, tx, ty, tz, dir))
                    out.capsules.push(Capsule::from_dir(s.center, dir, s.radius));
                else sweep(s);
            }
        } else if constexpr (k == Kind::points) {
            // A point sweeps as the segment from it to itself: the segment p -> p + t, or where the
            // pair tests would read that as a point, a thin parallelogram around the path.
            for (const Point &p : items.items) sweep(wendle::LineSegment{to_vec3(p), to_vec3(p)});
        } else if constexpr (requires { items.items; }) {
            for (const auto &item : items.items) sweep(item);
        } else {
            for (const auto &item : items) sweep(item);
        }
    });
    out.rebuild_bounding_sphere();
    out.rebuild_kind_mask();
    return out;
}

}  // namespace brisel

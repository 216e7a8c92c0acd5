// The yardstick measured where a written result strays: in double, at the points the written result
// can lose, against the allowance at their own distance from the origin. A bound here may reject a
// result that holds (it then goes to its mend) but never keeps one that does not.
#include <algorithm>

#include "sweep.hpp"

namespace brisel::sweep {

double segment_distance(D3 q, D3 a, D3 d) {
    const double dd = linal::dot(d, d);
    double s = dd > 0.0 ? linal::dot(q - a, d) / dd : 0.0;
    if (s < 0.0) s = 0.0;
    if (s > 1.0) s = 1.0;
    return norm(q - (a + d * s));
}

// A point X of the ball strays by at most |g|, and by at most |g| tau + |g|^2 / 2r where tau is
// the cosine between X - P and g; it lies at least as far from the origin as its reach along g,
// P . g / |g| + r tau, and as the ball's surface and the shell. The bound is piecewise linear in
// tau, so it holds everywhere when it holds at its kinks and ends.
bool ball_holds(D3 P, double r, D3 g, double tl, double shell) {
    const double e = norm(g);
    if (!(e > 0.0)) return e == 0.0;
    const double p = norm(P);
    // A point of the ball that strays lies within e of its surface.
    const double room = fmax_inline(shell, p >= r ? p - r : fmax_inline(0.0, (r - p) - e));
    if (e <= allow(room, tl)) return true;
    if (!(r > 0.0)) return false;
    const double q = e * e / (2.0 * r);
    const double b = linal::dot(P, g) / e;
    const auto fits = [&](double tau) {
        return fmin_inline(e, e * tau + q) <= allow(fmax_inline(room, b + r * tau), tl);
    };
    const auto kink = [&](double tau) { return fits(std::clamp(tau, -1.0, 1.0)); };
    return fits(-1.0) && kink((room - b) / r) && kink(1.0 - q / e) && fits(1.0);
}

D3 end_stray(D3 want, D3 got, D3 w, double beyond) {
    const D3 g = want - got;
    const double along = linal::dot(g, w) * beyond;
    return along < 0.0 ? g - w * (along * beyond) : g;
}

namespace {

// The length of (a, b): in double, where the closed forms' lengths neither overflow nor underflow
// to any purpose, without std::hypot's care (and cost) for that.
inline double length2(double a, double b) { return std::sqrt(a * a + b * b); }

// One of the two triangles the exact axis points off the written line lie in: with k = |a - s|, a
// point strays from the line through base along dir + tp by k * delta, delta = |dir x tp| /
// |dir + tp|. `la`, `lb`: the reach of its two sides along the line; `P`: the base's; `h`: the
// offset of the line along the triangle's outward side; `H`: the distance from the origin to the
// line; `G`: the distance of the origin's reach along the line from the parallelogram's.
// `tilt`: the sine of the angle between the axis and the line; `W`: the base's offset square to the
// triangle's plane.
struct Triangle {
    double P, la, lb, delta, h, H, G, tilt, W;
    bool path_first;  // the side of reach la is the path of an end (else the side of reach lb is)
    // Read against the written axis, which the triangle's base side may lie off: every point strays
    // by `offset` more, and only the first two bounds below are weighed.
    bool at_written = false;
    double offset = 0.0;
};

// The stray holds when any of these does:
// - the triangle's points lie at least sqrt((H - delta)^2 + G^2) from the origin, and a ball's points
//   r less; the points the written result leaves out lie at least `shell` from it;
// - a point k along it strays by k delta, and lies at least sqrt((H - delta)^2 + g(k)^2) - r from the
//   origin, where g(k) is the distance from the origin to its span along the line;
// - at its far corner (k = 1), the ball's points reach h + r tau across the line (or, on the other
//   side of the origin, -(h + delta + r tau)) while straying by at most delta tau + delta^2 / 2r.
// - where the written result holds the ball at the start (`start_held`, for the triangle whose far
//   corner is the start moved along t), the points it leaves out behind the start lie outside that
//   ball too, which the move forwards along the line carries away from them.
// Around a disc's points (flat), the shape reaches r across the axis only: its points lie at least
// max(0, H - delta - r) across the line from the origin and as far along it as their centre, less r
// times the angle between the axis and the line.
bool triangle_holds(const Triangle &g, double r, double tl, double shell, bool flat, bool start_held = false) {
    const double delta = g.delta, offset = g.offset;
    const double across = fmax_inline(0.0, g.H - delta - offset - (flat ? r : 0.0));
    const double less = flat ? r * g.tilt : r;
    if (delta + offset <= allow(fmax_inline(shell, std::sqrt(across * across + g.G * g.G) - less), tl)) return true;
    // The allowance is a0 + c * room. Up to k_lo the stray holds at the shell; beyond, the room must
    // come from the span: a0 + c (sqrt(A^2 + g(k)^2) - r) - k delta >= 0. g is piecewise linear, so
    // that is convex between its kinks: it holds on a piece where it holds at both ends and, if its
    // least value lies inside, there.
    const double a0 = allow(0.0, tl) - offset, c = allow(1.0, tl) - allow(0.0, tl);
    const double k_lo = fmax_inline(0.0, (a0 + c * fmax_inline(0.0, shell)) / delta);
    if (!(k_lo < 1.0)) return true;
    const double P = g.P, la = g.la, lb = g.lb;
    const auto span_distance = [&](double k) {
        const double e1 = P + k * la, e2 = P + la + (1.0 - k) * lb;
        if (fmin_inline(e1, e2) <= 0.0 && fmax_inline(e1, e2) >= 0.0) return 0.0;
        return fmin_inline(std::fabs(e1), std::fabs(e2));
    };
    const auto spare = [&](double k, double span) {
        return a0 + c * (std::sqrt(across * across + span * span) - less) - k * delta;
    };
    // The kinks of g within (k_lo, 1); those outside count as 1, an empty piece.
    const auto inside = [&](double k) { return k > k_lo && k < 1.0 ? k : 1.0; };
    std::array<double, 5> kinks{k_lo, 1.0, inside(-P / la), inside(1.0 + (P + la) / lb),
                                inside((-2.0 * P - la - lb) / (la - lb))};
    std::sort(kinks.begin(), kinks.end());
    const auto piece_holds = [&](double u, double v) {
        const double su = span_distance(u), sv = span_distance(v);
        if (!(spare(u, su) >= 0.0 && spare(v, sv) >= 0.0)) return false;
        const double slope = v > u ? (sv - su) / (v - u) : 0.0;
        if (!(c * slope > delta)) return true;
        // Where the spare's slope is 0: c slope y / sqrt(A^2 + y^2) = delta.
        const double y = delta * across / std::sqrt((c * slope) * (c * slope) - delta * delta);
        const double k = u + (y - su) / slope;
        return !(k > u && k < v) || spare(k, y) >= 0.0;
    };
    bool by_span = true;
    for (std::size_t i = 0; by_span && i + 1 < kinks.size(); ++i) by_span = piece_holds(kinks[i], kinks[i + 1]);
    if (by_span) return true;
    if (!(r > 0.0) || g.at_written) return false;
    if (start_held && g.la >= 0.0) {
        // The far corner is the start moved along t, and the written result holds the ball at the
        // start itself. A point X = A + r n of the ball around A = base + gamma u + k d (u along the
        // line, d across it, |d| = delta, gamma >= k la) that the result leaves out lies outside
        // that ball, by at most n . g + |g|^2 / 2r = [gamma (x - P) + k delta (y - h)] / r - |g|^2 / 2r
        // (g = A - base, x and y its coordinates along u and d): behind the start's plane across the
        // line (x < P), at most [la (x - P) + delta (y - h)] / r; and beyond it, as across the line,
        // at most delta (y - h) / r. Each is linear in X; where its slope is within the allowance's,
        // it stays within the allowance wherever it does at the shell, which no point left out is
        // nearer than.
        const double slope = std::hypot(delta, g.la) / r;
        if (slope <= c && -(delta * g.h + g.la * g.P) / r <= a0 + (c - slope) * fmax_inline(0.0, shell)) return true;
    }
    const double h = g.h;
    const double room = fmax_inline(0.0, fmax_inline(shell, std::sqrt(across * across + g.G * g.G) - less));
    const double q = delta * delta / (2.0 * r);
    const auto fits_across = [&](double tau) {
        const double reach = fmax_inline(room, fmax_inline(h + r * tau, -(h + delta + r * tau)));
        return fmin_inline(delta, delta * tau + q) <= allow(reach, tl);
    };
    const auto kink = [&](double tau) { return fits_across(std::clamp(tau, -1.0, 1.0)); };
    if (fits_across(-1.0) && kink((room - h) / r) && kink(-(room + h + delta) / r) && kink(1.0 - q / delta) &&
        fits_across(1.0))
        return true;
    // A point of the ball around the point k along the triangle, whose cosine is tau, strays by at
    // most k delta tau + q (by q where tau <= 0). Square to its reach across, it lies at least
    // hypot(g, W) - r sqrt(1 - tau^2) from the origin's line across, g the origin's distance along
    // the line from the centres at k. Only the shape's surface can be lost: around a point of the
    // axis between its ends, the disc across the axis (a capsule's side; all of a cylinder), whose
    // points reach along the line at most r times the tilt; around an end's path (a capsule's), the
    // half of the ball away from the other end, whose points reach back along the line at most that. A piece of k and
    // tau holds at its worst: the stray at the top of both, the reach at its least (the centres' ends move linearly in
    // k, so their distance is least at an end of the piece). The pieces start as K_PIECES by TAU_PIECES, from the top
    // of tau down, where the stray is largest; one that fails is split in four, PIECE_SPLITS times at most.
    const auto apart = [](double a, double b, double c, double d) {
        return fmax_inline(0.0, fmax_inline(fmin_inline(fmin_inline(a, b), fmin_inline(c, d)),
                                            -fmax_inline(fmax_inline(a, b), fmax_inline(c, d))));
    };
    const auto patch_holds = [&](double k0, double k1, double lo, double hi) {
        const double a0 = P + k0 * la, a1 = P + k1 * la, b0 = P + la + (1.0 - k0) * lb, b1 = P + la + (1.0 - k1) * lb;
        const double side = lo <= 0.0 && hi >= 0.0 ? 1.0 : std::sqrt(1.0 - fmin_inline(lo * lo, hi * hi));
        const double off = fmax_inline(0.0, fmax_inline(h + r * lo, -(h + delta + r * hi)));
        const double stray = hi > 0.0 ? fmin_inline(k1 * delta, k1 * delta * hi + q) : q;
        const auto fits = [&](double along) { return stray <= allow(fmax_inline(room, length2(along, off)), tl); };
        const double all = apart(a0, a1, b0, b1);
        if (!fits(fmax_inline(fmax_inline(0.0, length2(all, g.W) - r * side), all - r * fmin_inline(g.tilt, side))))
            return false;
        const double path = g.path_first ? apart(a0, a1, a0, a1) : apart(b0, b1, b0, b1);
        // The end's outward way along the line: the axis's own way (la of the first triangle, lb of
        // the second), backwards at the start.
        const double out = g.path_first ? -lb : la;
        const double beyond = g.path_first ? fmin_inline(std::copysign(a0, out), std::copysign(a1, out))
                                           : fmin_inline(std::copysign(b0, out), std::copysign(b1, out));
        return flat || fits(fmax_inline(fmax_inline(0.0, length2(path, g.W) - r * side), beyond - r * g.tilt));
    };
    struct Span {
        double k0, k1, lo, hi;
        int splits;
    };
    std::array<Span, 3 * PIECE_SPLITS + 1> todo;
    for (int i = TAU_PIECES; i-- > 0;)
        for (int j = 0; j < K_PIECES; ++j) {
            std::size_t n = 0;
            todo[n++] = {double(j) / K_PIECES, double(j + 1) / K_PIECES, -1.0 + 2.0 * i / TAU_PIECES,
                         -1.0 + 2.0 * (i + 1) / TAU_PIECES, 0};
            while (n > 0) {
                const Span x = todo[--n];
                if (patch_holds(x.k0, x.k1, x.lo, x.hi)) continue;
                if (x.splits == PIECE_SPLITS) return false;
                const double km = 0.5 * (x.k0 + x.k1), tm = 0.5 * (x.lo + x.hi);
                todo[n++] = {x.k0, km, x.lo, tm, x.splits + 1};
                todo[n++] = {km, x.k1, x.lo, tm, x.splits + 1};
                todo[n++] = {x.k0, km, tm, x.hi, x.splits + 1};
                todo[n++] = {km, x.k1, tm, x.hi, x.splits + 1};
            }
        }
    return true;
}

// The origin's distance from the written capsule's axis, r less: no point the capsule leaves out is
// nearer.
double capsule_shell(D3 wbase, D3 wdir, double r) { return r - segment_distance({0.0, 0.0, 0.0}, wbase, wdir); }

Extension extension_of(Vec3 p1, Vec3 dir, double r, Vec3 t, bool forward, Vec3 wp1, Vec3 wdir) {
    const D3 tp = forward ? wide(t) : -wide(t);
    const D3 base = forward ? wide(p1) : wide(p1) + wide(t);
    return {base, read_axis(dir), tp, wide(wp1), read_axis(wdir), r, len_d(t), 0.0, false};
}

}  // namespace

Extension extension(const Capsule &c, Vec3 t, const Capsule &written, bool forward) {
    Extension x = extension_of(c.p1, c.dir, static_cast<double>(c.radius), t, forward, written.p1, written.dir);
    x.shell = capsule_shell(x.wbase, x.wdir, x.r);
    return x;
}

// A cylinder leaves out points beyond its radius from its axis line, no nearer than r less the
// origin's distance from that line, or beyond a cap, no nearer than the origin's reach inside the
// caps (none where it lies beyond one). Read as a ball, it is the ball.
Extension extension(const Cylinder &c, Vec3 t, const Cylinder &written, bool forward) {
    Extension x = extension_of(c.p1, c.dir, static_cast<double>(c.radius), t, forward, written.p1, written.dir);
    x.flat = !ball_like(c.dir);
    const double dd = linal::dot(x.wdir, x.wdir);
    if (!(dd > 0.0)) {
        x.shell = x.r - norm(x.wbase);
        return x;
    }
    const double k = -linal::dot(x.wbase, x.wdir) / dd;
    const double radial = x.r - norm(x.wbase + x.wdir * k);
    const double cap = fmin_inline(k, 1.0 - k) * std::sqrt(dd);
    x.shell = fmin_inline(radial, cap);
    return x;
}

Extension extension(const wendle::LineSegment &s, Vec3 t, const wendle::LineSegment &written, bool forward) {
    return extension_of(s.start, s.end - s.start, 0.0, t, forward, written.start, written.end - written.start);
}

namespace {

// The distance from 0 to the span [lo, hi], 0 within it.
double origin_gap(double lo, double hi) { return lo > 0.0 ? lo : (hi < 0.0 ? -hi : 0.0); }
// The origin's distance along a line from a parallelogram whose corners reach P, P + la, P + lb and
// P + la + lb along it.
double parallelogram_gap(double P, double la, double lb) {
    return origin_gap(fmin_inline(fmin_inline(P, P + la), fmin_inline(P + lb, P + la + lb)),
                      fmax_inline(fmax_inline(P, P + la), fmax_inline(P + lb, P + la + lb)));
}

// The triangles read against the written line itself (through wbase along the unit w) rather than the
// exact diagonal, which it lies off by its ends' rounding: where the allowance is as small as that
// rounding, the diagonal's strays overstate what the written axis loses. A point's distance from
// the line is convex over a triangle, so no point strays more than its corners do, and lies nearer
// the origin than the line's distance less that, or its reach along the line; or, a point k along it
// lies off the line by at most k times its corner's distance from the base's, and the offset of the
// base and of the far end besides.
bool triangles_hold_at_written_line(const Extension &x, D3 w) {
    const auto off = [&](D3 v) { return norm(v - w * linal::dot(v, w)) * (1.0 + CLOSED_ROUNDING); };
    const D3 lever = x.dir + x.tp, from = x.base - x.wbase;
    const double s0 = off(from), s1 = off(from + x.dir), s2 = off(from + x.tp), s3 = off(from + lever);
    const double d1 = off(x.dir), d2 = off(x.tp), offset = s0 + off(lever);
    if (!(d1 > 0.0 && d2 > 0.0)) return false;
    const double P = linal::dot(x.base, w), la = linal::dot(x.dir, w), lb = linal::dot(x.tp, w);
    const double H = norm(linal::cross(x.wbase, w)), tilt = d1 / norm(x.dir);
    const double less = x.flat ? x.r * tilt : x.r, flat = x.flat ? x.r : 0.0;
    const double G = parallelogram_gap(P, la, lb);
    // A triangle of the base, the far end and a corner that lies `side` along the line from the base.
    const auto holds = [&](double d, double side, double other, double most, bool path_first) {
        const double G_own = origin_gap(fmin_inline(fmin_inline(P, P + side), P + la + lb),
                                        fmax_inline(fmax_inline(P, P + side), P + la + lb));
        const double across = fmax_inline(0.0, H - most - flat);
        if (most <= allow(fmax_inline(x.shell, std::sqrt(across * across + G_own * G_own) - less), x.tl)) return true;
        return triangle_holds({P, side, other, d, 0.0, H, G, tilt, 0.0, path_first, true, offset}, x.r, x.tl, x.shell,
                              x.flat);
    };
    const double far = fmax_inline(s0, s3);
    return holds(d1, la, lb, fmax_inline(far, s1), false) && holds(d2, lb, la, fmax_inline(far, s2), true);
}

// Every point of the exact axis's parallelogram, by pieces along the axis: a point's distance from
// the written axis is convex over a piece, so none strays more than the piece's corners do, and
// none lies nearer the origin than the piece's stretch of the axis less |t|. A ball's points stray
// no more than its centre and lie at most r nearer the origin, so this holds the whole shape, ends
// too. It settles what the triangles, which take the written ends' rounding as a constant, cannot:
// a segment moved by less than that rounding, past the origin. (A disc reaches across the exact
// axis, not the written one: not here.)
bool axis_holds_by_pieces(const Extension &x) {
    if (x.flat) return false;
    const double tl = norm(x.tp);
    for (int j = 0; j < AXIS_PIECES; ++j) {
        const D3 a0 = x.base + x.dir * (double(j) / AXIS_PIECES), a1 = x.base + x.dir * (double(j + 1) / AXIS_PIECES);
        double stray = 0.0;
        for (const D3 &p : {a0, a1, a0 + x.tp, a1 + x.tp})
            stray = fmax_inline(stray, segment_distance(p, x.wbase, x.wdir));
        const double near =
            segment_distance({0.0, 0.0, 0.0}, a0, a1 - a0) - tl - x.r - CLOSED_ROUNDING * (norm(a0) + norm(x.dir) + tl);
        if (!(stray * (1.0 + CLOSED_ROUNDING) <= allow(fmax_inline(0.0, near), x.tl))) return false;
    }
    return true;
}

}  // namespace

bool extension_holds(const Extension &x) {
    const std::array<D3, 4> k = corners(x);
    const double wl = norm(x.wdir);
    if (!(wl > 0.0)) {
        // The written result is the ball (or point) at wbase.
        const D3 mid = x.base + (x.dir + x.tp) * 0.5;
        for (const D3 &p : k)
            if (!ball_holds(p, x.r, p - x.wbase, x.tl, x.shell)) return false;
        return ball_holds(mid, x.r, mid - x.wbase, x.tl, x.shell);
    }
    // A ball's stray is at most its centre's distance from the written axis, which is convex over
    // the parallelogram of the exact axis, so largest at a corner: where that holds at the shell,
    // it holds everywhere.
    double most = 0.0;
    for (const D3 &p : k) most = fmax_inline(most, segment_distance(p, x.wbase, x.wdir));
    if (most <= allow(fmax_inline(0.0, x.shell), x.tl)) return true;
    const D3 w = x.wdir / wl;
    const D3 lever = x.dir + x.tp;
    const D3 c = linal::cross(x.dir, x.tp);
    const double cl = norm(c), ll = norm(lever);
    if (cl > 0.0 && ll > 0.0) {
        const D3 u = lever / ll;
        const double P = linal::dot(x.base, u), la = linal::dot(x.dir, u), lb = linal::dot(x.tp, u);
        // The sides' directions across the line, from exact cross products: dir less its part along
        // the line runs along u x (dir x tp), tp's the other way; differences would cancel.
        const D3 out = direction(linal::cross(u, c));
        const double h = linal::dot(x.base, out);
        const double W = std::fabs(linal::dot(x.base, direction(linal::cross(u, out))));
        const double H = norm(linal::cross(x.base, u));
        const double G = parallelogram_gap(P, la, lb);
        const double delta = cl / ll;
        const double tilt = delta / norm(x.dir);
        // The written result holds the ball at the start of the exact axis where its own starts there.
        const bool start_held = !x.flat && x.base.x == x.wbase.x && x.base.y == x.wbase.y && x.base.z == x.wbase.z;
        if ((!triangle_holds({P, la, lb, delta, h, H, G, tilt, W, false}, x.r, x.tl, x.shell, x.flat) ||
             !triangle_holds({P, lb, la, delta, -h, H, G, tilt, W, true}, x.r, x.tl, x.shell, x.flat, start_held)) &&
            !triangles_hold_at_written_line(x, w))
            return axis_holds_by_pieces(x);
    }
    const D3 end = x.base + x.dir + x.tp, wend = x.wbase + x.wdir;
    // A point of an end's ball that the written result leaves out lies outside the ball at the
    // written axis's other end too: beyond the plane half way between that end and this ball's
    // centre.
    const auto room = [&](D3 P, D3 other) {
        const D3 g = P - other;
        const double e = norm(g);
        return e > 0.0 ? fmax_inline(x.shell, linal::dot(P, g) / e - e * 0.5) : x.shell;
    };
    return (ball_holds(end, x.r, end_stray(end, wend, w, 1.0), x.tl, room(end, x.wbase)) &&
            ball_holds(x.base, x.r, end_stray(x.base, x.wbase, w, -1.0), x.tl, room(x.base, wend))) ||
           axis_holds_by_pieces(x);
}

// A cylinder's caps are flat: it holds the balls of a capsule's extension only as discs, so where
// its axis is read as a ball, the written cylinder leaves out the ball's halves beyond its caps;
// and its caps turn with the written axis. A point c + rho v of a cap (v across the exact axis)
// lies outside the written cylinder by at most rho plus its centre's distance across the written
// axis, less r, and, along it, the centre's reach past the written end together with rho sin(phi),
// phi the angle between the two axes. Both centre terms are convex, so largest at a corner of the
// side the cap moves along. The rho sin(phi) is rho sin(phi) cos(theta), theta the angle between v
// and the way the written axis leans off the exact one (e, across it): only the half of the cap that
// leans out strays, and where the origin lies off that half, its points lie farther from the origin
// the farther they lean out.
bool caps_hold(const Extension &x) {
    const double r = x.r;
    const std::array<D3, 4> k = corners(x);
    const double wl = norm(x.wdir);
    if (!(norm(x.dir) > 0.0)) {
        if (!(wl > 0.0)) return true;  // the ball at wbase, already measured
        double room = INF_D;
        for (const D3 &p : k) room = fmin_inline(room, std::fabs(norm(p) - r));
        return r <= allow(fmax_inline(room, x.shell), x.tl);
    }
    if (!(wl > 0.0)) return true;
    const D3 a = direction(x.dir), w = x.wdir / wl;
    const double sine = norm(linal::cross(x.wdir, x.dir)) / (wl * norm(x.dir));
    const double a0 = allow(0.0, x.tl), c = allow(1.0, x.tl) - a0;
    // A cap's point rho from its centre, which moves from `from` to `to`: its reach along the axis
    // and its distance across it from the origin's line (the centre passes between the origin's
    // nearest and farthest reach across the axis) bound its distance from the origin. The stray
    // rises with rho and the room falls up to `near` and stays to `far`; beyond, the stray lies
    // below its chord and the room is convex, so the spare is largest at the ends or where the
    // chord's slope meets the room's.
    const auto cap_holds = [&](D3 from, D3 to) {
        double across = 0.0, beyond = 0.0;
        for (const D3 &p : {from, to}) {
            const double along = linal::dot(p - x.wbase, w);
            beyond = fmax_inline(beyond, fmax_inline(-along, along - wl));
            across = fmax_inline(across, norm((p - x.wbase) - w * along));
        }
        const auto stray = [&](double rho) {
            return std::hypot(fmax_inline(0.0, rho + across - r), beyond + rho * sine);
        };
        const double fa = linal::dot(from, a), ta = linal::dot(to, a);
        const double along = fa * ta <= 0.0 ? 0.0 : fmin_inline(std::fabs(fa), std::fabs(ta));
        const D3 f = from - a * fa, d = (to - a * ta) - f;
        const double dd = linal::dot(d, d);
        const double s = dd > 0.0 ? std::clamp(-linal::dot(f, d) / dd, 0.0, 1.0) : 0.0;
        const double near = norm(f + d * s), far = fmax_inline(norm(f), norm(f + d));
        const auto fits = [&](double rho, double e) {
            const double radial = fmax_inline(0.0, fmax_inline(near - rho, rho - far));
            const double room = fmax_inline(x.shell, std::sqrt(along * along + radial * radial));
            return e <= a0 + c * fmax_inline(0.0, room);
        };
        const auto by_rho = [&] {
            const double lo = fmin_inline(near, r), hi = fmin_inline(far, r);
            if (!(fits(lo, stray(lo)) && fits(hi, stray(hi)) && fits(r, stray(r)))) return false;
            if (!(r > hi)) return true;
            const double slope = (stray(r) - stray(hi)) / (r - hi), turn = slope / c;
            if (!(turn < 1.0)) return true;
            const double peak = along * turn / std::sqrt(1.0 - turn * turn);
            return !(peak < r - hi) || fits(hi + peak, stray(hi) + slope * peak);
        };
        // By the lean: a point c + rho v with x = rho (v . e) strays along the written axis by
        // `past` + x sin(phi) (past: the centre's reach beyond the end, negative inside) and lies at
        // least c . e + x from the origin, and at least `along` and `shell`. Inside the rim band
        // (rho <= r - across) nothing strays across the axis: the allowance less the stray is convex
        // in x, with one kink, so it holds where it holds at x = +-(r - across) and at the kink. In
        // the band, it strays across by at most `across`, along by at most its reach at x = r, and
        // lies at least r - across - far across the axis. Each end of the written axis is passed the
        // way it leans: the far end along e, the start against it.
        const auto by_lean = [&](D3 e, bool far_end) {
            double past = -INF_D, m = INF_D;
            for (const D3 &p : {from, to}) {
                const double at = linal::dot(p - x.wbase, w);
                past = fmax_inline(past, far_end ? at - wl : -at);
                m = fmin_inline(m, linal::dot(p, e));
            }
            const double least = fmax_inline(0.0, fmax_inline(x.shell, along)), inner = fmax_inline(0.0, r - across);
            const auto inside = [&](double at) { return past + sine * at <= a0 + c * fmax_inline(least, m + at); };
            if (!(inside(-inner) && inside(inner) && inside(std::clamp(least - m, -inner, inner)))) return false;
            if (!(across > 0.0)) return true;
            const double band = fmax_inline(least, std::hypot(along, fmax_inline(0.0, inner - far)));
            return std::hypot(across, fmax_inline(0.0, past + sine * r)) <= a0 + c * band;
        };
        if (by_rho()) return true;
        // The lean, w's part across the exact axis, from exact cross products: (dir x wdir) x dir.
        const D3 lean = direction(linal::cross(linal::cross(x.dir, x.wdir), x.dir));
        return sine > 0.0 && by_lean(lean, true) && by_lean(-lean, false);
    };
    return cap_holds(k[0], k[2]) && cap_holds(k[1], k[3]);
}

// How far the moved cylinder's rims reach past a cylinder laid along `wdir` from `wbase`: each rim
// is the circle of radius r square to the exact axis around a corner of the axis's parallelogram,
// and the swept cylinder is their hull, so it lies in the other cylinder where every rim does. A
// rim point c + r v (v square to the exact axis, unit) lies |(c - wbase) across w| + r from its
// axis line at most, and along it at (c - wbase) . w + r (v . w), where |v . w| is at most sin phi,
// phi the angle between the two axes: so the rims reach `across` beyond its radius r and `start`
// and `end` beyond its ends (negative: inside), in double.
RimReach rim_reach(const Extension &x, D3 wbase, D3 wdir) {
    const double wl = norm(wdir);
    const D3 w = wdir / wl;
    RimReach out;
    out.sine = norm(linal::cross(direction(x.dir), w));
    const double lean = x.r * out.sine;
    for (const D3 &c : corners(x)) {
        const D3 rel = c - wbase;
        const double along = linal::dot(rel, w);
        out.across = fmax_inline(out.across, norm(rel - w * along));
        out.start = fmax_inline(out.start, lean - along);
        out.end = fmax_inline(out.end, along + lean - wl);
    }
    return out;
}

// The extension's strays in closed form, where they settle it; else `unsure`, and the measures
// above decide. A point of the exact axis, base + a dir + s tp (a, s in [0, 1]), lies |a - s| delta
// off the line through the corners base and base + dir + tp, delta = |dir x tp| / |dir + tp|, and
// projects onto it between those corners (dir and tp both reach forwards along it); a cylinder's
// caps turn besides by the angle phi between the two axes, r sin phi at the rim. The written axis
// lies off that line by its ends' rounding, g0 and g1, at most sqrt(3) of the largest component of
// each (g their larger): a ball strays by at most delta + g, and every point by at most
// reach = delta + r sin phi + g. The ends' rounding is weighed where it is, at that end's ball, as
// the single-precision bound weighs it: elsewhere it is the rounding of the shape's own coordinates.
// - The stray at the balls (or discs) around the corners off the line is at least delta less g (and
//   the turn): where that is beyond the allowance even at the farthest point of the shape, the
//   result strays.
// - Far from the origin, everything at once, at the least distance from the origin of the shape
//   grown by reach: its written axis's middle less half the axis and r (each length between its
//   largest component and sqrt(3) of it).
// - Else, the points with |a - s| <= SPLIT, with the turn, within the |t| term; the others lie
//   within 1 - SPLIT of the axis's and t's lengths of a corner off the line, everything weighed
//   there; and at the written ends their rounding, the turn and SPLIT of delta.
// - Else, from the origin's place against the written axis: a point the written shape leaves out
//   lies on its shell where the origin lies inside it, else no nearer the origin than the shape
//   less reach. Where delta + r sin phi is within the allowance there, and at the ends with g, the
//   result holds. Where it is not, the allowance there still holds the points with
//   |a - s| <= kappa, where kappa delta + r sin phi fits it; the others lie around the two corner
//   triangles off the line, whose points project onto it within [kappa la, la + (1 - kappa) ta]
//   and [kappa ta, (1 - kappa) la + ta] of its length (la, ta: dir's and tp's reach along it), so
//   no nearer the origin than those pieces of the written axis less reach.
// - Else, by which way the straying points face (see there).
// Axes the pair tests read as balls are left to the measures.
ExtensionVerdict extension_verdict(Vec3 p1, Vec3 dir, Vec3 t, bool forward, Vec3 wstart, Vec3 wdir, float r,
                                   bool flat) {
    constexpr ExtensionVerdict unsure{Verdict::unsure}, holds{Verdict::holds};
    if (ball_like(dir) || ball_like(wdir)) return unsure;
    const D3 a = wide(dir), td = wide(t), tp = forward ? td : -td, base = forward ? wide(p1) : wide(p1) + td;
    const D3 wb = wide(wstart), w = wide(wdir), diag = a + tp, c = linal::cross(a, tp);
    const double rd = static_cast<double>(r), aa = linal::dot(a, a), ww = linal::dot(w, w), tl = norm(td);
    const double dd = linal::dot(diag, diag);
    const double delta = std::sqrt(linal::dot(c, c) / dd) * (1.0 + CLOSED_ROUNDING);
    double lean = 0.0;
    if (flat) {
        const D3 turn = linal::cross(a, w);
        lean = rd * std::sqrt(linal::dot(turn, turn) / (aa * ww)) * (1.0 + CLOSED_ROUNDING);
    }
    const double g0 = END_LENGTH * max_abs(wb - base), g1 = END_LENGTH * max_abs((wb + w) - (base + diag));
    const double g = fmax_inline(g0, g1), e = delta + lean, reach = e + g;
    if (!std::isfinite(reach)) return unsure;
    const double mid = max_abs(wb + w * 0.5), half = 0.5 * END_LENGTH * max_abs(w);
    if (delta - g - lean > allowance(END_LENGTH * (mid + half) + rd + reach, tl)) return {Verdict::strays, delta + g};
    if (reach <= allow(fmax_inline(0.0, mid - half - rd - reach), tl)) return holds;
    const double rest = (1.0 - SPLIT) * (std::sqrt(aa) + tl), part = SPLIT * delta + lean;
    const auto corner = [&](D3 p) { return reach <= allow(fmax_inline(0.0, max_abs(p) - rest - rd), tl); };
    const auto end = [&](D3 p, double gk) { return part + gk <= allow(fmax_inline(0.0, max_abs(p) - rd), tl); };
    if (part <= allow(0.0, tl) && corner(base + a) && corner(base + tp) && end(wb, g0) && end(wb + w, g1)) return holds;
    // The origin's place against the written axis: its foot on the line, and its distance from the
    // piece [lo, hi].
    const double at = -linal::dot(wb, w) / ww, wl = std::sqrt(ww);
    const D3 foot = wb + w * at;
    const double across = linal::dot(foot, foot);
    const auto distance = [&](double lo, double hi) {
        const double off = wl * fmax_inline(0.0, fmax_inline(lo - at, at - hi));
        return std::sqrt(across + off * off);
    };
    const double far_all = distance(0.0, 1.0);
    const double shell = flat ? fmin_inline(rd - std::sqrt(across), fmin_inline(at, 1.0 - at) * wl) : rd - far_all;
    if (!std::isfinite(shell)) return unsure;
    const auto allowed_at = [&](double d) { return allow(fmax_inline(0.0, fmax_inline(shell, d - rd - reach)), tl); };
    // Holds at once where the whole reach is within the allowance at the written axis's distance
    // (what the stages below would find, at the cost of a few lengths).
    if (!flat && reach <= allowed_at(far_all)) return holds;
    // Surely strays where a corner of the exact axis's parallelogram whose foot falls on the written
    // axis lies off it by more than the allowance at the point of its ball straight away from it,
    // which the written capsule misses by as much. (A disc has no such point: it runs across the
    // exact axis.) Its stray is left to the mend to measure.
    if (!flat)
        for (const D3 &p : {base, base + a, base + tp, base + diag}) {
            const double s = linal::dot(p - wb, w) / ww;
            if (!(s >= 0.0 && s <= 1.0)) continue;
            const D3 off = p - (wb + w * s);
            const double d = norm(off);
            if (!(d > 0.0)) continue;
            const double far = norm(p + off * (rd / d)) * (1.0 + CLOSED_ROUNDING);
            if (d * (1.0 - CLOSED_ROUNDING) > allowance(far, tl) * (1.0 + CLOSED_ROUNDING)) return {Verdict::strays};
        }
    const auto room_of = [](double x) { return fmax_inline(0.0, x); };
    // Whether `fits` holds on every piece of the cosine [-1, 1]: TAU_PIECES of them, each split in
    // two where it fails, PIECE_SPLITS times at most (a piece weighed at its worst holds, so a
    // finer one does too where the coarser did).
    const auto by_tau = [](auto fits) {
        std::array<std::array<double, 3>, PIECE_SPLITS + 1> todo;
        for (int i = 0; i < TAU_PIECES; ++i) {
            std::size_t n = 0;
            todo[n++] = {-1.0 + 2.0 * i / TAU_PIECES, -1.0 + 2.0 * (i + 1) / TAU_PIECES, 0.0};
            while (n > 0) {
                const auto [lo, hi, splits] = todo[--n];
                if (fits(lo, hi)) continue;
                if (splits >= PIECE_SPLITS) return false;
                const double mid = 0.5 * (lo + hi);
                todo[n++] = {lo, mid, splits + 1};
                todo[n++] = {mid, hi, splits + 1};
            }
        }
        return true;
    };
    const auto allowed = [&](double lo, double hi) { return allowed_at(distance(lo, hi)); };
    // At an end, a ball strays by the end's rounding, facing its way (ball_holds weighs that).
    const auto end_holds = [&](double gk, D3 exact, D3 got, double k) {
        if (!(gk > 0.0)) return true;
        if (e + gk <= allowed(k, k)) return true;
        return ball_holds(exact, rd, exact - got, tl, shell);
    };
    // A cylinder's cap: a rim point c + r v of a disc whose centre c lies `past` beyond the written
    // cap plane (along it; negative: inside) lies past it by past + r sin phi (v . e), e the way the
    // written axis leans off the exact one at that end, and off its side by at most the centre's
    // distance from the written axis, wherever it lies on the rim (weighed at the written end). Only
    // the discs that can reach past the plane count. A point past the plane lies at least the
    // plane's distance from the origin, along e between the centres' reach along e and r (v . e)
    // more, and as far as the nearest centre less r.
    const auto cap_holds = [&](bool far) {
        const D3 wu = w / wl, au = a / std::sqrt(aa), side = wu - au * linal::dot(au, wu);
        const double sine = norm(side);
        const D3 lean_way = sine > 0.0 ? side * ((far ? 1.0 : -1.0) / sine) : D3{0.0, 0.0, 0.0};
        double past = -INF_D, off = 0.0, least = INF_D, most = -INF_D, centre = INF_D;
        for (const D3 &p : {base, base + a, base + tp, base + diag}) {
            const double at_p = linal::dot(p - wb, wu), beyond = far ? at_p - wl : -at_p;
            if (!(beyond + rd * sine > 0.0)) continue;
            past = fmax_inline(past, beyond);
            off = fmax_inline(off, norm((p - wb) - wu * at_p));
            least = fmin_inline(least, linal::dot(p, lean_way));
            most = fmax_inline(most, linal::dot(p, lean_way));
            centre = fmin_inline(centre, norm(p));
        }
        if (past == -INF_D) return true;
        // Off its side by the centres' distance from the written axis, wherever it lies on the rim.
        if (!(off <= allowed(far ? 1.0 : 0.0, far ? 1.0 : 0.0))) return false;
        const double plane = fmax_inline(0.0, far ? linal::dot(wb + w, wu) : -linal::dot(wb, wu));
        const double base_room = fmax_inline(fmax_inline(room_of(shell), plane), centre - rd);
        // At a point whose v . e is tau (inside the disc, at less than r from its centre, as far past
        // as at the centre at most, and no farther out along e): the stray is convex in tau and the
        // room piecewise linear, so it holds everywhere where it holds at the room's kinks and ends.
        const auto fits = [&](double tau) {
            tau = std::clamp(tau, -1.0, 1.0);
            const double out = past + rd * sine * fmax_inline(0.0, tau);
            const double from = least + rd * fmin_inline(0.0, tau), to = most + rd * fmax_inline(0.0, tau);
            return !(out > 0.0) ||
                   length2(out, off) <= allow(fmax_inline(base_room, fmax_inline(0.0, fmax_inline(from, -to))), tl);
        };
        if (!(rd > 0.0)) return fits(0.0);
        for (const double tau : {-1.0, 0.0, 1.0, (base_room - least) / rd, -(base_room + most) / rd, -least / rd,
                                 -most / rd, -(least + most) / rd})
            if (!fits(tau)) return false;
        return true;
    };
    // A cylinder's end: everything at once at the end's distance from the origin, else by its cap.
    const auto flat_end_holds = [&](double gk, double k) { return e + gk <= allowed(k, k) || cap_holds(k > 0.0); };
    const bool ends = flat ? flat_end_holds(g0, 0.0) && flat_end_holds(g1, 1.0)
                           : end_holds(g0, base, wb, 0.0) && end_holds(g1, base + diag, wb + w, 1.0);
    const double all = allowed_at(far_all);
    if (ends && e <= all) return holds;
    const double dl = std::sqrt(dd), la = linal::dot(a, diag) / dl, ta = linal::dot(tp, diag) / dl;
    const double spare = all - lean;
    if (!(ends && spare > 0.0 && delta > 0.0 && la >= 0.0 && ta >= 0.0)) return unsure;
    const double kappa = fmin_inline(1.0, spare / delta);
    if (e <= allowed(kappa * la / dl, (la + (1.0 - kappa) * ta) / dl) &&
        e <= allowed(kappa * ta / dl, ((1.0 - kappa) * la + ta) / dl))
        return holds;
    // By the way the points face, piece by piece along the line: the corner triangles stray away
    // from the line on either side, the one towards dir's part across it (n), the other away from it.
    // At a place u along the line (a share of its length), a triangle's points stray by at most
    // m(u) delta, m the largest |a - s| there: a tent that rises to 1 at its corner's place and falls
    // to 0 at the line's ends. A point centre + r v of a ball (or disc) there strays by at most
    // min(m delta, m delta tau + (m delta)^2 / 2r), tau = v . n (the facing way); it lies at least
    // h + r tau along n from the origin (h the line's place along n), and across n at least the
    // origin's distance from the piece there less r sqrt(1 - tau^2); and as far as the piece of the
    // written axis less r and the strays, and outside the shell. Each piece of tau is weighed at its
    // worst. The ends' rounding is weighed at the ends.
    const D3 n = (a - diag * (la / dl)) / norm(a - diag * (la / dl));
    const double h = linal::dot(base, n), room = room_of(shell), aside = std::sqrt(fmax_inline(0.0, across - h * h));
    // The tent of a triangle whose corner lies `rise` along the line, the rest `fall` after it.
    const auto tent = [&](double u, double rise, double fall) {
        const double x = u * dl;
        return std::clamp(x <= rise ? x / rise : 1.0 - (x - rise) / fall, 0.0, 1.0);
    };
    const auto facing = [&](double u0, double u1, double rise, double fall, double place) {
        const double top =
            rise / dl > u0 && rise / dl < u1 ? 1.0 : fmax_inline(tent(u0, rise, fall), tent(u1, rise, fall));
        const double d = delta * top;
        const double near = fmax_inline(room, distance(u0, u1) - rd - d - g);
        // The origin's distance from the piece in the plane across n: along the line and across it.
        const double along = length2(wl * fmax_inline(0.0, fmax_inline(u0 - at, at - u1)), aside);
        const double q = rd > 0.0 ? d * d / (2.0 * rd) : 0.0;
        return by_tau([&](double lo, double hi) {
            const double stray = rd > 0.0 ? fmin_inline(d, fmax_inline(0.0, d * hi + q)) : d;
            const double sine = lo <= 0.0 && hi >= 0.0 ? 1.0 : std::sqrt(1.0 - fmin_inline(lo * lo, hi * hi));
            const double x = length2(fmax_inline(0.0, place + rd * lo), fmax_inline(0.0, along - rd * sine));
            return stray <= allow(fmax_inline(near, x), tl);
        });
    };
    for (int j = 0; j < FACING_PIECES; ++j) {
        const double u0 = double(j) / FACING_PIECES, u1 = double(j + 1) / FACING_PIECES;
        if (!facing(u0, u1, la, ta, h) || !facing(u0, u1, ta, la, -h)) return unsure;
    }
    return holds;
}

template <class Axial>
bool extension_holds_in_detail(const Axial &c, Vec3 t, const Axial &written, bool forward) {
    const Extension x = extension(c, t, written, forward);
    if (!extension_holds(x)) return false;
    return !std::is_same_v<Axial, Cylinder> || caps_hold(x);
}
template bool extension_holds_in_detail(const Capsule &, Vec3, const Capsule &, bool);
template bool extension_holds_in_detail(const Cylinder &, Vec3, const Cylinder &, bool);

namespace {

// The distance from the plane point q to the arc of the circle of radius r around the origin whose
// points have x >= -k: along the radius where q's direction falls on the arc, else to its nearer end.
double arc_distance(double qx, double qy, double r, double k) {
    const double q = std::hypot(qx, qy);
    if (!(k < r) || !(q > 0.0) || qx * r >= -k * q) return std::fabs(q - r);
    return std::hypot(qx + k, std::fabs(qy) - std::sqrt(r * r - k * k));
}

}  // namespace

// The ball (or disc) on its way strays from the balls at both places by a lens, deepest half way:
// sqrt(r^2 + |g|^2 / 4) - r, g = pt - p (the places are the rounded ones the whole hull is laid
// through; the way itself runs along t, off g by the rounding of pt). The lens is all it loses,
// and only in a band: a point p + s g + v of the ball outside both balls has |g . v| < |g|^2 / 2
// and |v| > sqrt(r^2 - 2 |g|^2); one the axis edge does not hold either reaches out of the end,
// a_out . v > -kappa, unless the edge is shorter than the ball. A disc's points v run across the
// axis, so the band there is two short arcs beside the points square to both the axis and g. The
// guard weighs the lens at the band's least distance from the origin. A path of radius 0 lies on
// the slab's outline.
bool path_edge_holds(Vec3 p, Vec3 pt, Vec3 t, float r, const PathEnd &end) {
    if (!ball_like(pt - p)) return true;
    const D3 from = wide(p), td = wide(t);
    const double rd = static_cast<double>(r), tl = norm(td);
    if (!end.ends_held) return ball_holds(from + td, rd, td, tl);
    if (!(rd > 0.0)) return true;
    const D3 g = wide(pt) - from;
    // (The way runs along t, off g by the rounding of pt.)
    const double gl = norm(g), half = 0.5 * gl, slip = norm(td - g);
    const double lens = half * half / (std::sqrt(rd * rd + half * half) + rd) + slip;
    const double near = fmax_inline(rd - norm(from), segment_distance({0.0, 0.0, 0.0}, from, td) - rd);
    if (lens <= allow(fmax_inline(0.0, near), tl)) return true;
    if (!(gl > 0.0)) return false;
    const double gg = gl * gl, rho_sq = rd * rd - 2.0 * gg;
    const D3 gu = g / gl;
    const double axis_length = norm(end.out);
    const D3 a_out = end.out / axis_length;
    const D3 n = linal::cross(a_out, gu);
    const double sine = norm(n);
    if (!(sine > 0.0)) return false;
    const D3 nu = n / sine;
    double room = 0.0;
    if (end.flat) {
        // v = nu + mu m, m across the axis in the plane of the axis and g: |mu (g . m)| < |g|^2 / 2.
        const D3 m = linal::cross(nu, a_out);
        const double mu = fmin_inline(rd, 0.5 * gg / std::fabs(linal::dot(g, m)));
        const double nu_lo = std::sqrt(fmax_inline(0.0, rho_sq - mu * mu));
        const double pn = std::fabs(linal::dot(from, nu));
        const double across = pn > rd ? pn - rd : (pn < nu_lo ? nu_lo - pn : 0.0);
        const double along =
            fmax_inline(0.0, segment_distance({0.0, 0.0, 0.0}, from - nu * linal::dot(from, nu), g) - mu);
        room = std::sqrt(across * across + along * along);
    } else {
        // The axis edge holds y = X - e (e its end here, off p by d) where a_out . y is in
        // [-|axis|, -h], h^2 = |g|^2 + 2 d sqrt(r^2 + |g|^2) + d^2: |y| is at most sqrt(r^2 + |g|^2)
        // + d. In the frame gu, w (a_out across g), nu, the rest of the band has vw > -k; (vw, vn)
        // lies in a ring of radii rho_lo and r.
        const double d = norm(from - end.axis_end);
        const double h = std::sqrt(gg + 2.0 * d * std::sqrt(rd * rd + gg) + d * d);
        const double reach = h + gl + d;
        const double rho_lo = std::sqrt(fmax_inline(0.0, rho_sq - 0.25 * gg));
        const D3 w = linal::cross(gu, nu);
        double k = INF_D;
        if (rd + reach <= axis_length) {
            k = (reach + half * std::fabs(linal::dot(a_out, gu))) / sine;
            if (rho_lo > 0.0) k = k * rd / rho_lo;
        }
        const double ring =
            fmax_inline(0.0, arc_distance(-linal::dot(from, w), -linal::dot(from, nu), rd, k) - (rd - rho_lo));
        const double pg = linal::dot(from, gu);
        const double along = pg > half ? pg - half : (pg < -3.0 * half ? -3.0 * half - pg : 0.0);
        room = std::sqrt(ring * ring + along * along);
    }
    return lens <= allow(fmax_inline(0.0, fmax_inline(near, room - slip)), tl);
}

// The box on its way lies in the box around the middle of the path grown by half the move along each
// axis; per face, that reaches beyond the written box by the part of t across the axis (half of it
// each way), the rounding of the centre and of the extent. A point the written box leaves out lies
// beyond some of the faces that fall short, at most one per axis, and strays by their shortfalls
// together; it lies at least the farthest of their planes away from the origin, and at least the grown
// box's distance from the origin, over all its faces together, and the origin's depth inside the
// written box. Each face is checked as the farthest, with the nearer short faces of the other axes.
bool box_extension_holds(const Cuboid &b, Vec3 t, const Cuboid &out) {
    const D3 td = wide(t), mid = wide(b.center) + td * 0.5, wc = wide(out.center);
    std::array<double, 6> short_by{}, plane{};  // faces 2i (+a_i) and 2i + 1 (-a_i)
    double outside = 0.0, depth = INF_D;
    for (int i = 0; i < 3; ++i) {
        const D3 a = direction(wide(b.axes[i]));
        const double reach = double(b.half_extents[i]) + std::fabs(linal::dot(wide(b.axes[i]), td)) * 0.5;
        const double written = double(out.half_extents[i]), centre = linal::dot(wc, a);
        const double off = linal::dot(mid, a) - centre;
        short_by[2 * i] = off + reach - written;
        short_by[2 * i + 1] = reach - written - off;
        plane[2 * i] = fmax_inline(0.0, centre + written);
        plane[2 * i + 1] = fmax_inline(0.0, written - centre);
        const double gap = fmax_inline(0.0, std::fabs(linal::dot(mid, a)) - reach);
        outside += gap * gap;
        depth = fmin_inline(depth, written - std::fabs(centre));
    }
    const double room = fmax_inline(std::sqrt(outside), depth), tl = norm(td);
    for (int f = 0; f < 6; ++f) {
        if (!(short_by[f] > 0.0)) {
            if (short_by[f] <= 0.0) continue;
            return false;  // NaN
        }
        double stray = short_by[f] * short_by[f];
        for (int g = 0; g < 6; g += 2) {
            if (g == (f & ~1)) continue;
            double most = 0.0;
            for (int k : {g, g + 1})
                if (short_by[k] > 0.0 && plane[k] <= plane[f]) most = fmax_inline(most, short_by[k] * short_by[k]);
            stray += most;
        }
        if (!(std::sqrt(stray) <= allow(fmax_inline(room, plane[f]), tl))) return false;
    }
    return true;
}

// `far`: the distance from the origin to the shape at the end of the move where the written result
// strays most; its stray grows linearly from the other end, where it is 0, and a point s along the
// way lies at least as far from the origin as that less (1 - s) |t|, so the stray holds where it
// holds there.
namespace {

// The length of the part of v across the direction d.
double part_across(D3 v, D3 d) { return norm(v - d * (linal::dot(v, d) / linal::dot(d, d))); }

}  // namespace

bool line_holds(Vec3 dir, Vec3 t, double far) {
    const D3 td = wide(t);
    return part_across(td, wide(dir)) <= allow(far, norm(td));
}

// Moved back, the written ray starts at the rounded moved origin `got`. The rays on the way, from
// o + s t, lie off its line by the part across it of got - (o + s t): convex in s, so largest at an
// end of the move, s = 0 or 1. Each lies within s times the part of t across of the first ray
// extended back by the move along it, so no nearer the origin than that less as much. Both sides
// are linear in s (the allowance taken without its floor at 0), so the ends settle it. Read at the
// rounded origin, not as the part of t across: where that rounding carries the written ray back
// towards the first one, the first strays by that much less.
bool ray_moved_back_holds(D3 o, D3 d, D3 td, D3 got) {
    const double tl = norm(td),
                 first = line_distance(o, d, fmin_inline(0.0, linal::dot(td, d) / linal::dot(d, d)), INF_D);
    return part_across(got - o, d) <= allow(first, tl) &&
           part_across(got - (o + td), d) <= allow(first - part_across(td, d), tl);
}

double line_distance(D3 o, D3 dir, double lo, double hi) {
    const double dd = linal::dot(dir, dir);
    double s = dd > 0.0 ? -linal::dot(o, dir) / dd : 0.0;
    if (s < lo) s = lo;
    if (s > hi) s = hi;
    return norm(o + dir * s);
}

// ---- the in-plane polygon ------------------------------------------------------------------------

namespace {

// Where a frame point lies against a polygon's outline (its vertices, counter-clockwise): inside or
// not, and its distance from the outline, in double.
struct Outline {
    bool inside;
    double distance;
};
Outline outline_of(const ConvexPolygon &p, double x, double y) {
    const std::size_t n = p.vertices_2d.size();
    bool inside = n >= 3;
    double nearest = INF_D;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &a = p.vertices_2d[i], &b = p.vertices_2d[(i + 1) % n];
        const double ex = double(b[0]) - double(a[0]), ey = double(b[1]) - double(a[1]);
        const double wx = x - double(a[0]), wy = y - double(a[1]);
        if (ex * wy - ey * wx < 0.0) inside = false;
        const double ee = ex * ex + ey * ey;
        const double s = ee > 0.0 ? std::clamp((wx * ex + wy * ey) / ee, 0.0, 1.0) : 0.0;
        nearest = fmin_inline(nearest, std::hypot(wx - s * ex, wy - s * ey));
    }
    return {inside, nearest};
}

// The origin's place in the frame of a polygon centred at `at`: along its normal (as stored), and
// along its two axes.
D3 origin_in_frame(const ConvexPolygon &p, D3 at) {
    const D3 q = -at;
    return {linal::dot(q, wide(p.normal)), linal::dot(q, wide(p.u_axis)), linal::dot(q, wide(p.v_axis))};
}

// Whether the frame point (x, y) lies inside every edge as stored, with the slack the pair tests
// give them: only there do they read a point inside the outline as the polygon's.
bool inside_stored_edges(const ConvexPolygon &p, double x, double y) {
    const std::size_t edges = std::min(p.edge_normals_2d.size(), p.edge_offsets_2d.size());
    for (std::size_t i = 0; i < edges; ++i) {
        const Point2 &en = p.edge_normals_2d[i];
        if (!(x * double(en[0]) + y * double(en[1]) <= double(p.edge_offsets_2d[i]) + double(EDGE_SLACK))) return false;
    }
    return true;
}

// The distance from the origin to the polygon moved by t, as the pair tests read it, in double.
double moved_polygon_distance(const ConvexPolygon &p, Vec3 t) {
    const D3 o = origin_in_frame(p, wide(p.center) + wide(t));
    const Outline w = outline_of(p, o.y, o.z);
    const bool inside = w.inside && inside_stored_edges(p, o.y, o.z);
    const double across = inside || p.vertices_2d.empty() ? 0.0 : w.distance;
    return std::sqrt(o.x * o.x + across * across);
}

}  // namespace

// The written in-plane result leaves the moved polygon |t . n| off its plane; at a point s along the
// way it strays by s |t . n|, and lies at least as far from the origin as the moved polygon less
// (1 - s) |t|, so the stray holds where it holds at the moved polygon.
bool off_plane_holds(const ConvexPolygon &p, Vec3 t) {
    const double off = std::fabs(linal::dot(wide(t), wide(p.normal))) / norm(wide(p.normal));
    return off <= allow(moved_polygon_distance(p, t), len_d(t));
}

bool every_corner_convex(const std::vector<Point2> &h) {
    const std::size_t n = h.size();
    if (n < 3) return true;
    for (std::size_t i = 0; i < n; ++i)
        if (!not_reflex(h[i], h[(i + 1) % n], h[(i + 2) % n])) return false;
    return true;
}

// As the pair tests read the polygon: a point inside every edge (with their slack) is in it, and
// one outside some edge is as far from it as from its outline. So the polygon holds the points where
// every vertex lies inside every edge but for the allowance at the vertex (then so does all of the
// outline's inside), and every point lies within its bounding radius and either inside every edge or
// within the allowance at its place of the outline.
bool holds_points(const ConvexPolygon &p, std::span<const Point2> pts, Vec3 t) {
    const std::size_t edges = std::min(p.edge_normals_2d.size(), p.edge_offsets_2d.size());
    const std::size_t n = p.vertices_2d.size();
    const double tl = len_d(t);
    const auto place = [&](const Point2 &q) {
        return norm(wide(p.center) + wide(p.u_axis) * double(q[0]) + wide(p.v_axis) * double(q[1]));
    };
    // How far beyond edge i (and its slack) q lies; not positive inside.
    const auto beyond = [&](const Point2 &q, std::size_t i) {
        const Point2 &en = p.edge_normals_2d[i];
        const float along = q[0] * en[0] + q[1] * en[1];
        if (along <= p.edge_offsets_2d[i] + EDGE_SLACK) return 0.0;
        return double(along) - (double(p.edge_offsets_2d[i]) + double(EDGE_SLACK));
    };
    // A vertex beyond an edge's line cuts off the corner of the inside there: a triangle between the
    // line and the vertex's two sides (while the neighbours lie inside the line), whose points lie
    // no farther from those sides than its point on the line half way between them.
    const auto corner_depth = [&](std::size_t j, std::size_t i, double by) {
        const Point2 &v = p.vertices_2d[j], &a = p.vertices_2d[(j + n - 1) % n], &b = p.vertices_2d[(j + 1) % n];
        if (beyond(a, i) > 0.0 || beyond(b, i) > 0.0) return INF_D;
        const D3 d1 = direction(D3{double(a[0]) - double(v[0]), double(a[1]) - double(v[1]), 0.0});
        const D3 d2 = direction(D3{double(b[0]) - double(v[0]), double(b[1]) - double(v[1]), 0.0});
        const D3 half = direction(d1 + d2);
        const Point2 &en = p.edge_normals_2d[i];
        const double in = -(half.x * double(en[0]) + half.y * double(en[1])) / std::hypot(double(en[0]), double(en[1]));
        const double sine = norm(linal::cross(half, d1));
        return in > 0.0 ? by * sine / in : INF_D;
    };
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < edges; ++i) {
            const double by = beyond(p.vertices_2d[j], i), at = allow(place(p.vertices_2d[j]), tl);
            if (!(by <= at) && !(corner_depth(j, i, by) <= at)) return false;
        }
    return std::all_of(pts.begin(), pts.end(), [&](const Point2 &q) {
        if (!(std::sqrt(q[0] * q[0] + q[1] * q[1]) <= p.bounding_radius)) return false;
        for (std::size_t i = 0; i < edges; ++i)
            if (beyond(q, i) > 0.0) return outline_of(p, double(q[0]), double(q[1])).distance <= allow(place(q), tl);
        return true;
    });
}

namespace {

// A point of the plane frame, in double.
struct P2 {
    double x, y;
};
double cross2(P2 a, P2 b, P2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The upper hull of points sorted by x: the least concave function above them, piecewise linear.
std::vector<P2> upper_envelope(std::vector<P2> pts) {
    std::sort(pts.begin(), pts.end(), [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P2> h;
    for (const P2 &q : pts) {
        while (h.size() >= 2 && cross2(h[h.size() - 2], h.back(), q) >= 0.0) h.pop_back();
        h.push_back(q);
    }
    return h;
}

// The envelope's value at x, or -inf beyond its ends.
double envelope_at(const std::vector<P2> &h, double x) {
    for (std::size_t i = 0; i + 1 < h.size(); ++i)
        if (h[i].x <= x && x <= h[i + 1].x) {
            const double span = h[i + 1].x - h[i].x;
            return span > 0.0 ? h[i].y + (h[i + 1].y - h[i].y) * ((x - h[i].x) / span)
                              : fmax_inline(h[i].y, h[i + 1].y);
        }
    return h.size() == 1 && h[0].x == x ? h[0].y : -INF_D;
}

}  // namespace

// The pair tests read `out` as holding a point inside every edge with their slack and within the
// bounding radius, or inside its outline. Where every moved point (the polygon's points and their
// moved places, the generators, whose hull the moved polygon is) lies within the slack of every edge,
// so does every point between them, and the written polygon loses only points beyond its bounding
// radius and outside its outline: by at most the farthest any generator lies outside the outline, and
// each within rho = 2 (sqrt(2 R e + e^2) + e) of a generator beyond the radius (R the radius, e the
// farthest beyond it: such a point and its farthest generator along its own direction both lie in
// the cap of the circle of radius R + e beyond its tangent at R). Else each point outside the outline
// is measured where it lies:
// - beside an edge (its nearest point of the outline on the edge), it strays by its depth beyond the
//   edge's line, at most the upper envelope of the generators' depths along the edge, and lies at
//   least as far from the origin as its place along the edge says; the envelope is linear between
//   its corners and the allowance convex, so it holds on a piece where it holds at the piece's ends
//   and where the allowance's slope meets the envelope's;
// - in a corner's cone (its nearest point the corner), it strays by its distance from the corner,
//   at most the farthest generator in the cone or the envelopes of both edges at the corner, and
//   lies that much less far from the origin than the corner.
// The move off the plane strays by |t . n| besides. A NaN or an infinity keeps the written polygon: no
// result the pair tests could read holds more.
bool plane_points_held(const ConvexPolygon &p, Vec3 t, const ConvexPolygon &out) {
    const D3 td = wide(t);
    const double tx = linal::dot(td, wide(p.u_axis)), ty = linal::dot(td, wide(p.v_axis));
    std::vector<P2> gens;
    gens.reserve(2 * p.vertices_2d.size());
    for (const Point2 &v : p.vertices_2d) {
        gens.push_back({double(v[0]), double(v[1])});
        gens.push_back({double(v[0]) + tx, double(v[1]) + ty});
    }
    const std::size_t edges = std::min(out.edge_normals_2d.size(), out.edge_offsets_2d.size());
    const double radius = double(out.bounding_radius);
    const auto within = [&](P2 g) { return std::hypot(g.x, g.y) <= radius; };
    const bool by_slack =
        std::all_of(gens.begin(), gens.end(), [&](P2 g) { return inside_stored_edges(out, g.x, g.y); });
    if (by_slack && std::all_of(gens.begin(), gens.end(), within)) return true;
    if (!std::all_of(gens.begin(), gens.end(), [](P2 g) { return std::isfinite(g.x) && std::isfinite(g.y); }))
        return true;
    const std::size_t m = out.vertices_2d.size();
    if (m == 0) return false;
    // The allowance less the move off the plane, at a distance worked out in the frame: trusted to
    // DISTANCE_ROUNDING of it, for axes that are not quite orthonormal.
    const double tl = norm(td), off = std::fabs(linal::dot(td, direction(wide(p.normal))));
    const double a0 = allow(0.0, tl) - off, c = allow(1.0, tl) - allow(0.0, tl);
    const auto fits = [&](double stray, double at) {
        return !(stray > a0 + c * fmax_inline(0.0, at * (1.0 - double(DISTANCE_ROUNDING))));
    };
    const D3 o3 = origin_in_frame(out, wide(out.center));
    const double h0 = o3.x / norm(wide(out.normal));
    const P2 o{o3.y, o3.z};
    if (by_slack) {
        double stray = 0.0, beyond = 0.0;
        for (const P2 &g : gens) {
            const Outline l = outline_of(out, g.x, g.y);
            if (!l.inside) stray = fmax_inline(stray, l.distance);
            beyond = fmax_inline(beyond, std::hypot(g.x, g.y) - radius);
        }
        const double rho = 2.0 * (std::sqrt((2.0 * radius + beyond) * beyond) + beyond);
        return std::all_of(gens.begin(), gens.end(), [&](P2 g) {
            return within(g) || fits(stray, std::hypot(h0, std::hypot(g.x - o.x, g.y - o.y)) - rho - stray);
        });
    }
    const auto w = [&](std::size_t k) {
        return P2{double(out.vertices_2d[k % m][0]), double(out.vertices_2d[k % m][1])};
    };
    // Per edge k (from corner k to k + 1): the envelope's values at both corners.
    std::vector<double> at_start(m, -INF_D), at_end(m, -INF_D);
    std::vector<P2> tangent(m, P2{0.0, 0.0});
    for (std::size_t k = 0; k < m && m > 1; ++k) {
        const P2 a = w(k), b = w(k + 1);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (!(len > 0.0)) continue;
        const P2 u{(b.x - a.x) / len, (b.y - a.y) / len}, n{u.y, -u.x};
        tangent[k] = u;
        std::vector<P2> depth;
        depth.reserve(gens.size());
        for (const P2 &g : gens)
            depth.push_back({(g.x - a.x) * u.x + (g.y - a.y) * u.y, (g.x - a.x) * n.x + (g.y - a.y) * n.y});
        const std::vector<P2> env = upper_envelope(std::move(depth));
        at_start[k] = envelope_at(env, 0.0);
        at_end[k] = envelope_at(env, len);
        // The points that stray lie outside the edge by at most the envelope's top: the origin's place
        // across the edge, on either side, keeps them that far from it.
        double top = 0.0;
        for (const P2 &q : env) top = fmax_inline(top, q.y);
        const double s0 = (o.x - a.x) * u.x + (o.y - a.y) * u.y, e0 = (o.x - a.x) * n.x + (o.y - a.y) * n.y;
        const double across = std::hypot(h0, e0 < 0.0 ? -e0 : fmax_inline(0.0, e0 - top));
        const auto place = [&](double s) { return std::hypot(across, s - s0); };
        // A stray that runs linearly, y0 + slope (s - x0), over [lo, hi] of the edge, where positive.
        const auto holds_along = [&](double x0, double y0, double slope, double lo, double hi) {
            const auto stray_at = [&](double s) { return y0 + slope * (s - x0); };
            lo = fmax_inline(lo, 0.0), hi = fmin_inline(hi, len);
            if (!(lo < hi) || (stray_at(lo) <= 0.0 && stray_at(hi) <= 0.0)) return true;
            if (stray_at(lo) < 0.0) lo = x0 - y0 / slope;
            if (stray_at(hi) < 0.0) hi = x0 - y0 / slope;
            if (!fits(stray_at(lo), place(lo)) || !fits(stray_at(hi), place(hi))) return false;
            if (!(std::fabs(slope) < c)) return true;
            const double s = std::clamp(s0 + slope * across / std::sqrt(c * c - slope * slope), lo, hi);
            return fits(stray_at(s), place(s));
        };
        for (std::size_t i = 0; i + 1 < env.size(); ++i) {
            const P2 l = env[i], r = env[i + 1];
            if (r.x > l.x && !holds_along(l.x, l.y, (r.y - l.y) / (r.x - l.x), l.x, r.x)) return false;
        }
        // Inside the outline, a point beyond the edge line as stored (with its slack) is as far from the
        // polygon as from the outline: at most as deep as the stored line cuts (see EDGE_LINE).
        if (k < edges) {
            const Point2 &en = out.edge_normals_2d[k];
            const double along = u.x * double(en[0]) + u.y * double(en[1]),
                         out_n = n.x * double(en[0]) + n.y * double(en[1]);
            const double cut =
                a.x * double(en[0]) + a.y * double(en[1]) - double(out.edge_offsets_2d[k]) - double(EDGE_SLACK);
            const double from = cut / out_n, to = (cut + along * len) / out_n;
            // Within the rounding of the line's own vertices, no polygon's line reads finer.
            const double own = EDGE_LINE * fmax_inline(std::hypot(a.x, a.y), std::hypot(b.x, b.y));
            if (out_n > 0.0 && !(fmax_inline(from, to) <= own)) {
                if (!holds_along(0.0, from, along / out_n, 0.0, len)) return false;
                at_start[k] = fmax_inline(at_start[k], from);
                at_end[k] = fmax_inline(at_end[k], to);
            }
        }
    }
    for (std::size_t k = 0; k < m; ++k) {
        const P2 v = w(k), in = tangent[(k + m - 1) % m], outward = tangent[k];
        double stray = fmax_inline(0.0, fmax_inline(at_end[(k + m - 1) % m], at_start[k]));
        for (const P2 &g : gens) {
            const P2 d{g.x - v.x, g.y - v.y};
            if (m == 1 || (d.x * in.x + d.y * in.y >= 0.0 && d.x * outward.x + d.y * outward.y <= 0.0))
                stray = fmax_inline(stray, std::hypot(d.x, d.y));
        }
        if (stray > 0.0 && !fits(stray, std::hypot(h0, std::hypot(v.x - o.x, v.y - o.y)) - stray)) return false;
    }
    return true;
}

}  // namespace brisel::sweep

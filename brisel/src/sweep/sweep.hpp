// What the sweeps are made of, shared by their files: the written formulas (written.cpp), the
// yardstick's measures (measure.cpp), the mends (mend.cpp) and the entries that join them, one per
// kind (stretch.cpp). Every entry reads the same way: the written result; where it holds, by the
// single-precision bounds or measured in double, that result to the bit; else its mend.
#pragma once

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include <brisel/axis.hpp>
#include <brisel/stretch.hpp>
#include <brisel/sweep_limits.hpp>
#include <linal/narrow.hpp>

namespace brisel::sweep {

using D3 = linal::DVec3;
inline constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
inline constexpr float POS_INF = std::numeric_limits<float>::infinity();
inline constexpr double INF_D = std::numeric_limits<double>::infinity();

// ---- small helpers --------------------------------------------------------------------------------

[[gnu::always_inline]] inline float length_sq(Vec3 a) { return linal::dot(a, a); }
inline D3 wide(Vec3 a) { return linal::widen(a); }
inline double norm(D3 a) { return linal::length(a); }
inline double len_d(Vec3 a) { return norm(wide(a)); }
inline double allow(double x_norm, double t_norm) { return guard_allowance(x_norm, t_norm); }

// The direction of w, in double.
inline D3 direction(D3 w) { return w / norm(w); }

// a x b in double. A product of two floats is exact there, so only the differences round, and the
// direction is right to the last bit however nearly parallel a and b are.
inline D3 cross_d(Vec3 a, Vec3 b) { return linal::cross(wide(a), wide(b)); }

// The written parallel test, |axis x t|^2 < 1e-10: absolute, so it only opens the way to an
// extended result; the yardstick decides whether that result holds the shape.
[[gnu::always_inline]] inline bool written_parallel(Vec3 axis, Vec3 t) {
    return length_sq(linal::cross(axis, t)) < PARALLEL;
}

// max(v, 0) where a NaN v counts as 0.
inline float positive_or_zero(float v) { return v > 0.0f ? v : 0.0f; }

// An axis of squared length at most the machine epsilon makes a capsule or cylinder the ball of its
// radius at p1 to the pair tests, and a line kind the point at its start.
inline bool ball_like(Vec3 dir) { return axis_rdv(dir) == 0.0f; }

// The axis as the pair tests read it.
inline D3 read_axis(Vec3 dir) { return ball_like(dir) ? D3{0.0, 0.0, 0.0} : wide(dir); }

// The largest magnitude of a component. (Plain comparisons, not std::fmax, which is a library call
// where NaN must be preferred against: the bounds fail on NaN before they read these.)
// In either precision.
template <class T>
[[gnu::always_inline]] inline T larger(T a, T b) {
    return a > b ? a : b;
}
// std::fmax and std::fmin, inline: a NaN yields to the other operand as there (of two zeros, either
// may come back), but the library's are calls, which the measures make by the hundred.
template <class T>
[[gnu::always_inline]] inline T fmax_inline(T a, T b) {
    return b > a || a != a ? b : a;
}
template <class T>
[[gnu::always_inline]] inline T fmin_inline(T a, T b) {
    return b < a || a != a ? b : a;
}
template <class T>
[[gnu::always_inline]] inline T max_abs(linal::Vector<T, 3> a) {
    return larger(larger(std::fabs(a.x), std::fabs(a.y)), std::fabs(a.z));
}

// The distance from q to the piece a + [0, 1] * d (the point a where d is zero), in double.
double segment_distance(D3 q, D3 a, D3 d);

// ---- the written formulas (written.cpp, and inline here where a sweep that holds pays for them) ---

// a * (1 / sqrt(|a|^2)), with |a|^2 in the normal single-precision range; else in double (see
// stretch.hpp). A NaN component stays NaN either way.
Vec3 unit(Vec3 a);
// unit(a x b), the cross product itself taken in double where its squared length leaves the
// normal single-precision range.
Vec3 unit_cross(Vec3 a, Vec3 b);
// `written`, the single-precision unit normal of the plane spanned by a and b, or, where it strays
// by more than TILT, the direction of a x b in double, rounded.
Vec3 untilted(Vec3 written, Vec3 a, Vec3 b);

// A capsule or cylinder, or a segment, moved along its axis: the written longer shape and which end
// moved (forward: the second, along dir).
template <class Axial>
struct Extended {
    Axial shape;
    bool forward;
};
template <class Axial>
[[gnu::always_inline]] inline Extended<Axial> written_extension(const Axial &c, Vec3 t) {
    const bool forward = linal::dot(c.dir, t) >= 0.0f;
    Vec3 p1 = c.p1;
    Vec3 p2 = c.p1 + c.dir;
    if (forward) p2 = p2 + t;
    else p1 = p1 + t;
    return {Axial::from_dir(p1, p2 - p1, c.radius), forward};
}
[[gnu::always_inline]] inline Extended<wendle::LineSegment> written_extension(const wendle::LineSegment &s, Vec3 t) {
    const bool forward = linal::dot(s.end - s.start, t) >= 0.0f;
    if (forward) return {{s.start, s.end + t}, true};
    return {{s.start + t, s.end}, false};
}
// A ray moved back along itself starts from its moved origin.
inline wendle::Ray written_extension(const wendle::Ray &r, Vec3 t) {
    return {linal::dot(r.dir, t) < 0.0f ? r.origin + t : r.origin, r.dir};
}
// The box grown along axis m: in place, from a copy of the box, so that the sweep can grow the one
// it returns where it stands (a box made aside and copied out is read back wider than it was
// written, which stalls the call).
inline void extend_written(Cuboid &b, Vec3 t, int m) {
    b.center = b.center + t * 0.5f;
    b.half_extents[m] = b.half_extents[m] + std::fabs(linal::dot(b.axes[m], t)) * 0.5f;
}
inline Cuboid written_extension(const Cuboid &b, Vec3 t, int m) {
    Cuboid out = b;
    extend_written(out, t, m);
    return out;
}
// The sphere rule's capsule axis (c + t) - c, on t's components (see stretch.cpp).
[[gnu::always_inline]] inline Vec3 written_sphere_axis(Vec3 c, float tx, float ty, float tz) {
    return {(c.x + tx) - c.x, (c.y + ty) - c.y, (c.z + tz) - c.z};
}

// The hulls, as written; a capsule's or cylinder's path edges as written too.
template <class Axial>
AxialHull written_hull(const Axial &c, Vec3 t);
ConvexPolytope written_hull(const Cuboid &b, Vec3 t);
ConvexPolytope written_sweep(const ConvexPolytope &p, Vec3 t);
// The prism of a polygon moved off its plane; each side face laid through an edge and kept where
// that holds the vertices (see stretch.hpp).
ConvexPolytope prism(const ConvexPolygon &p, Vec3 t);
// The strips of the line kinds (see stretch.hpp) and a segment's parallelogram.
ConvexPolygon line_strip(Vec3 o, Vec3 dir, Vec3 t, float lo, float hi);
ConvexPolygon segment_strip(const wendle::LineSegment &s, Vec3 t);

// The in-plane polygon: the polygon's points and their moved copies, sorted; the written rule's
// merge of near-duplicates; the monotone chain with a rule for which corners it keeps.
std::vector<Point2> moved_points(const ConvexPolygon &polygon, Point2 t2);
std::vector<Point2> written_merge(const std::vector<Point2> &pts);
// Two plane points the written rule merges: both coordinates within DUPLICATE.
[[gnu::always_inline]] inline bool near_duplicates(const Point2 &a, const Point2 &b) {
    return std::fabs(b[0] - a[0]) < DUPLICATE && std::fabs(b[1] - a[1]) < DUPLICATE;
}
// Whether the written rule merges any of the sorted points (it first does at two neighbours).
inline bool merges(const std::vector<Point2> &pts) {
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (near_duplicates(pts[i - 1], pts[i])) return true;
    return false;
}
// The points sorted by x, then y (every NaN after every number).
void sort_points(std::vector<Point2> &pts);
// What a rule makes of the corner b between a and p, as bits: DROPPED leaves it out; CLOSE marks a
// corner kept by a single-precision turn within what that turn can round, LOST one dropped although
// the exact turn is positive.
inline constexpr unsigned CLOSE = 1, DROPPED = 2, LOST = 4;
enum class Corner : unsigned { keep = 0, close = CLOSE, drop = DROPPED, lost = DROPPED | LOST };
// The sign of the turn from a through b to p, decided exactly (0 where it is not finite).
int turn_sign(const Point2 &a, const Point2 &b, const Point2 &p);
// The written turn's two products.
struct Turn {
    float l, r;
};
[[gnu::always_inline]] inline Turn turn(const Point2 &a, const Point2 &b, const Point2 &p) {
    return {(b[0] - a[0]) * (p[1] - a[1]), (b[1] - a[1]) * (p[0] - a[0])};
}
// What the two products and three differences of the single-precision turn can round.
[[gnu::always_inline]] inline float turn_rounding(Turn k) { return TURN_ROUNDING * (std::fabs(k.l) + std::fabs(k.r)); }
// The single-precision turn is beyond what it can round.
[[gnu::always_inline]] inline bool clearly_left(Turn k) { return k.l - k.r > turn_rounding(k); }
// The written rule: b stays where the single-precision turn is positive. A drop within what that
// turn can round is decided exactly too, to say whether it loses the point.
[[gnu::always_inline]] inline Corner written_corner(const Point2 &a, const Point2 &b, const Point2 &p) {
    const Turn k = turn(a, b, p);
    const float d = k.l - k.r, within = turn_rounding(k);
    if (d > within) return Corner::keep;
    if (d > 0.0f) return Corner::close;
    if (-d > within) return Corner::drop;
    return turn_sign(a, b, p) > 0 ? Corner::lost : Corner::drop;
}
// Also not reflex, decided exactly where the single-precision turn is within its rounding.
Corner convex_corner(const Point2 &a, const Point2 &b, const Point2 &p);
bool not_reflex(const Point2 &a, const Point2 &b, const Point2 &p);
// The hull counter-clockwise from the least point, whether any corner was a close call (every
// corner of the result was judged when its last point came, but the least point, which is
// extreme), and whether a point was lost to the rounding of a turn.
struct Chain {
    std::vector<Point2> hull;
    bool close = false;
    bool lost = false;
};
template <class Rule>
Chain chain(const std::vector<Point2> &kept, Rule rule) {
    if (kept.size() <= 2) return {kept, false, false};
    std::vector<Point2> h(2 * kept.size());
    std::size_t n = 0;
    unsigned marks = 0;
    const auto keeps = [&](const Point2 &a, const Point2 &b, const Point2 &p) {
        const unsigned k = static_cast<unsigned>(rule(a, b, p));
        marks |= k;
        return !(k & DROPPED);
    };
    for (const Point2 &p : kept) {
        while (n >= 2 && !keeps(h[n - 2], h[n - 1], p)) --n;
        h[n++] = p;
    }
    const std::size_t lower = n + 1;
    for (std::size_t i = kept.size() - 1; i-- > 0;) {
        while (n >= lower && !keeps(h[n - 2], h[n - 1], kept[i])) --n;
        h[n++] = kept[i];
    }
    h.resize(n - 1);
    return {std::move(h), (marks & CLOSE) != 0, (marks & LOST) != 0};
}

// ---- the yardstick's measures (measure.cpp) ----------------------------------------------------

// Whether the ball of radius r around P, which the written result holds only as the ball around
// P - g, stays within the allowance of a sweep along t (|t| = tl). `shell`: a lower bound on |X| at
// every point X the written result leaves out (0 where none is known).
bool ball_holds(D3 P, double r, D3 g, double tl, double shell = 0.0);

// The stray of an end of a written axis that runs along w (unit) and is meant to reach `want` but
// reaches `got`: the part along w that `beyond` says it may overshoot is no stray.
D3 end_stray(D3 want, D3 got, D3 w, double beyond);

// An axis moved along itself: the shape's axis points base + a * dir + s * tp for a, s in [0, 1]
// (tp is t, or -t where the sweep starts from the moved place), all exact, and the written axis
// that is to hold them: wbase + [0, 1] * wdir, as stored, with wdir as the pair tests read it.
// Around every point lies the ball (or, `flat`, for a cylinder, the disc across the axis) of radius
// r. Every point the written result leaves out lies at least `shell` from the origin.
struct Extension {
    D3 base, dir, tp;
    D3 wbase, wdir;
    double r;
    double tl;  // |t|
    double shell;
    bool flat;
};
Extension extension(const Capsule &c, Vec3 t, const Capsule &written, bool forward);
Extension extension(const Cylinder &c, Vec3 t, const Cylinder &written, bool forward);
Extension extension(const wendle::LineSegment &s, Vec3 t, const wendle::LineSegment &written, bool forward);
// The corners of the exact axis's parallelogram.
inline std::array<D3, 4> corners(const Extension &x) {
    return {x.base, x.base + x.dir, x.base + x.tp, x.base + x.dir + x.tp};
}
bool extension_holds(const Extension &x);
// A cylinder's caps, which turn with the written axis.
bool caps_hold(const Extension &x);
// Whether the written extension of the axis p1 + [0, 1] dir along t (the written one from `wstart`
// along `wdir`, of radius r; `flat`: a cylinder) holds the shape or strays, where closed forms in
// double settle it; else unsure. Where it strays, `stray` bounds how far the written axis misses a
// point of the exact one (infinite where unknown).
enum class Verdict { holds, strays, unsure };
struct ExtensionVerdict {
    Verdict verdict;
    double stray = INF_D;
};
ExtensionVerdict extension_verdict(Vec3 p1, Vec3 dir, Vec3 t, bool forward, Vec3 wstart, Vec3 wdir, float r, bool flat);
// How far the moved cylinder's rims reach past a cylinder laid along `wdir` from `wbase`: beyond
// its radius r (`across`), and beyond its ends (`start`, `end`; negative: inside), with the sine of
// the angle between the two axes.
struct RimReach {
    double across = 0.0, start = -INF_D, end = -INF_D, sine = 0.0;
};
RimReach rim_reach(const Extension &x, D3 wbase, D3 wdir);

// Where the origin lies within an extended shape, the room at the points it can lose: they lie on
// its shell, no nearer than r less the origin's distance from the written axis start + [0, 1] wdir
// (at most its distance from the nearest point worked out in single precision, plus that point's
// rounding), and for a cylinder beyond a cap, no nearer than the origin's reach inside the caps
// (none where it lies beyond one). Out of line: most sweeps never need it.
template <class Axial>
[[gnu::noinline]] float shell_room(Vec3 start, Vec3 wdir, float r) {
    const float dd = length_sq(wdir);
    const float points = larger(max_abs(start), max_abs(wdir));
    const float k = -linal::dot(start, wdir) / dd;
    const float s = k > 0.0f ? (k < 1.0f ? k : 1.0f) : 0.0f;
    const Vec3 q = start + wdir * s;
    const float d = std::sqrt(length_sq(q)) + DISTANCE_ROUNDING * (points + points);
    float shell = r - d;
    if constexpr (std::is_same_v<Axial, Cylinder>) {
        const float cap = (s < 0.5f ? s : 1.0f - s) * std::sqrt(dd) - DISTANCE_ROUNDING * (points + points);
        shell = cap < shell ? cap : shell;
    }
    return shell;
}

// The largest component by which a written end strays from the exact one, exact but for a few
// roundings of |t| in double: forward, the moved end (p1 + wdir against p1 + dir + t); backward, the
// start (p1 + t rounded) and the end (start + wdir against p1 + dir). That is also how far the
// written axis lies off the exact diagonal dir +- t, in each component.
[[gnu::always_inline]] inline double written_end_stray(Vec3 p1, Vec3 dir, Vec3 t, bool forward, Vec3 start, Vec3 wdir) {
    const D3 wd = wide(wdir) - wide(dir), td = wide(t);
    if (forward) return max_abs(wd - td);
    const D3 moved = wide(start) - wide(p1);
    return larger(max_abs(moved - td), max_abs(moved + wd));
}

// The single-precision bounds that settle most extensions before anything is measured in double.
// - The part of t across the axis strays by |dir x t| / |dir +- t|; where that is within 3/4 of the
//   |t| term of the allowance (QUICK_ACROSS, its cross product's cancellation besides), it holds
//   everywhere (the written axis's length stands in for the lever).
// - The written ends stray from the exact ones by what their sums round off, measured (see
//   END_STRAY), which is within the rest of the allowance at the points they can lose: those of the
//   end's ball, whose distance from the origin is at least the end's largest component less r (and
//   less the rounding of that end, END_SHRINK), and those on the shell of the written shape.
// - A cylinder's caps turn with the written axis by r |D x dir| / (|D| |dir|) at the rim, which adds
//   to the across stray there: the two together within 3/4 of the |t| term, or the turn within the
//   |X| term at the caps' rims beside the ends' rounding.
// The shape's axis runs from p1 along dir (as the pair tests read it); wdir is the written axis, from
// p1 forward, else from p1 + t. An axis read as a ball, or anything not finite, fails here and is
// measured in double.
template <class Axial>
[[gnu::always_inline]] inline bool extension_holds_quickly(Vec3 p1, Vec3 dir, Vec3 t, bool forward, Vec3 wdir,
                                                           float r) {
    // Both axes read as segments: squared lengths beyond the machine epsilon and finite.
    const float dd = length_sq(wdir), dl = length_sq(dir);
    if (!(dl > EPSILON && dl < POS_INF && dd > EPSILON && dd < POS_INF)) return false;
    const float tt = length_sq(t);
    const float across = length_sq(linal::cross(dir, t));
    if (!(across <= QUICK_ACROSS * tt * dd)) return false;
    const Vec3 p2 = p1 + dir;
    const Vec3 end = forward ? p2 + t : p2;
    const Vec3 start = forward ? p1 : p1 + t;
    const double stray = written_end_stray(p1, dir, t, forward, start, wdir);
    const float near = forward ? max_abs(end) : -larger(-max_abs(end), -max_abs(start));
    const double move = static_cast<double>(END_MOVE * max_abs(t));
    const auto within = [&](float room) { return END_STRAY * stray <= static_cast<double>(room) + move; };
    if (!within(near * END_SHRINK - r) && !within(shell_room<Axial>(start, wdir, r))) return false;
    if constexpr (std::is_same_v<Axial, Cylinder>) {
        // At a rim the turn adds to the across stray: both together within 3/4 of the |t| term.
        const float turn = r * r * length_sq(linal::cross(wdir, dir));
        if (across * dl + turn <= QUICK_TOGETHER * tt * dd * dl) return true;
        // Else the turn, and its cross product's cancellation (ACROSS_CANCEL of r), within the |X| term
        // at each cap's rim beside that end's rounding (a forward move leaves the start where it was):
        // a rim lies no nearer the origin than its written end less r and what a disc that leans out
        // past the cap can lie from the end (no farther before it than it leans, no farther across
        // than the across stray), each length trusted beyond DISTANCE_ROUNDING of it; or the shell.
        const double lean = std::sqrt(static_cast<double>(turn) / (static_cast<double>(dd) * static_cast<double>(dl))) +
                            static_cast<double>(r) * ACROSS_CANCEL;
        const double off = 2.0 * lean + std::sqrt(static_cast<double>(across) / static_cast<double>(dd)) +
                           ACROSS_CANCEL * std::sqrt(static_cast<double>(tt));
        const auto at = [&](Vec3 e) {
            const double l = std::sqrt(static_cast<double>(length_sq(e)));
            return l * (1.0 - static_cast<double>(DISTANCE_ROUNDING)) - static_cast<double>(r) - off;
        };
        const double rounded = END_STRAY * stray, turned = TURN_STRAY * lean;
        const double need_end = turned + rounded, need_start = turned + (forward ? 0.0 : rounded);
        // The rims' own distances settle most; the shell, out of line, only where one of them fails.
        if (need_end <= at(end) + move && need_start <= at(start) + move) return true;
        const double shell = static_cast<double>(shell_room<Axial>(start, wdir, r));
        const auto fits = [&](double need, double room) { return need <= larger(room, shell) + move; };
        return fits(need_end, at(end)) && fits(need_start, at(start));
    }
    return true;
}

// Where the part of t across a capsule's axis surely strays beyond the allowance, the radius of the
// grown capsule that mends it, as the closed form in double would give it: the exact axis's
// parallelogram lies within |dir x t| / |dir +- t| of its diagonal, and the written axis within
// END_LENGTH times the ends' stray of that (at each end, and so all along). Here those are read from
// the floats, each length to within DISTANCE_ROUNDING of its own and the cross product's cancellation
// (ACROSS_SHARE) besides: the stray is sure where its least reading, less the ends', exceeds the
// allowance at the farthest point of the swept capsule, and the mend grows the radius by its
// greatest reading and the ends'. Nothing where it may hold, where that growth is not small beside
// the capsule (GROWN_SHARE), or where an axis is read as a ball: those are measured in double.
[[gnu::always_inline]] inline std::optional<float> grown_radius_quickly(Vec3 p1, Vec3 dir, Vec3 t, bool forward,
                                                                        Vec3 wstart, Vec3 wdir, float r) {
    const float dd = length_sq(wdir), dl = length_sq(dir);
    if (!(dl > EPSILON && dl < POS_INF && dd > EPSILON && dd < POS_INF)) return std::nullopt;
    constexpr double up = 1.0 + static_cast<double>(DISTANCE_ROUNDING),
                     down = 1.0 - static_cast<double>(DISTANCE_ROUNDING);
    const auto length = [](float squared) { return static_cast<double>(std::sqrt(squared)); };
    const double across = length(length_sq(linal::cross(dir, t))), wl = length(dd), tl = length(length_sq(t));
    const double cancel = static_cast<double>(ACROSS_SHARE) * (length(dl) * up) * (tl * up);
    const double g = END_LENGTH * written_end_stray(p1, dir, t, forward, wstart, wdir);
    const double diag_lo = wl * down - g, diag_hi = wl * up + g;
    if (!(diag_lo > 0.0)) return std::nullopt;
    const double delta = (across * up + cancel) / diag_lo * (1.0 + CLOSED_ROUNDING), grow = delta + g;
    const double rd = static_cast<double>(r);
    const D3 w = wide(wdir);
    const double far = END_LENGTH * (max_abs(wide(wstart) + w * 0.5) + 0.5 * END_LENGTH * max_abs(w)) + rd + grow;
    const double least = (across * down - cancel) * (1.0 - CLOSED_ROUNDING);
    if (!(least > (allowance(far, tl * up) * (1.0 + CLOSED_ROUNDING) + g) * diag_hi)) return std::nullopt;
    if (!(grow <= GROWN_SHARE * (rd + wl * down))) return std::nullopt;
    return linal::narrow_up(rd + grow);
}

// The extended box by box_holds_widely's bound (below) in single precision: the part across read from
// the cross product (see ACROSS_SHARE), the room from the floats (its rounding, DISTANCE_ROUNDING of
// the lengths it is read from, taken off), and the allowance's terms less what the test rounds
// (QUICK_ROOM, QUICK_MOVE). A box whose axes are not unit to within AXES_UNIT, or anything not
// finite, fails here and is measured in double.
// It reads the written box's centre and extent as written_extension makes them, from b and t: the
// written box itself is made only where it is returned.
[[gnu::always_inline]] inline bool box_holds_quickly(const Cuboid &b, Vec3 t, int m) {
    const auto &a = b.axes;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(length_sq(a[i]) - 1.0f) <= AXES_UNIT)) return false;
    const Vec3 c = b.center + t * 0.5f;
    const float h = b.half_extents[m] + std::fabs(linal::dot(a[m], t)) * 0.5f;
    const float tl = std::sqrt(length_sq(t)), cl = max_abs(c);
    constexpr float u = static_cast<float>(UNIT_ROUNDOFF), l = static_cast<float>(END_LENGTH);
    const float rounding = u * (l * cl + h + 3.0f * l * tl);
    const float across = std::sqrt(length_sq(linal::cross(a[m], t))) + ACROSS_SHARE * tl;
    const float stray = (0.5f * across + rounding) * (1.0f + AXES_UNIT);
    // Most moves along a box settle by the |t| term alone; the room is read only where they do not.
    if (stray <= QUICK_MOVE * tl) return true;
    // Beyond a face of the box grown by the move, or where the origin lies inside the written box,
    // as deep as it lies in it.
    float room = 0.0f, depth = POS_INF;
    for (int i = 0; i < 3; ++i) {
        const float along = std::fabs(linal::dot(c, a[i]));
        const float reach = b.half_extents[i] + std::fabs(linal::dot(a[i], t)) * 0.5f;
        room = larger(room, along - reach);
        depth = -larger(-depth, -((i == m ? h : b.half_extents[i]) - along));
    }
    room = larger(room, depth);
    const float margin = AXES_UNIT * room + DISTANCE_ROUNDING * (cl + h + max_abs(t));
    return stray <= QUICK_ROOM * positive_or_zero(room - margin) + QUICK_MOVE * tl;
}

// Where that fails, a wider bound, out of line, in double from the floats (the cross product exact
// however nearly t runs along the axis): the box strays by half the part of t across the axis it
// grows along, and by the rounding of its written centre and extent (UNIT_ROUNDOFF of sqrt(3) of the
// centre's largest component, of the extent and of the three products that give it), together
// within the allowance at the least distance from the origin of a point it can lose: beyond a face of
// the box grown by the move, or, where the origin lies inside the written box, beyond its depth
// there. Axes within AXES_UNIT of unit length keep those distances, and the part across, to within
// AXES_UNIT of their own.
[[gnu::noinline]] inline bool box_holds_widely(const Cuboid &b, Vec3 t, int m, const Cuboid &out) {
    const auto &a = b.axes;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(length_sq(a[i]) - 1.0f) <= AXES_UNIT)) return false;
    const D3 td = wide(t), cw = wide(out.center), across = cross_d(a[m], t);
    const double tl = norm(td), unit = static_cast<double>(AXES_UNIT);
    double room = 0.0, depth = INF_D;
    for (int i = 0; i < 3; ++i) {
        const double along = std::fabs(linal::dot(cw, wide(a[i])));
        const double move = std::fabs(linal::dot(wide(a[i]), td)) * 0.5;
        room = fmax_inline(room, along - (static_cast<double>(b.half_extents[i]) + move));
        depth = fmin_inline(depth, static_cast<double>(out.half_extents[i]) - along);
    }
    const double rounding =
        UNIT_ROUNDOFF * (END_LENGTH * max_abs(cw) + static_cast<double>(out.half_extents[m]) + 3.0 * END_LENGTH * tl);
    const double e = (0.5 * norm(across) + rounding) * (1.0 + unit) * (1.0 + CLOSED_ROUNDING);
    return e <= allow(fmax_inline(0.0, fmax_inline(room, depth) * (1.0 - unit)), tl);
}

// Whether the written extension of an axial shape holds it, measured in double where the closed forms
// leave it unsure.
template <class Axial>
bool extension_holds_in_detail(const Axial &c, Vec3 t, const Axial &written, bool forward);

// What a hull's pieces hold around one end's path: where `ends_held`, the axis edges hold the balls
// at both places (as the whole hull, laid through the rounded places); the axis edge at the first
// place ends here at `axis_end` and runs back along -`out` (its length). `flat`: the ends are discs.
struct PathEnd {
    D3 axis_end, out;
    bool ends_held, flat;
};
// Whether the path edge from p to pt (radius r), which the pair tests read as the ball at p, holds
// the path with what the other pieces hold: the ball (or disc) on its way strays from the balls at
// both places by a sliver only, in a band.
bool path_edge_holds(Vec3 p, Vec3 pt, Vec3 t, float r, const PathEnd &end);
// The same where both ends of the axis are read as segments (`ends_held`), by the single-precision
// bound (see PLACE_ROUNDING): the band lies no nearer the origin than r - |p| or |p| - |t| - r, less the
// rounding of those lengths (a length that overflows tells nothing). A path the pair tests read as a
// segment (its squared length beyond the machine epsilon and finite) holds at once.
[[gnu::always_inline]] inline bool path_edge_holds_quickly(Vec3 p, Vec3 pt, Vec3 t, float r) {
    const float gg = length_sq(pt - p);
    const float lp = std::sqrt(length_sq(p)), tl = std::sqrt(length_sq(t));
    const float near = larger(r - lp, (lp - tl) - r) - DISTANCE_ROUNDING * ((lp + r) + tl);
    const float lens = gg * (0.125f / r) + PLACE_ROUNDING * max_abs(pt);
    const float bound = QUICK_ROOM * positive_or_zero(near) + QUICK_MOVE * tl;
    return (gg > EPSILON && gg < POS_INF) || (lens <= bound && bound < POS_INF);
}

// The written box, extended along an axis, holds the box on its way.
bool box_extension_holds(const Cuboid &b, Vec3 t, const Cuboid &out);

// The written line, or its strip, stays where the part of the move across it holds at `far`.
bool line_holds(Vec3 dir, Vec3 t, double far);
// A ray from o along d moved back along t, its written origin `got`: the rays on the way stay
// within the allowance of the written one.
bool ray_moved_back_holds(D3 o, D3 d, D3 td, D3 got);
// The part of t across a direction that the pair tests read is within 3/4 of the |t| term of the
// allowance everywhere (QUICK_ACROSS, its cross product's cancellation besides), in single precision.
[[gnu::always_inline]] inline bool across_quickly(Vec3 dir, Vec3 t) {
    const float dd = length_sq(dir);
    return dd > EPSILON && length_sq(linal::cross(dir, t)) <= QUICK_ACROSS * length_sq(t) * dd;
}
// Where that fails, the part of t across the line (its cross product's cancellation counted) within
// the allowance at the line's distance from the origin (a ray lies no nearer than its line), less
// that part: |o x dir| / |dir| of the line through o, in single precision, trusted beyond
// DISTANCE_ROUNDING of |o|.
[[gnu::always_inline]] inline bool across_at_distance(Vec3 o, Vec3 dir, Vec3 t) {
    const float dd = length_sq(dir);
    if (!(dd > EPSILON && dd < POS_INF)) return false;
    const float inv = 1.0f / std::sqrt(dd), tl = std::sqrt(length_sq(t));
    const float across = std::sqrt(length_sq(linal::cross(dir, t))) * inv + ACROSS_SHARE * tl;
    const float far = std::sqrt(length_sq(linal::cross(o, dir))) * inv - DISTANCE_ROUNDING * (max_abs(o) + tl) - across;
    return across <= QUICK_ROOM * positive_or_zero(far) + QUICK_MOVE * tl;
}

// The distance from the origin to the line kind o + [lo, hi] * dir, in double.
double line_distance(D3 o, D3 dir, double lo, double hi);

// The in-plane polygon: its move off the plane; whether every corner of a hull is convex; whether
// the polygon holds the points.
bool off_plane_holds(const ConvexPolygon &p, Vec3 t);
// Within half the |t| term everywhere by QUICK, else measured.
[[gnu::always_inline]] inline bool stays_in_plane(const ConvexPolygon &p, Vec3 t, float tn) {
    return tn * tn <= QUICK * length_sq(t) || off_plane_holds(p, t);
}
bool every_corner_convex(const std::vector<Point2> &h);
bool holds_points(const ConvexPolygon &p, std::span<const Point2> pts, Vec3 t);

// The written in-plane polygon `out` holds the rounding of its moved points by the single-precision
// bounds: each strays by at most PLANE_POINTS R + PLANE_MOVE |t|, R its bounding radius, and a point
// it loses lies that close to its outline, so no nearer the origin than its plane (less the part of
// t off the plane), than its bounding circle (|c| - R less the stray), or than the frame's origin
// lies from the outline, less the stray and |c|: inside
// every edge, as far as the nearest edge line (the least edge offset); beyond an edge, at least as far
// as beyond its line (less the least offset, which is negative); each worked out in single precision and trusted
// beyond DISTANCE_ROUNDING of its terms. A merge, or a point the chain dropped by a turn within its
// rounding, is measured in double instead.
[[gnu::always_inline]] inline bool plane_holds_quickly(const ConvexPolygon &out, Vec3 t) {
    const float tl = std::sqrt(length_sq(t)), r = out.bounding_radius;
    const float e = PLANE_POINTS * r + PLANE_MOVE * tl;
    const float cl = std::sqrt(length_sq(out.center));
    const float margin = DISTANCE_ROUNDING * (cl + r);
    const auto fits = [&](float room) { return e <= PLANE_ROOM * (room - margin) + PLANE_HALF_MOVE * tl; };
    // The plane's distance along u x v, where the frame's axes are unit (see AXES_UNIT: u x v is then
    // no longer than they are, and as long as that where they are square); the rounding of the two
    // dot products, and of that cross product, within DISTANCE_ROUNDING of |c| and |t|.
    const Vec3 m = linal::cross(out.u_axis, out.v_axis);
    const bool unit =
        std::fabs(length_sq(out.u_axis) - 1.0f) <= AXES_UNIT && std::fabs(length_sq(out.v_axis) - 1.0f) <= AXES_UNIT;
    const float off = std::fabs(linal::dot(t, m)) + DISTANCE_ROUNDING * tl;
    const float plane = unit ? (std::fabs(linal::dot(out.center, m)) - off) * (1.0f - AXES_UNIT) : -POS_INF;
    if (fits(larger(plane, cl - (r + e)))) return true;
    float inner = POS_INF;
    for (const float o : out.edge_offsets_2d) inner = o < inner ? o : inner;
    return !out.edge_offsets_2d.empty() && fits((std::fabs(inner) - e) - cl);
}

// Whether the written in-plane polygon `out` holds the polygon moved along t, measured in double.
bool plane_points_held(const ConvexPolygon &p, Vec3 t, const ConvexPolygon &out);

// The sphere rule's capsule holds by the single-precision bounds: its axis is read, and what it
// leaves out of t (the rounding of c + t) is within half the |t| term of the allowance, or within
// its other term where the points it can lose are (the front of the moved ball, at least |c + t| - r
// from the origin; the shell of the capsule, at least r - |c|), less a share for the rounding of
// that distance. On t's components, component by component (see stretch.cpp).
[[gnu::always_inline]] inline bool sphere_holds_quickly(const Sphere &s, float tx, float ty, float tz, Vec3 dir) {
    if (!(length_sq(dir) > EPSILON)) return false;
    const float gx = tx - dir.x, gy = ty - dir.y, gz = tz - dir.z;
    const float g2 = (gx * gx + gy * gy) + gz * gz;
    if (g2 <= QUICK * ((tx * tx + ty * ty) + tz * tz)) return true;
    const float cx = s.center.x, cy = s.center.y, cz = s.center.z;
    const float fx = cx + tx, fy = cy + ty, fz = cz + tz;
    const float lf = std::sqrt((fx * fx + fy * fy) + fz * fz);
    const float room = lf - s.radius;
    if (room > DISTANCE_ROUNDING * (lf + s.radius) && g2 <= ROOM_QUICK * (room * room)) return true;
    const float lc = std::sqrt((cx * cx + cy * cy) + cz * cz);
    const float shell = s.radius - lc;
    return shell > DISTANCE_ROUNDING * (lc + s.radius) && g2 <= ROOM_QUICK * (shell * shell);
}

// A step the capsule's axis cannot read (squared length at most the machine epsilon), longer than
// the allowance anywhere on the way: the written capsule, the ball at c, leaves the moved ball out.
// Its mend is the ball around both places, its centre and radius in single precision, grown by
// their rounding. On t's components, as the rule's other bounds.
[[gnu::always_inline]] inline bool sphere_step_beyond(const Sphere &s, float tx, float ty, float tz, Vec3 dir,
                                                      Sphere &ball) {
    if (length_sq(dir) > EPSILON) return false;
    const float cx = s.center.x, cy = s.center.y, cz = s.center.z;
    const float tl = std::sqrt((tx * tx + ty * ty) + tz * tz), cl = std::sqrt((cx * cx + cy * cy) + cz * cz);
    const float far = (cl + s.radius) + tl;
    if (!(tl > STEP_BEYOND * far && far < POS_INF)) return false;
    const Vec3 centre{cx + tx * 0.5f, cy + ty * 0.5f, cz + tz * 0.5f};
    ball = {centre, (s.radius + 0.5f * tl) * (1.0f + DISTANCE_ROUNDING) + DISTANCE_ROUNDING * max_abs(centre)};
    return true;
}

// Whether the sphere rule sweeps along t at all: 1 / |t| is a finite positive number, and t scaled
// by it has the length of a direction.
[[gnu::always_inline]] inline bool sphere_rule_moves(float tx, float ty, float tz) {
    const float k = 1.0f / std::sqrt((tx * tx + ty * ty) + tz * tz);
    const float ux = tx * k, uy = ty * k, uz = tz * k;
    return std::isfinite(k) && k > 0.0f && !((ux * ux + uy * uy) + uz * uz < EPSILON);
}

// ---- the mends (mend.cpp) ------------------------------------------------------------------------

// Where the written extension strays, what holds the shape instead, if anything but the hull.
// (A capsule's `stray`, where finite, bounds how far its written axis misses a point of the exact one.)
std::optional<Capsule> mended(const Capsule &c, Vec3 t, const Capsule &written, bool forward, double stray);
std::optional<Cylinder> mended(const Cylinder &c, Vec3 t, const Cylinder &written, bool forward);
// A path edge that strays: the ball that holds what it loses.
Capsule mended_path_edge(Vec3 p, Vec3 pt, Vec3 t, float r, bool ends_held);
// The box's extension along the axis t runs most nearly along where that holds, else the box around
// its path, centred as written and grown by that centre's rounding.
std::variant<Cuboid, ConvexPolytope> mended(const Cuboid &b, Vec3 t, int m);
// The segment: a thin parallelogram around its path where it moves exactly along itself, else the
// parallelogram.
ConvexPolygon mended(const wendle::LineSegment &s, Vec3 t, bool forward);
// A line kind read as a point, moved exactly along its direction: a thin rectangle around the path.
ConvexPolygon thin_strip(D3 a, D3 b, double tl);
// The in-plane hull of the polygon's points and their moved places, each grown by PLANE_GROWTH of their
// size along both plane axes: it holds what the rounding of the written one loses.
ConvexPolygon grown_in_plane(const ConvexPolygon &p, Vec3 t);
// The near-duplicates merged only where the polygon's bound still holds them or that loses less than
// the allowance at their place (`merged`, the written merge, where every merge holds).
std::vector<Point2> held_merge(const ConvexPolygon &polygon, const std::vector<Point2> &pts,
                               const std::vector<Point2> &merged, Vec3 t);
// The sphere: unmoved, the sphere where its move holds, else the ball around both places; moved, the
// written capsule where it holds, else the ball around both places or the capsule grown by its stray.
std::variant<Sphere, Capsule> sphere_unmoved(const Sphere &s, Vec3 t);
std::variant<Sphere, Capsule> sphere_measured(const Sphere &s, Vec3 t, const Capsule &c);

}  // namespace brisel::sweep

// Capsules, cylinders and segments at the extremes a planner reaches: flat discs and needles (radius
// over length from 1e-5 to 1e5), near, through and far from the origin, moved in every class and
// nearly along their axis. Every result holds the shape by the dense oracle; a written piece that
// strays is mended as one piece of its kind where that is small beside it, and no mend reaches
// further past the exact swept volume than the written piece did, plus the stray it mends; a robot
// link's sweep reaches nowhere near a quarter of its radius past its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "brisel_sweep_oracle.hpp"

using namespace sweep_probe;
using brisel::Capsule;
using brisel::Cylinder;
using wendle::LineSegment;

namespace {

// ---- the shapes and moves ---------------------------------------------------------------------------

enum class Place { near, through, far };
inline constexpr Place PLACES[] = {Place::near, Place::through, Place::far};
const char *name(Place p) { return p == Place::near ? "near" : p == Place::through ? "through" : "far"; }

struct Draw {
    Swept shape;
    Vec3 t;
    Place place;
    double radius, length;
};

// A capsule (kind 1), cylinder (2) or segment (8) of length 1e-4 to 5 and radius 1e-5 to 1e5 times
// that: near the origin, through it (the origin on its axis, or within a millionth of its radius of
// it) or up to 1e3 away; moved in a class of the random sweeps, or 1e-9 to 1e-2 rad off its axis.
Draw draw(Maker &mk, int kind, Place place) {
    const double length = mk.log_uniform(-4, 0.7);
    const double ratio = mk.log_uniform(-5, 5);
    const double radius = kind == 8 ? 0.0 : length * ratio;
    const D3 d = mk.along_some_direction(length);
    D3 at{};
    switch (place) {
    case Place::near: at = mk.g.rng.point(2.0); break;
    case Place::through: {
        const double k = mk.g.rng.uniform(0, 1);
        const D3 off = mk.along_some_direction(mk.log_uniform(-6, -1) * std::max(radius, length));
        at = d * -k + off;
        break;
    }
    case Place::far: at = mk.along_some_direction(mk.log_uniform(1, 3)); break;
    }
    mk.directions = {d};
    Vec3 t{};
    if (mk.g.rng.chance(0.5)) {
        t = mk.move(Move(mk.g.rng.integer(0, MOVES - 1)), false, {});
    } else {
        const double angle = mk.log_uniform(-9, -2), size = mk.log_uniform(-7, 1);
        const D3 u = oracle::unit(d), across = oracle::unit(oracle::cross(u, mk.g.rng.direction()));
        const double sign = mk.g.rng.chance(0.5) ? 1.0 : -1.0;
        t = gen::narrow((u * std::cos(angle) + across * std::sin(angle)) * (size * sign));
    }
    const Vec3 p1 = gen::narrow(at), dir = gen::narrow(d);
    Swept shape;
    if (kind == 1) shape = Capsule::from_dir(p1, dir, float(radius));
    else if (kind == 2) shape = Cylinder::from_dir(p1, dir, float(radius));
    else shape = LineSegment{p1, p1 + dir};
    return {shape, t, place, radius, length};
}

std::string repr(const Draw &x) {
    std::ostringstream o;
    o.precision(9);
    const auto v = [&](Vec3 a) { o << "(" << a.x << ", " << a.y << ", " << a.z << ")"; };
    std::visit(
        [&](const auto &s) {
            if constexpr (requires { s.rdv; }) v(s.p1), o << " + ", v(s.dir), o << " r " << s.radius;
            else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, LineSegment>)
                v(s.start), o << " - ", v(s.end);
        },
        x.shape);
    o << " moved ";
    v(x.t);
    return o.str();
}

// The size of the shape's own coordinates: its farthest point from the origin, as far as its record
// says. The pair tests read the shape's points relative to it, so it is held no finer than 2^-20 of
// that (besides |t|): where its points lie much nearer the origin (an axis through it), the rounding
// of the written ends counts at that scale.
double own_scale(const Draw &x) {
    return std::visit(
        [&](const auto &s) {
            if constexpr (requires { s.rdv; }) return oracle::norm(widen(s.p1)) + oracle::norm(widen(s.dir)) + s.radius;
            else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, LineSegment>)
                return oracle::norm(widen(s.start)) + oracle::norm(widen(s.end));
            else return 0.0;
        },
        x.shape);
}

// ---- the exact swept volume ---------------------------------------------------------------------------

// How far x lies outside the shape swept along t, as the pair tests read the shape, in double: the
// distance from x - s t to the shape is convex in s, so its least value over [0, 1] is found by
// golden section.
double outside_swept(const Swept &shape, D3 t, D3 x) {
    const dense::Axial k = std::visit(
        [](const auto &s) -> dense::Axial {
            if constexpr (requires { dense::axial_of(s); }) return dense::axial_of(s);
            else return {};
        },
        shape);
    const auto at = [&](double s) { return dense::distance(k, x - t * s); };
    double lo = 0, hi = 1;
    for (int i = 0; i < 80; ++i) {
        const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
        if (at(m1) < at(m2)) hi = m2;
        else lo = m1;
    }
    return std::min({at(0), at(1), at((lo + hi) / 2)});
}

// How far the pieces reach past the swept volume: the largest distance from it of their surfaces'
// points (a polytope's vertices, the round pieces' dense surfaces).
double reach(const Swept &shape, Vec3 t, const std::vector<Piece> &ps) {
    std::vector<D3> pts;
    for (const Piece &p : ps)
        std::visit(
            [&](const auto &s) {
                using S = std::remove_cvref_t<decltype(s)>;
                if constexpr (std::is_same_v<S, brisel::ConvexPolytope>) {
                    for (const Vec3 &v : s.vertices) pts.push_back(widen(v));
                } else if constexpr (requires { dense::axial_of(s); }) {
                    dense::surface(dense::axial_of(s), pts);
                }
            },
            p);
    double out = 0;
    for (const D3 &x : pts) out = std::max(out, outside_swept(shape, widen(t), x));
    return out;
}

// The largest distance by which the pieces miss a point of the swept shape (the dense oracle's
// points, weighed alike).
double stray_distance(const Swept &shape, Vec3 t, const std::vector<Piece> &ps) {
    return measure(shape, t, ps, 9, 1e30).distance;
}

const char *kind_of(const Piece &p) { return kind_name(int(p.index())); }

// ---- the tests ------------------------------------------------------------------------------------------

TEST(StretchExtremes, EveryResultHoldsTheShape) {
    Maker mk(4201);
    int worst_at = -1;
    double worst = 0;
    std::string example;
    int made = 0;
    for (const int kind : {1, 2, 8})
        for (const Place place : PLACES)
            for (int i = 0; i < 100; ++i, ++made) {
                const Draw x = draw(mk, kind, place);
                const std::vector<Piece> ps = pieces(x.shape, x.t);
                const double floor = brisel::sweep::ROUNDING * (own_scale(x) + oracle::norm(widen(x.t)));
                const Stray m = measure(x.shape, x.t, ps, 9, floor);
                if (!(m.share <= 1.0) && (worst_at < 0 || !(m.share <= worst))) {
                    worst_at = made, worst = m.share;
                    example = std::string(kind_name(kind)) + ", " + name(place) + ": " + repr(x) + "; " + describe(m);
                }
            }
    EXPECT_LT(worst_at, 0) << "a result strays by " << worst << " of the allowance: " << example;
}

// Moves in the written parallel window, where the written result is one piece. Where it is
// mended, the mend is one piece of the same kind when it grew by a thousandth of the piece or less
// (or could not be a hull: moved exactly along), and it reaches past the swept volume by no more than
// the written piece did, plus the stray it mends and the rounding of its coordinates. (A cylinder
// grows across its axis and along it each by at most the stray, so where both meet, at a rim, by up
// to sqrt(2) of it.) Shapes the pair tests read as balls are left out: their mends are the balls'.
TEST(StretchExtremes, MendsKeepTheirPieceAndReachNoFurtherThanTheStray) {
    Maker mk(4202);
    int mended = 0, kept_kind = 0, one_piece = 0;
    for (const int kind : {1, 2})
        for (const Place place : PLACES)
            for (int found = 0, tries = 0; found < 40 && tries < 4000; ++tries) {
                const Draw x = draw(mk, kind, place);
                const bool ball = std::visit(
                    [](const auto &s) {
                        if constexpr (requires { s.rdv; }) return ball_like(s.dir);
                        else return false;
                    },
                    x.shape);
                if (ball) continue;
                const std::optional<Written> w = written(x.shape, x.t);
                if (!w || std::holds_alternative<brisel::AxialHull>(*w)) continue;
                const std::vector<Piece> ps = pieces(x.shape, x.t), wp = as_pieces(*w);
                if (returned_as_written(ps, w)) continue;
                ++found, ++mended;
                const double stray = stray_distance(x.shape, x.t, wp);
                const double size = x.radius + x.length;
                one_piece += ps.size() == 1;
                if (ps.size() == 1) {
                    kept_kind += ps[0].index() == wp[0].index();
                    EXPECT_EQ(ps[0].index(), wp[0].index()) << repr(x) << ": " << kind_of(ps[0]);
                } else {
                    EXPECT_GT(stray, 0x1p-10 * size) << repr(x) << ": a hull for a stray small beside the piece";
                }
                const double tl = oracle::norm(widen(x.t));
                const double rounding = 8 * brisel::sweep::allowance(own_scale(x), tl);
                const double grows = kind == 2 ? std::sqrt(2.0) : 1.0;
                EXPECT_LE(reach(x.shape, x.t, ps), reach(x.shape, x.t, wp) + grows * stray + rounding)
                    << kind_name(kind) << ", " << name(place) << ": " << repr(x) << "; it strayed by " << stray;
            }
    std::printf("%d mended: %d one piece, %d of the written kind\n", mended, one_piece, kept_kind);
    EXPECT_GT(mended, 100);
}

// Robot cylinders moved nearly along their own axis, inside the written parallel window: whatever
// the sweep returns, no point a quarter radius beyond the swept volume's ends along the axis touches
// it.
TEST(StretchExtremes, RobotLinksReachNoFurtherThanTheirPath) {
    Maker mk(4203);
    int sweeps = 0;
    for (int tries = 0; sweeps < 600 && tries < 20000; ++tries) {
        const bool cylinder = mk.g.rng.chance(0.5);
        const Vec3 at = gen::narrow(mk.g.rng.point(2.0 / std::sqrt(3.0)));
        const float r = float(mk.g.rng.uniform(0.02, 0.2));
        const D3 d = mk.along_some_direction(mk.g.rng.uniform(0.1, 1));
        const D3 u = oracle::unit(d), across = oracle::unit(oracle::cross(u, mk.g.rng.direction()));
        const double angle = mk.log_uniform(-9, -3), size = mk.log_uniform(-4, -1);
        const double sign = mk.g.rng.chance(0.5) ? 1.0 : -1.0;
        const Vec3 t = gen::narrow((u * std::cos(angle) + across * std::sin(angle)) * (size * sign));
        const Vec3 dir = gen::narrow(d);
        const Swept shape = cylinder ? Swept{Cylinder::from_dir(at, dir, r)} : Swept{Capsule::from_dir(at, dir, r)};
        if (!(linal::dot(linal::cross(dir, t), linal::cross(dir, t)) < 1e-10f)) continue;
        ++sweeps;
        const std::vector<Piece> ps = pieces(shape, t);
        // The swept volume's ends along the axis, and a quarter radius beyond (a capsule's ball
        // reaches r past its end point, a cylinder's disc not at all).
        const D3 a = widen(at), e = widen(at) + widen(dir), td = widen(t), un = oracle::unit(widen(dir));
        double lo = oracle::INF, hi = -oracle::INF;
        for (const D3 &p : {a, e, a + td, e + td})
            lo = std::min(lo, oracle::dot(p, un)), hi = std::max(hi, oracle::dot(p, un));
        const double beyond = (cylinder ? 0.25 : 1.25) * r;
        const D3 mid = (a + e + td) * 0.5;
        const double m = oracle::dot(mid, un);
        for (const D3 &q : {mid + un * (hi - m + beyond), mid + un * (lo - m - beyond)})
            EXPECT_FALSE(held(ps, q, 0, false))
                << (cylinder ? "cylinder " : "capsule ") << oracle::norm(widen(dir)) << " long, radius " << r
                << " moved " << t.x << ", " << t.y << ", " << t.z;
    }
    EXPECT_GT(sweeps, 500);
}

}  // namespace

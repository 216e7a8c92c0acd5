// Random sweeps of every shape kind, well-formed and near-degenerate, along every class of
// translation, and the check that the swept pieces hold the shape's own points (as the pair tests
// see the shape) at the start, at the end and between: a sphere of the rounding allowance at each
// such point collides with some piece. Shared by the randomized sweep test and the cases it grew from.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include <brisel/collide/pair.hpp>
#include <brisel/stretch.hpp>
#include <brisel/sweep_limits.hpp>

#include "brisel_collide_gen.hpp"

namespace sweep_probe {

using brisel::Vec3;
using oracle::D3;
using oracle::widen;

// Every kind that sweeps, the sphere by its rule included.
using Swept = std::variant<brisel::Sphere, brisel::Capsule, brisel::Cylinder, brisel::Cuboid, brisel::ConvexPolygon,
                           brisel::ConvexPolytope, wendle::Line, wendle::Ray, wendle::LineSegment>;

// A point of the shape and how far beyond the allowance it may be missed (a cylinder's rim, where
// the pair tests themselves answer up to 5e-4 * radius outside).
struct Probe {
    D3 p;
    double slack = 0;
};

// The shapes' own forms, as the pair tests read their records.
inline bool ball_like(Vec3 dir) { return brisel::axis_rdv(dir) == 0.0f; }

inline void add_ball(std::vector<Probe> &out, D3 c, double r) {
    out.push_back({c});
    if (r <= 0) return;
    const double k = 1 / std::sqrt(3.0);
    for (int i = 0; i < 3; ++i) {
        D3 e{0, 0, 0};
        (i == 0 ? e.x : i == 1 ? e.y : e.z) = r;
        out.push_back({c + e});
        out.push_back({c - e});
    }
    for (int s = 0; s < 8; ++s)
        out.push_back({c + D3{s & 1 ? r * k : -r * k, s & 2 ? r * k : -r * k, s & 4 ? r * k : -r * k}});
}

inline std::vector<Probe> probes(const brisel::Sphere &s) {
    std::vector<Probe> out;
    add_ball(out, widen(s.center), s.radius);
    return out;
}

template <class Axial>
std::vector<Probe> axial_probes(const Axial &c, bool flat) {
    std::vector<Probe> out;
    const D3 a = widen(c.p1), d = widen(c.dir);
    const double r = c.radius;
    if (ball_like(c.dir)) {
        add_ball(out, a, r);
        return out;
    }
    D3 u, v;
    oracle::frame(oracle::unit(d), u, v);
    const D3 ends[2] = {a, a + d};
    for (int e = 0; e < 2; ++e) {
        out.push_back({ends[e]});
        for (int k = 0; k < 8; ++k) {
            const double phi = k * std::numbers::pi / 4;
            const D3 radial = (u * std::cos(phi) + v * std::sin(phi)) * r;
            out.push_back({ends[e] + radial, flat ? 5e-4 * r : 0.0});
            if (!flat) out.push_back({ends[e] + (radial * 0.6 + oracle::unit(d) * ((e ? 0.8 : -0.8) * r))});
        }
    }
    for (int k = 0; k < 4; ++k) {
        const double phi = k * std::numbers::pi / 2 + 0.3;
        out.push_back({a + d * 0.5 + (u * std::cos(phi) + v * std::sin(phi)) * r});
    }
    return out;
}
inline std::vector<Probe> probes(const brisel::Capsule &c) { return axial_probes(c, false); }
inline std::vector<Probe> probes(const brisel::Cylinder &c) { return axial_probes(c, true); }

inline std::vector<Probe> probes(const brisel::Cuboid &b) {
    std::vector<Probe> out;
    const oracle::Shape s = oracle::of(b);
    out.push_back({s.c});
    for (int k = 0; k < 8; ++k) {
        D3 x = s.c;
        for (int i = 0; i < 3; ++i) x = x + s.axes[i] * ((k >> i & 1 ? 1.0 : -1.0) * s.h[i]);
        out.push_back({x});
    }
    return out;
}

// The polygon as its frame describes it (the pair tests measure in that frame): its vertices, the
// midpoints of its edges and its vertex mean, in double.
inline std::vector<Probe> probes(const brisel::ConvexPolygon &p) {
    std::vector<Probe> out;
    const D3 c = widen(p.center), u = widen(p.u_axis), v = widen(p.v_axis);
    const auto at = [&](double x, double y) { return c + u * x + v * y; };
    const std::size_t n = p.vertices_2d.size();
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const brisel::Point2 a = p.vertices_2d[i], b = p.vertices_2d[(i + 1) % n];
        out.push_back({at(a[0], a[1])});
        out.push_back({at((double(a[0]) + b[0]) / 2, (double(a[1]) + b[1]) / 2)});
        mx += a[0];
        my += a[1];
    }
    if (n > 0) out.push_back({at(mx / double(n), my / double(n))});
    return out;
}

inline std::vector<Probe> probes(const brisel::ConvexPolytope &p) {
    std::vector<Probe> out;
    D3 mean{0, 0, 0};
    for (const Vec3 &v : p.vertices) {
        out.push_back({widen(v)});
        mean = mean + widen(v);
    }
    if (!p.vertices.empty()) out.push_back({mean / double(p.vertices.size())});
    return out;
}

// Points of a line kind: along it up to 1000 away from its origin (a direction of squared length
// at most the machine epsilon makes it its origin, a point, to the pair tests).
inline std::vector<Probe> line_probes(Vec3 o, Vec3 dir, double lo, double hi, bool far) {
    std::vector<Probe> out{{widen(o)}};
    if (ball_like(dir)) return out;
    const D3 u = oracle::unit(widen(dir));
    for (double s : {-1000.0, -3.0, -0.5, 0.5, 3.0, 1000.0})
        if (s >= lo && s <= hi && (far || std::fabs(s) < 1000)) out.push_back({widen(o) + u * s});
    return out;
}
inline std::vector<Probe> probes(const wendle::Line &l, bool far = true) {
    return line_probes(l.origin, l.dir, -oracle::INF, oracle::INF, far);
}
inline std::vector<Probe> probes(const wendle::Ray &r, bool far = true) {
    return line_probes(r.origin, r.dir, 0, oracle::INF, far);
}
inline std::vector<Probe> probes(const wendle::LineSegment &s) {
    const D3 a = widen(s.start), d = widen(s.end) - a;
    if (ball_like(s.end - s.start)) return {{a}};
    return {{a}, {a + d * 0.5}, {a + d}};
}

// The pieces of a sweep, each a shape the pair tests know.
using Piece = std::variant<brisel::Sphere, brisel::Capsule, brisel::Cylinder, brisel::Cuboid, brisel::ConvexPolygon,
                           brisel::ConvexPolytope, wendle::Line, wendle::Ray, wendle::LineSegment>;

inline void add_pieces(std::vector<Piece> &out, const brisel::AxialHull &h) {
    out.emplace_back(h.slab);
    for (const brisel::Capsule &c : h.edges) out.emplace_back(c);
}
template <class T>
void add_pieces(std::vector<Piece> &out, const T &x) {
    out.emplace_back(x);
}
template <class... T>
void add_pieces(std::vector<Piece> &out, const std::variant<T...> &v) {
    std::visit([&](const auto &x) { add_pieces(out, x); }, v);
}

inline std::vector<Piece> pieces(const Swept &shape, Vec3 t) {
    std::vector<Piece> out;
    std::visit([&](const auto &s) { add_pieces(out, brisel::stretch(s, t)); }, shape);
    return out;
}

// The size of the coordinates a pair test computes with when it measures a point against the piece:
// it measures from the piece's own reference points, so its single-precision arithmetic rounds at
// their scale, whatever the point's.
inline double coordinate_size(const brisel::Sphere &s) { return oracle::norm(widen(s.center)); }
template <class Axial>
    requires requires(Axial a) { a.p1; }
double coordinate_size(const Axial &c) {
    return oracle::norm(widen(c.p1)) + oracle::norm(widen(c.dir));
}
inline double coordinate_size(const brisel::Cuboid &b) {
    return oracle::norm(widen(b.center)) + double(b.half_extents[0]) + b.half_extents[1] + b.half_extents[2];
}
inline double coordinate_size(const brisel::ConvexPolygon &p) { return oracle::norm(widen(p.center)); }
// A polytope's planes are laid through its vertices, which round at their own coordinates.
inline double coordinate_size(const brisel::ConvexPolytope &p) {
    double d = 0;
    for (const brisel::HalfSpace &h : p.planes) d = std::max(d, std::fabs(double(h.offset)));
    for (const Vec3 &v : p.vertices) d = std::max(d, oracle::norm(widen(v)));
    return d;
}
template <class L>
    requires requires(L l) { l.origin; }
double coordinate_size(const L &l) {
    return oracle::norm(widen(l.origin));
}
inline double coordinate_size(const wendle::LineSegment &s) {
    return oracle::norm(widen(s.start)) + oracle::norm(widen(s.end) - widen(s.start));
}

// What a pair test's arithmetic rounds away of a point's distance: one ulp of the coordinates it
// measures from.
inline constexpr double PAIR_READ = 0x1p-23;

// Whether a piece holds the ball of the given radius around x, beyond which (`read`) the pair
// test's own rounding at the piece's coordinates is granted as well.
inline bool held(const std::vector<Piece> &ps, D3 x, double radius, bool read = true) {
    return std::any_of(ps.begin(), ps.end(), [&](const Piece &p) {
        return std::visit(
            [&](const auto &s) {
                const double own = read ? PAIR_READ * coordinate_size(s) : 0.0;
                return brisel::collides(brisel::Sphere{gen::narrow(x), float(radius + own)}, s);
            },
            p);
    });
}

// The rounding a sweep may lose at a point x of the shape moved by t: the sweeps' own yardstick.
inline double allowance(D3 x, Vec3 t) { return brisel::sweep::allowance(oracle::norm(x), oracle::norm(widen(t))); }

inline const double SWEEP_POSITIONS[] = {0.0, 1.0, 0.5, 0.125, 0.875};

struct Miss {
    D3 x;
    double s = 0;
    double by = 0;  // the smallest ball radius found to reach a piece, over the allowance
};

// The shape's probes, as the pair tests read it. `far` leaves out the line kinds' points 1000 along
// them.
inline std::vector<Probe> probes_of(const Swept &shape, bool far = true) {
    return std::visit(
        [&](const auto &s) {
            using S = std::remove_cvref_t<decltype(s)>;
            if constexpr (std::is_same_v<S, wendle::Line> || std::is_same_v<S, wendle::Ray>) return probes(s, far);
            else return probes(s);
        },
        shape);
}

// The worst miss of the given points of the shape in the pieces, or none.
inline std::optional<Miss> worst_miss(const Swept &shape, Vec3 t, const std::vector<Piece> &ps,
                                      std::vector<Probe> pts) {
    // A point the unmoved shape itself does not hold, as the pair tests read it (their own rounding at
    // the shape's coordinates, or the rounding of the record), is no point of it for a sweep to lose.
    const std::vector<Piece> itself{std::visit([](const auto &s) { return Piece{s}; }, shape)};
    std::erase_if(pts, [&](const Probe &pr) { return !held(itself, pr.p, allowance(pr.p, t) + pr.slack); });
    std::optional<Miss> worst;
    const D3 td = widen(t);
    for (double s : SWEEP_POSITIONS)
        for (const Probe &pr : pts) {
            const D3 x = pr.p + td * s;
            const double allow = allowance(x, t) + pr.slack;
            if (held(ps, x, allow)) continue;
            // How far off: grow the ball until it reaches (from the least positive radius, where the
            // allowance is 0: a point at the origin that does not move).
            double lo = allow, hi = std::max(2 * allow, 0x1p-149);
            while (!held(ps, x, hi) && hi < 1e30) hi *= 2;
            for (int k = 0; k < 30; ++k) {
                const double mid = (lo + hi) / 2;
                (held(ps, x, mid) ? hi : lo) = mid;
            }
            const double by = allow > 0 ? hi / allow : INFINITY;
            if (!worst || by > worst->by) worst = Miss{x, s, by};
        }
    return worst;
}
inline std::optional<Miss> worst_miss(const Swept &shape, Vec3 t, const std::vector<Piece> &ps, bool far = true) {
    return worst_miss(shape, t, ps, probes_of(shape, far));
}

// The pair tests answer up to 5e-4 * radius outside a cylinder's rim: a point of a cap's edge is
// granted that much, as the probes above grant it.
inline void grant_rims(const brisel::Cylinder &c, std::vector<Probe> &pts) {
    const D3 a = widen(c.p1), d = widen(c.dir);
    const double len = oracle::norm(d), r = c.radius;
    if (!(len > 0)) return;
    for (Probe &pr : pts) {
        const double along = oracle::dot(pr.p - a, d) / len;
        const double across = oracle::norm(pr.p - a - d * (along / len));
        const bool on_cap = std::fabs(along) <= 1e-6 * len || std::fabs(along - len) <= 1e-6 * len;
        if (on_cap && across >= r * (1 - 1e-3)) pr.slack = 5e-4 * r;
    }
}

// Every `step`th point of the shape's dense surface, as the oracle lays it out in double.
inline std::vector<Probe> dense_probes(const oracle::Shape &shape, std::size_t step) {
    std::vector<Probe> out;
    const std::vector<D3> pts = oracle::surface(shape).pts;
    for (std::size_t i = 0; i < pts.size(); i += step) out.push_back({pts[i]});
    out.push_back({oracle::ref_point(shape)});
    return out;
}

// ---- random shapes ----------------------------------------------------------------------------------

// The shape classes: well-formed, or made near-degenerate in one of the ways below.
enum class ShapeForm { general, short_edges, near_duplicates, origin_on_edge, short_axis, zero_axis, ball_axis, far };

inline const char *name(ShapeForm f) {
    switch (f) {
    case ShapeForm::general: return "general";
    case ShapeForm::short_edges: return "short edges";
    case ShapeForm::near_duplicates: return "near-duplicate vertices";
    case ShapeForm::origin_on_edge: return "frame origin near an edge";
    case ShapeForm::short_axis: return "short direction";
    case ShapeForm::zero_axis: return "zero-length";
    case ShapeForm::ball_axis: return "ball-like";
    case ShapeForm::far: return "far from the origin";
    }
    return "";
}

enum class Move { general, tiny, axis, along_shape, nearly_parallel, nearly_perpendicular, nearly_in_plane, zero };
inline constexpr int MOVES = 8;

inline const char *name(Move m) {
    switch (m) {
    case Move::general: return "general";
    case Move::tiny: return "tiny";
    case Move::axis: return "along an axis";
    case Move::along_shape: return "along a shape direction";
    case Move::nearly_parallel: return "nearly parallel";
    case Move::nearly_perpendicular: return "nearly perpendicular";
    case Move::nearly_in_plane: return "nearly in the plane";
    case Move::zero: return "zero";
    }
    return "";
}

struct Maker {
    gen::Gen g;
    explicit Maker(std::uint64_t seed) : g(seed) {}

    double log_uniform(double lo_exp, double hi_exp) { return std::pow(10.0, g.rng.uniform(lo_exp, hi_exp)); }
    // A random direction of the given length, drawn after the length. Every draw here is a statement
    // of its own (or an argument whose draws come before the call), never two operands of one
    // expression, whose order a compiler may choose: gcc and clang must sweep the same shapes.
    D3 along_some_direction(double length) { return g.rng.direction() * length; }
    // A place: near the origin, or up to 1e4 away.
    D3 place(ShapeForm f) {
        const double extent = f == ShapeForm::far ? log_uniform(2, 4) : 2.0;
        return g.rng.point(extent);
    }
    D3 axis(ShapeForm f) {
        switch (f) {
        case ShapeForm::zero_axis: return {0, 0, 0};
        case ShapeForm::ball_axis: return along_some_direction(log_uniform(-6, -3.6));
        case ShapeForm::short_axis: return along_some_direction(log_uniform(-3.4, -2));
        default: break;
        }
        if (g.rng.chance(0.2)) return D3{0, 0, 0} + D3{0, 0, g.rng.uniform(0.05, 2)};
        return along_some_direction(g.rng.uniform(0.05, 2));
    }
    double radius(ShapeForm f) {
        if (g.rng.chance(0.1)) return 0;
        if (f == ShapeForm::far && g.rng.chance(0.5)) return g.rng.uniform(1, 60);
        return log_uniform(-3, 0.3);
    }

    // Directions of the shape that a translation may run along.
    std::vector<D3> directions;

    Swept sphere(ShapeForm f) {
        directions = {};
        return brisel::Sphere{gen::narrow(place(f)), float(radius(f))};
    }
    template <class Axial>
    Axial axial(ShapeForm f) {
        const D3 d = axis(f);
        directions = {d};
        const float r = float(radius(f));
        return Axial::from_dir(gen::narrow(place(f)), gen::narrow(d), r);
    }
    Swept cuboid(ShapeForm f) {
        const auto r = g.rng.rotation();
        const bool aligned = g.rng.chance(0.3);
        std::array<Vec3, 3> axes{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        if (!aligned) axes = {gen::narrow(r[0]), gen::narrow(r[1]), gen::narrow(r[2])};
        directions = {widen(axes[0]), widen(axes[1]), widen(axes[2])};
        const float small = f == ShapeForm::short_axis ? 1e-4f : 1.0f;
        const std::array<float, 3> half{float(g.rng.uniform(0.01, 2)) * small, float(g.rng.uniform(0.01, 2)),
                                        float(g.rng.uniform(0.01, 2))};
        return brisel::Cuboid::from_axes(gen::narrow(place(f)), axes, half);
    }
    Swept polygon(ShapeForm f) {
        std::vector<brisel::Point2> v;
        const double radius = log_uniform(-2, 0.5);
        switch (f) {
        case ShapeForm::short_edges: {
            // Around a circle with one or two edges of 1e-6 to 1e-3 of the radius.
            const double eps = log_uniform(-6, -3);
            for (double a : {0.0, eps, 2.0, 3.0, 4.0, 5.0})
                v.push_back({float(radius * std::cos(a)), float(radius * std::sin(a))});
            if (g.rng.chance(0.5))
                v.insert(v.begin() + 3, {float(radius * std::cos(3 + eps)), float(radius * std::sin(3 + eps))});
            break;
        }
        case ShapeForm::near_duplicates: {
            const int n = g.rng.integer(3, 7);
            for (int i = 0; i < n; ++i) {
                const double a = 2 * std::numbers::pi * (i + g.rng.uniform(0, 0.5)) / n;
                v.push_back({float(radius * std::cos(a)), float(radius * std::sin(a))});
            }
            const brisel::Point2 w = v[std::size_t(g.rng.integer(0, n - 1))];
            const double k = radius * log_uniform(-7, -5);
            v.push_back({float(w[0] * (1 + k)), float(w[1] * (1 + k))});
            break;
        }
        case ShapeForm::origin_on_edge: {
            // Laid out from a point within rounding of one of its sides.
            const float x0 = float(g.rng.uniform(-1e-7, 1e-7));
            const float w = float(radius * g.rng.uniform(0.5, 2)), h = float(radius);
            v = {{x0, -h}, {w, -h}, {w, h}, {x0, h}};
            if (g.rng.chance(0.5)) v = {{x0, -h}, {w, 0}, {x0, h}};
            break;
        }
        default: {
            const int n = g.rng.integer(3, 9);
            std::vector<std::array<double, 2>> pts;
            while (int(pts.size()) < n) {
                const double x = g.rng.uniform(-radius, radius), y = g.rng.uniform(-radius, radius);
                if (x * x + y * y <= radius * radius) pts.push_back({x, y});
            }
            for (const auto &p : gen::Gen::hull2d(pts)) v.push_back({float(p[0]), float(p[1])});
        }
        }
        const Vec3 normal = gen::narrow(g.rng.direction());
        brisel::ConvexPolygon p = brisel::ConvexPolygon::make(gen::narrow(place(f)), normal, v);
        const std::size_t n = p.vertices_3d.size();
        directions = {widen(p.u_axis), widen(p.v_axis), widen(p.normal)};
        for (std::size_t i = 0; i < n; ++i)
            directions.push_back(widen(p.vertices_3d[(i + 1) % n]) - widen(p.vertices_3d[i]));
        return p;
    }
    Swept polytope(ShapeForm f) {
        gen::Gen::Polytope p = g.polytope();
        if (f == ShapeForm::far) {
            const Vec3 shift = gen::narrow(place(f));
            std::vector<brisel::HalfSpace> planes;
            for (const brisel::HalfSpace &h : p.record.planes)
                planes.push_back({h.normal, h.offset + linal::dot(h.normal, shift)});
            std::vector<Vec3> verts;
            for (const Vec3 &v : p.record.vertices) verts.push_back(v + shift);
            p.record = brisel::ConvexPolytope::make(std::move(planes), std::move(verts));
        }
        directions = {};
        for (const brisel::HalfSpace &h : p.record.planes) directions.push_back(widen(h.normal));
        return p.record;
    }
    template <class L>
    Swept line_kind(ShapeForm f) {
        D3 d = along_some_direction(g.rng.uniform(0.3, 2));
        if (f == ShapeForm::short_axis) d = along_some_direction(log_uniform(-3.4, -2));
        if (f == ShapeForm::ball_axis) d = along_some_direction(log_uniform(-6, -3.6));
        directions = {d};
        const Vec3 o = gen::narrow(place(f));
        if constexpr (std::is_same_v<L, wendle::LineSegment>) return wendle::LineSegment{o, o + gen::narrow(d)};
        else return L{o, gen::narrow(d)};
    }

    // A shape of kind k (in the order of Swept) in a form that suits it.
    Swept shape(int kind, ShapeForm &f) {
        static constexpr ShapeForm axial_forms[] = {ShapeForm::general, ShapeForm::short_axis, ShapeForm::zero_axis,
                                                    ShapeForm::ball_axis, ShapeForm::far};
        static constexpr ShapeForm polygon_forms[] = {ShapeForm::general, ShapeForm::short_edges,
                                                      ShapeForm::near_duplicates, ShapeForm::origin_on_edge,
                                                      ShapeForm::far};
        static constexpr ShapeForm plain_forms[] = {ShapeForm::general, ShapeForm::far};
        static constexpr ShapeForm box_forms[] = {ShapeForm::general, ShapeForm::short_axis, ShapeForm::far};
        static constexpr ShapeForm line_forms[] = {ShapeForm::general, ShapeForm::short_axis, ShapeForm::ball_axis,
                                                   ShapeForm::far};
        const auto pick = [&](const auto &forms) { return forms[g.rng.integer(0, int(std::size(forms)) - 1)]; };
        switch (kind) {
        case 0: f = pick(plain_forms); return sphere(f);
        case 1: f = pick(axial_forms); return axial<brisel::Capsule>(f);
        case 2: f = pick(axial_forms); return axial<brisel::Cylinder>(f);
        case 3: f = pick(box_forms); return cuboid(f);
        case 4: f = pick(polygon_forms); return polygon(f);
        case 5: f = pick(plain_forms); return polytope(f);
        case 6: f = pick(line_forms); return line_kind<wendle::Line>(f);
        case 7: f = pick(line_forms); return line_kind<wendle::Ray>(f);
        default: f = pick(line_forms); return line_kind<wendle::LineSegment>(f);
        }
    }

    // ---- where planners move: around the origin, and robot links stepping ----

    // A shape of kind k (in the order of Swept) through or near the origin: a large ball around it,
    // a link, box or polygon holding it or passing within 1e-6 to 0.1 of it, a line kind through it.
    Swept around_origin(int kind) {
        const D3 off = along_some_direction(log_uniform(-6, -1));
        switch (kind) {
        case 0: {
            const double r = log_uniform(-1, 2);
            directions = {};
            return brisel::Sphere{gen::narrow(along_some_direction(r * g.rng.uniform(0, 0.9))), float(r)};
        }
        case 1:
        case 2: {
            const D3 d =
                g.rng.chance(0.2) ? D3{0, 0, g.rng.uniform(0.1, 3)} : along_some_direction(log_uniform(-1, 0.5));
            const Vec3 p1 = gen::narrow(off - d * g.rng.uniform(0, 1));
            const float r = float(log_uniform(-3, 0.5));
            directions = {d};
            if (kind == 1) return brisel::Capsule::from_dir(p1, gen::narrow(d), r);
            return brisel::Cylinder::from_dir(p1, gen::narrow(d), r);
        }
        case 3: {
            const brisel::Cuboid b = std::get<brisel::Cuboid>(cuboid(ShapeForm::general));
            D3 c = off;
            for (int i = 0; i < 3; ++i) c = c + widen(b.axes[i]) * (b.half_extents[i] * g.rng.uniform(-0.9, 0.9));
            return brisel::Cuboid::from_axes(gen::narrow(c), b.axes, b.half_extents);
        }
        case 4: {
            // The polygon's directions stay: the frame follows the normal, not the centre.
            const brisel::ConvexPolygon p = std::get<brisel::ConvexPolygon>(polygon(ShapeForm::general));
            return brisel::ConvexPolygon::make(gen::narrow(off), p.normal, p.vertices_2d);
        }
        default: {
            const D3 d = along_some_direction(g.rng.uniform(0.3, 2));
            directions = {d};
            const Vec3 o = gen::narrow(off - d * (kind == 6 ? 0.0 : g.rng.uniform(0, 1)));
            if (kind == 6) return wendle::Line{o, gen::narrow(d)};
            if (kind == 7) return wendle::Ray{o, gen::narrow(d)};
            return wendle::LineSegment{o, o + gen::narrow(d)};
        }
        }
    }

    // A robot link of kind k within 2 of the origin: a ball, capsule, cylinder, box or segment of
    // radius 0.02 to 0.2 and length 0.1 to 1.
    Swept robot(int kind) {
        const Vec3 at = gen::narrow(g.rng.point(2.0 / std::sqrt(3.0)));
        const float r = float(g.rng.uniform(0.02, 0.2));
        const D3 d = along_some_direction(g.rng.uniform(0.1, 1));
        directions = {d};
        switch (kind) {
        case 0: directions = {}; return brisel::Sphere{at, r};
        case 1: return brisel::Capsule::from_dir(at, gen::narrow(d), r);
        case 2: return brisel::Cylinder::from_dir(at, gen::narrow(d), r);
        case 3: {
            const auto a = g.rng.rotation();
            const std::array<Vec3, 3> axes{gen::narrow(a[0]), gen::narrow(a[1]), gen::narrow(a[2])};
            directions = {a[0], a[1], a[2]};
            return brisel::Cuboid::from_axes(at, axes, {r, r, float(g.rng.uniform(0.05, 0.5))});
        }
        default: return wendle::LineSegment{at, at + gen::narrow(d)};
        }
    }

    // A planner's step: 1e-4 to 1e-1 in a random direction.
    Vec3 step() { return gen::narrow(along_some_direction(log_uniform(-4, -1))); }

    // A step of 1e-4 to 1e-1 that runs 1e-4 to 1e-2 rad off one of the last shape's directions.
    Vec3 near_axial_step() {
        if (directions.empty()) return step();
        const D3 d = oracle::unit(directions[std::size_t(g.rng.integer(0, int(directions.size()) - 1))]);
        const D3 across = oracle::unit(oracle::cross(d, g.rng.direction()));
        const double angle = log_uniform(-4, -2), sign = g.rng.chance(0.5) ? 1.0 : -1.0;
        return gen::narrow((d * std::cos(angle) + across * std::sin(angle)) * (sign * log_uniform(-4, -1)));
    }

    // A translation of class m for the last shape made.
    Vec3 move(Move m, bool polygon_normal_known, D3 normal) {
        const double size = log_uniform(-3, 1.5);
        const double sign = g.rng.chance(0.5) ? 1.0 : -1.0;
        const auto some_direction = [&]() {
            if (directions.empty()) return g.rng.direction();
            const D3 d = directions[std::size_t(g.rng.integer(0, int(directions.size()) - 1))];
            return oracle::norm(d) > 0 ? oracle::unit(d) : g.rng.direction();
        };
        switch (m) {
        case Move::general: return gen::narrow(g.rng.direction() * size);
        case Move::tiny: return gen::narrow(along_some_direction(log_uniform(-9, -4)));
        case Move::axis: {
            Vec3 t{0, 0, 0};
            (g.rng.chance(1.0 / 3) ? t.x : g.rng.chance(0.5) ? t.y : t.z) = float(sign * size);
            return t;
        }
        case Move::along_shape: {
            // Exactly along a direction of the shape as stored, a multiple of it in single precision.
            if (directions.empty()) return gen::narrow(g.rng.direction() * size);
            const D3 d = directions[std::size_t(g.rng.integer(0, int(directions.size()) - 1))];
            const Vec3 df = gen::narrow(d);
            const float k = float(sign * size / std::max(oracle::norm(d), 1e-30));
            return df * k;
        }
        case Move::nearly_parallel: {
            const D3 d = some_direction();
            const D3 across = oracle::unit(oracle::cross(d, g.rng.direction()));
            return gen::narrow((d + across * log_uniform(-9, -3)) * (sign * size));
        }
        case Move::nearly_perpendicular: {
            const D3 d = some_direction();
            const D3 across = oracle::unit(oracle::cross(d, g.rng.direction()));
            const double off = log_uniform(-9, -3), side = g.rng.chance(0.5) ? -1 : 1;
            return gen::narrow((across + d * side * off) * size);
        }
        case Move::nearly_in_plane: {
            const D3 n = polygon_normal_known ? oracle::unit(normal) : some_direction();
            const D3 across = oracle::unit(oracle::cross(n, g.rng.direction()));
            const double off = log_uniform(-9, -4), side = g.rng.chance(0.5) ? -1 : 1;
            return gen::narrow((across + n * side * off) * size);
        }
        case Move::zero: return {0, 0, 0};
        }
        return {0, 0, 0};
    }
};

inline const char *kind_name(int kind) {
    static const char *names[] = {"Sphere",         "Capsule", "Cylinder", "Cuboid",     "ConvexPolygon",
                                  "ConvexPolytope", "Line",    "Ray",      "LineSegment"};
    return names[kind];
}
inline constexpr int KINDS = 9;

}  // namespace sweep_probe

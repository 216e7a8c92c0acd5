// The sweeps' written results and a dense oracle in double that measures how far one strays from
// the swept shape, by the sweeps' own yardstick.
//
// `written` restates the written formulas on their own, independent of the library's sweeps: the
// extended shape (or the sphere rule's capsule, or the sphere itself); for a capsule or cylinder
// moved across its axis, the slab and its four edge capsules; nothing where another kind takes its
// hull. It is what a sweep that keeps its written result returns, to the bit.
//
// `measure` walks the shape's surface densely (hundreds of directions on a ball; caps, rims and
// discs of a cylinder; faces, edges and corners of a box; a polygon's vertices and edges; points
// along a line kind at every scale), and where a round shape's outline across t lies (the circle of
// its balls square to t, the lines and rim points of its tube square to t: the swept volume's side
// is traced there, and a result that holds the balls at both places loses a band there only
// |t|/2r wide), at evenly spaced positions s along t, ends included, and at each position the moved
// shape's point nearest the origin, where the allowance is least. Each moved point X + s t is
// measured against the union of the result's pieces as the pair tests read them, in double, and
// weighed by the allowance there, 2^-20 (|X + s t| + |t|). The largest share is the stray.
//
// `bisect_turn` finds the adjacent pair of floats where a one-parameter family of sweeps turns
// from keeping its written result to changing it, and measures the written result on both sides.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "brisel_stretch_gen.hpp"

namespace sweep_probe {

// ---- the written formulas ---------------------------------------------------------------------------

// The written result of a sweep: a shape of the receiver's own kind, the sphere rule's capsule, or
// a capsule's or cylinder's hull.
using Written = std::variant<brisel::Sphere, brisel::Capsule, brisel::Cylinder, brisel::Cuboid, brisel::ConvexPolygon,
                             wendle::Line, wendle::Ray, wendle::LineSegment, brisel::AxialHull>;

namespace written_detail {

inline float length_sq(Vec3 a) { return linal::dot(a, a); }
inline bool parallel(Vec3 axis, Vec3 t) { return length_sq(linal::cross(axis, t)) < 1e-10f; }

// A unit vector as written, a * (1 / sqrt(|a|^2)). Outside the normal single-precision range of
// |a|^2 that reciprocal is inexact or not finite; there the written direction is the exact one (of
// the same single-precision inputs) in double, rounded.
inline Vec3 unit(Vec3 a, D3 exact) {
    const float l2 = length_sq(a);
    if (l2 >= std::numeric_limits<float>::min() && l2 <= std::numeric_limits<float>::max())
        return a * (1.0f / std::sqrt(l2));
    return gen::narrow(exact / oracle::norm(exact));
}
inline Vec3 unit(Vec3 a) { return unit(a, widen(a)); }
inline Vec3 unit_cross(Vec3 a, Vec3 b) { return unit(linal::cross(a, b), oracle::cross(widen(a), widen(b))); }

// The largest and the smallest of n . v over the points, a NaN projection skipped.
inline std::pair<float, float> extent(Vec3 n, const std::array<Vec3, 8> &v) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const Vec3 &x : v) {
        const float p = linal::dot(n, x);
        lo = std::fmin(lo, p);
        hi = std::fmax(hi, p);
    }
    return {lo, hi};
}

// A capsule or cylinder moved across its axis: the slab (the parallelogram of the axis's two places,
// 2r thick along n), its box, and the edge capsules of the axis at both places and of both ends'
// paths, each read by its own axis.
template <class Axial>
brisel::AxialHull hull(const Axial &c, Vec3 t) {
    const Vec3 p1 = c.p1, p2 = c.p1 + c.dir, p1t = p1 + t, p2t = p2 + t;
    const float r = c.radius;
    const Vec3 n = unit_cross(c.dir, t), o = n * r;
    const std::array<Vec3, 8> v{p1 + o, p1 - o, p2 + o, p2 - o, p1t + o, p1t - o, p2t + o, p2t - o};
    const Vec3 m = unit_cross(n, c.dir), k = unit_cross(n, t);
    brisel::ConvexPolytope slab;
    for (const Vec3 &normal : {n, -n, m, -m, k, -k}) slab.planes.push_back({normal, extent(normal, v).second});
    slab.vertices.assign(v.begin(), v.end());
    const std::array<Vec3, 3> axes{unit(c.dir), m, n};
    std::array<float, 3> half{};
    for (int i = 0; i < 3; ++i) {
        const auto [lo, hi] = extent(axes[i], v);
        half[i] = (hi - lo) * 0.5f;
    }
    slab.obb = brisel::Cuboid::from_axes((p1 + c.dir * 0.5f) + t * 0.5f, axes, half);
    return {std::move(slab),
            {brisel::Capsule::from_dir(p1, p2 - p1, r), brisel::Capsule::from_dir(p1t, p2t - p1t, r),
             brisel::Capsule::from_dir(p1, p1t - p1, r), brisel::Capsule::from_dir(p2, p2t - p2, r)}};
}

template <class Axial>
Axial axial(const Axial &c, Vec3 t) {
    Vec3 p1 = c.p1, p2 = c.p1 + c.dir;
    if (linal::dot(c.dir, t) >= 0.0f) p2 = p2 + t;
    else p1 = p1 + t;
    return Axial::from_dir(p1, p2 - p1, c.radius);
}

// The polygon and its moved copy in plane coordinates: sorted by x then y, near-duplicates of the
// last point kept dropped, then the monotone chain that drops a corner whose turn is not positive.
inline std::vector<brisel::Point2> in_plane_hull(const std::vector<brisel::Point2> &vertices, brisel::Point2 t2) {
    std::vector<brisel::Point2> pts;
    for (const brisel::Point2 &p : vertices) {
        pts.push_back(p);
        pts.push_back({p[0] + t2[0], p[1] + t2[1]});
    }
    std::stable_sort(pts.begin(), pts.end(), [](const brisel::Point2 &a, const brisel::Point2 &b) {
        return a[0] < b[0] || (!(b[0] < a[0]) && a[1] < b[1]);
    });
    std::vector<brisel::Point2> kept;
    for (const brisel::Point2 &p : pts) {
        if (!kept.empty() && std::fabs(p[0] - kept.back()[0]) < 1e-7f && std::fabs(p[1] - kept.back()[1]) < 1e-7f)
            continue;
        kept.push_back(p);
    }
    if (kept.size() <= 2) return kept;
    const auto turn = [](const brisel::Point2 &a, const brisel::Point2 &b, const brisel::Point2 &p) {
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
    };
    std::vector<brisel::Point2> h;
    for (const brisel::Point2 &p : kept) {
        while (h.size() >= 2 && turn(h[h.size() - 2], h.back(), p) <= 0.0f) h.pop_back();
        h.push_back(p);
    }
    const std::size_t lower = h.size() + 1;
    for (std::size_t i = kept.size() - 1; i-- > 0;) {
        while (h.size() >= lower && turn(h[h.size() - 2], h.back(), kept[i]) <= 0.0f) h.pop_back();
        h.push_back(kept[i]);
    }
    h.pop_back();
    return h;
}

}  // namespace written_detail

// The written result of sweeping the shape along t, or nothing where that is a hull of a kind other
// than a capsule or cylinder (a polytope's sweep always is).
inline std::optional<Written> written(const Swept &shape, Vec3 t) {
    using namespace written_detail;
    return std::visit(
        [&](const auto &s) -> std::optional<Written> {
            using S = std::remove_cvref_t<decltype(s)>;
            if constexpr (std::is_same_v<S, brisel::Sphere>) {
                const float k = 1.0f / std::sqrt(length_sq(t));
                if (!(std::isfinite(k) && k > 0.0f) || length_sq(t * k) < 1.1920929e-7f) return s;
                return brisel::Capsule::from_dir(s.center, (s.center + t) - s.center, s.radius);
            } else if constexpr (std::is_same_v<S, brisel::Capsule> || std::is_same_v<S, brisel::Cylinder>) {
                if (!parallel(s.dir, t)) return hull(s, t);
                return axial(s, t);
            } else if constexpr (std::is_same_v<S, brisel::Cuboid>) {
                for (int m = 0; m < 3; ++m) {
                    if (!parallel(s.axes[m], t)) continue;
                    brisel::Cuboid out = s;
                    out.center = s.center + t * 0.5f;
                    out.half_extents[m] = s.half_extents[m] + std::fabs(linal::dot(s.axes[m], t)) * 0.5f;
                    return out;
                }
                return std::nullopt;
            } else if constexpr (std::is_same_v<S, brisel::ConvexPolygon>) {
                if (!(std::fabs(linal::dot(t, s.normal)) < 1e-6f)) return std::nullopt;
                const brisel::Point2 t2{linal::dot(t, s.u_axis), linal::dot(t, s.v_axis)};
                // A NaN plane coordinate has no place in the order; the written result is undefined there.
                for (const brisel::Point2 &p : s.vertices_2d)
                    if (std::isnan(p[0] + t2[0]) || std::isnan(p[1] + t2[1])) return std::nullopt;
                return brisel::ConvexPolygon::with_axes(s.center, s.normal, s.u_axis, s.v_axis,
                                                        in_plane_hull(s.vertices_2d, t2));
            } else if constexpr (std::is_same_v<S, wendle::Line>) {
                if (!parallel(s.dir, t)) return std::nullopt;
                return s;
            } else if constexpr (std::is_same_v<S, wendle::Ray>) {
                if (!parallel(s.dir, t)) return std::nullopt;
                return wendle::Ray{linal::dot(s.dir, t) < 0.0f ? s.origin + t : s.origin, s.dir};
            } else if constexpr (std::is_same_v<S, wendle::LineSegment>) {
                const Vec3 d = s.end - s.start;
                if (!parallel(d, t)) return std::nullopt;
                return linal::dot(d, t) >= 0.0f ? wendle::LineSegment{s.start, s.end + t}
                                                : wendle::LineSegment{s.start + t, s.end};
            } else {
                return std::nullopt;
            }
        },
        shape);
}

// ---- records as bits ---------------------------------------------------------------------------------

// Every float of a record (derived fields and flags included), as bits, to compare records to the bit.
struct Bits {
    std::vector<std::uint32_t> v;
    Bits &operator<<(float f) {
        v.push_back(std::bit_cast<std::uint32_t>(f));
        return *this;
    }
    Bits &operator<<(bool b) {
        v.push_back(b ? 1u : 0u);
        return *this;
    }
    Bits &operator<<(Vec3 a) { return *this << a.x << a.y << a.z; }
    Bits &operator<<(const brisel::Point2 &p) { return *this << p[0] << p[1]; }
    template <class T>
    Bits &operator<<(const std::vector<T> &xs) {
        v.push_back(std::uint32_t(xs.size()));
        for (const T &x : xs) *this << x;
        return *this;
    }
    bool operator==(const Bits &) const = default;
    auto operator<=>(const Bits &) const = default;
};

inline Bits &operator<<(Bits &b, const brisel::Sphere &s) { return b << s.center << s.radius; }
template <class Axial>
    requires requires(Axial a) { a.rdv; }
Bits &operator<<(Bits &b, const Axial &c) {
    return b << c.p1 << c.dir << c.radius << c.rdv << c.z_aligned;
}
inline Bits &operator<<(Bits &b, const brisel::Cuboid &c) {
    return b << c.center << c.axes[0] << c.axes[1] << c.axes[2] << c.half_extents[0] << c.half_extents[1]
             << c.half_extents[2] << c.axis_aligned;
}
inline Bits &operator<<(Bits &b, const brisel::ConvexPolygon &p) {
    return b << p.center << p.normal << p.u_axis << p.v_axis << p.vertices_2d << p.vertices_3d << p.edge_normals_2d
             << p.edge_offsets_2d << p.bounding_radius;
}
inline Bits &operator<<(Bits &b, const brisel::HalfSpace &h) { return b << h.normal << h.offset; }
inline Bits &operator<<(Bits &b, const brisel::ConvexPolytope &p) { return b << p.planes << p.vertices << p.obb; }
inline Bits &operator<<(Bits &b, const wendle::Line &l) { return b << l.origin << l.dir; }
inline Bits &operator<<(Bits &b, const wendle::Ray &r) { return b << r.origin << r.dir; }
inline Bits &operator<<(Bits &b, const wendle::LineSegment &s) { return b << s.start << s.end; }

// The bits of a variant's alternative, led by the alternative's kind.
template <class... T>
Bits bits_of(const std::variant<T...> &x) {
    Bits b;
    b.v.push_back(std::uint32_t(x.index()));
    std::visit([&](const auto &s) { b << s; }, x);
    return b;
}

// The written result as the pieces of a sweep, in the order a sweep gives them.
inline std::vector<Piece> as_pieces(const Written &w) {
    std::vector<Piece> out;
    std::visit([&](const auto &s) { add_pieces(out, s); }, w);
    return out;
}

// Whether the sweep returned its written result, to the bit: the same pieces of the same kinds, in
// the same order.
inline bool returned_as_written(const std::vector<Piece> &ps, const std::optional<Written> &w) {
    if (!w) return false;
    const std::vector<Piece> want = as_pieces(*w);
    return std::ranges::equal(ps, want, [](const Piece &a, const Piece &b) { return bits_of(a) == bits_of(b); });
}
inline bool returned_as_written(const Swept &shape, Vec3 t) {
    return returned_as_written(pieces(shape, t), written(shape, t));
}

// ---- the dense oracle ----------------------------------------------------------------------------------

namespace dense {

using oracle::cross;
using oracle::dot;
using oracle::norm;

// Directions spread evenly over the sphere (a Fibonacci lattice), the six axis directions first.
inline const std::vector<D3> &directions() {
    static const std::vector<D3> dirs = [] {
        std::vector<D3> out{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        constexpr int N = 250;
        const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
        for (int i = 0; i < N; ++i) {
            const double z = 1 - (2 * i + 1.0) / N, rho = std::sqrt(1 - z * z);
            out.push_back({rho * std::cos(golden * i), rho * std::sin(golden * i), z});
        }
        return out;
    }();
    return dirs;
}

inline D3 unit_or(D3 a, D3 fallback) {
    const double l = norm(a);
    return l > 0 ? a / l : fallback;
}

// The axis of a capsule, cylinder or line kind as the pair tests read it: none (a ball at p1, a
// point at the start) where its squared length is at most the machine epsilon.
inline D3 read_dir(Vec3 dir) { return ball_like(dir) ? D3{0, 0, 0} : widen(dir); }

// A ball, a capsule, a cylinder or a line kind in double, as the pair tests read the record.
struct Axial {
    D3 a, d;  // from a along d; d zero: a ball around a (a point for a line kind)
    double r = 0, lo = 0, hi = 1;
    bool flat = false;
};
inline Axial axial_of(const brisel::Sphere &s) { return {widen(s.center), {0, 0, 0}, double(s.radius)}; }
inline Axial axial_of(const brisel::Capsule &c) { return {widen(c.p1), read_dir(c.dir), double(c.radius)}; }
inline Axial axial_of(const brisel::Cylinder &c) {
    return {widen(c.p1), read_dir(c.dir), double(c.radius), 0, 1, !ball_like(c.dir)};
}
inline Axial axial_of(const wendle::Line &l) {
    return {widen(l.origin), read_dir(l.dir), 0, -oracle::INF, oracle::INF};
}
inline Axial axial_of(const wendle::Ray &l) { return {widen(l.origin), read_dir(l.dir), 0, 0, oracle::INF}; }
inline Axial axial_of(const wendle::LineSegment &s) { return {widen(s.start), read_dir(s.end - s.start), 0}; }

// The parameter along the axis nearest q, within its range.
inline double nearest_param(const Axial &k, D3 q) {
    const double dd = dot(k.d, k.d);
    if (!(dd > 0)) return 0;
    return std::clamp(dot(q - k.a, k.d) / dd, k.lo, k.hi);
}

// Distance from x to the solid (0 inside).
inline double distance(const Axial &k, D3 x) {
    if (k.flat) {
        const double len = norm(k.d);
        const D3 u = k.d / len;
        const double along = dot(x - k.a, u);
        const double rho = norm((x - k.a) - u * along);
        return std::hypot(std::max(rho - k.r, 0.0), std::max({-along, along - len, 0.0}));
    }
    return std::max(0.0, norm(x - (k.a + k.d * nearest_param(k, x))) - k.r);
}

// The point of the surface (of a line kind: of the shape) nearest q.
inline D3 nearest_surface(const Axial &k, D3 q) {
    if (k.flat) {
        const double len = norm(k.d);
        const D3 u = k.d / len;
        const double along = dot(q - k.a, u);
        const D3 radial = (q - k.a) - u * along;
        D3 side, ignored;
        oracle::frame(u, side, ignored);
        const D3 out = unit_or(radial, side);
        const double rho = norm(radial);
        const double a = std::clamp(along, 0.0, len);
        if (along < 0 || along > len || rho > k.r) return k.a + u * a + out * std::min(rho, k.r);
        // Inside: the nearest of the side and the two caps.
        const double to_side = k.r - rho, to_cap = std::min(along, len - along);
        if (to_side <= to_cap) return k.a + u * along + out * k.r;
        return k.a + u * (along < len - along ? 0.0 : len) + radial;
    }
    const D3 c = k.a + k.d * nearest_param(k, q);
    if (!(k.r > 0)) return c;
    D3 side, ignored;
    oracle::frame(unit_or(k.d, {0, 0, 1}), side, ignored);
    return c + unit_or(q - c, side) * k.r;
}

// Points of the surface, densely.
inline void surface(const Axial &k, std::vector<D3> &out) {
    const double len = norm(k.d);
    if (!std::isfinite(k.lo) || !std::isfinite(k.hi) || k.r == 0) {
        // A line kind: its start, and points at every scale from it and from the point nearest the
        // origin.
        out.push_back(k.a);
        if (!(len > 0)) return;
        const double near = nearest_param(k, {0, 0, 0});
        for (double from : {0.0, near})
            for (double e = -4; e <= 6; e += 0.5)
                for (double sign : {-1.0, 1.0}) {
                    const double p = from + sign * std::pow(10.0, e) / len;
                    if (p >= k.lo && p <= k.hi) out.push_back(k.a + k.d * p);
                }
        if (std::isfinite(k.hi))
            for (int i = 0; i <= 32; ++i) out.push_back(k.a + k.d * (i / 32.0));
        return;
    }
    if (!(len > 0)) {
        for (const D3 &u : directions()) out.push_back(k.a + u * k.r);
        return;
    }
    const D3 u = k.d / len;
    D3 e1, e2;
    oracle::frame(u, e1, e2);
    const auto ring = [&](D3 c, double r, int n) {
        for (int j = 0; j < n; ++j) {
            const double phi = 2 * std::numbers::pi * j / n;
            out.push_back(c + (e1 * std::cos(phi) + e2 * std::sin(phi)) * r);
        }
    };
    for (int i = 0; i <= 8; ++i) ring(k.a + k.d * (i / 8.0), k.r, 32);
    // Around the origin's place along the axis, where the allowance is least.
    const double near = std::clamp(dot(k.a * -1.0, k.d) / (len * len), 0.0, 1.0);
    for (double off : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0}) {
        const double p = near + off * k.r / len;
        if (p >= 0 && p <= 1) ring(k.a + k.d * p, k.r, 64);
    }
    if (k.flat) {
        for (const D3 &c : {k.a, k.a + k.d}) {
            out.push_back(c);
            ring(c, k.r, 64);
            for (double f : {0.25, 0.5, 0.75}) ring(c, k.r * f, 32);
        }
        return;
    }
    for (const D3 &dir : directions()) out.push_back((dot(dir, u) < 0 ? k.a : k.a + k.d) + dir * k.r);
}

// Where the outline of a ball, capsule or cylinder across t lies: the points whose way along t
// grazes the shape. A ball's circle square to t, on a capsule's end balls the half of it beyond the
// axis; the tube's two lines and a cylinder's four rim points square to both the axis and t.
inline void outline_across(const Axial &k, D3 t, std::vector<D3> &out) {
    if (!(k.r > 0) || !std::isfinite(k.lo) || !std::isfinite(k.hi) || !(norm(t) > 0)) return;
    D3 e1, e2;
    oracle::frame(oracle::unit(t), e1, e2);
    const D3 side = cross(k.d, t);
    const bool tube = norm(side) > 0;
    if (!k.flat) {
        constexpr int N = 128;
        for (int j = 0; j < N; ++j) {
            const double phi = 2 * std::numbers::pi * j / N;
            const D3 u = e1 * std::cos(phi) + e2 * std::sin(phi);
            const double along = dot(u, k.d);
            if (along <= 0) out.push_back(k.a + u * k.r);
            if (along >= 0 && norm(k.d) > 0) out.push_back(k.a + k.d + u * k.r);
        }
    }
    if (!tube) return;
    const D3 w = oracle::unit(side) * k.r;
    for (int i = 0; i <= 16; ++i)
        for (double sign : {-1.0, 1.0}) out.push_back(k.a + k.d * (i / 16.0) + w * sign);
}

// A cylinder's rim near its points square to both the axis and t. Those points themselves lie on
// the hull's slab, but the rim turns off the slab at once, and a result that holds the discs at
// both places and the axes loses a band beside them only about |t|^2 / r wide (wider as t turns
// towards the axis). So the band is searched: angles off those points at every scale down to a
// small share of (|t| / r)^2, then the worst of them refined. `share` weighs a point, and returns
// its share of the allowance.
template <class Share>
void rim_band(const Axial &k, D3 t, Share share) {
    const double len = norm(k.d), tl = norm(t);
    const D3 side = cross(k.d, t);
    if (!(k.r > 0) || !(len > 0) || !(tl > 0) || !(norm(side) > 0)) return;
    const D3 w = oracle::unit(side), m = oracle::unit(cross(w, k.d));
    const double lo = std::log2(std::max(std::pow(tl / k.r, 2) * 0x1p-8, 1e-300)), step = 0.5;
    for (const D3 &c : {k.a, k.a + k.d})
        for (double ws : {-1.0, 1.0})
            for (double ms : {-1.0, 1.0}) {
                const auto at = [&](double e) {
                    const double th = std::exp2(e);
                    return share(c + w * (ws * k.r * std::cos(th)) + m * (ms * k.r * std::sin(th)));
                };
                double best_e = lo, best = -1;
                for (double e = lo; e <= 0; e += step)
                    if (const double v = at(e); v > best) best = v, best_e = e;
                // The band's share rises and falls once with the angle: golden section around the best.
                double a = best_e - step, b = best_e + step;
                for (int i = 0; i < 24; ++i) {
                    const double x1 = b - (b - a) * 0.618034, x2 = a + (b - a) * 0.618034;
                    if (at(x1) < at(x2)) a = x1;
                    else b = x2;
                }
            }
}

// A box in double, as the pair tests read the record.
inline double distance(const oracle::Shape &box, D3 x) { return std::max(0.0, oracle::sdf(box, x)); }

// The point of the box whose coordinates along its axes are w (each a dot product with its axis,
// as the pair tests measure a box): through the dual basis, so that axes that are not quite
// orthogonal place it where the pair tests do.
inline D3 box_point(const oracle::Shape &box, const double (&w)[3]) {
    const D3 *a = box.axes;
    const double det = dot(a[0], cross(a[1], a[2]));
    D3 x = box.c;
    for (int i = 0; i < 3; ++i) x = x + cross(a[(i + 1) % 3], a[(i + 2) % 3]) * (w[i] / det);
    return x;
}

inline D3 nearest_surface(const oracle::Shape &box, D3 q) {
    double c[3];
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const double v = dot(q - box.c, box.axes[i]);
        c[i] = std::clamp(v, -box.h[i], box.h[i]);
        inside = inside && v == c[i];
    }
    if (inside) {
        // The face with the least margin.
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (box.h[i] - std::fabs(c[i]) < box.h[best] - std::fabs(c[best])) best = i;
        c[best] = c[best] < 0 ? -box.h[best] : box.h[best];
    }
    return box_point(box, c);
}

inline void surface(const oracle::Shape &box, std::vector<D3> &out) {
    const auto at = [&](double a, double b, double c) {
        const double w[3] = {a * box.h[0], b * box.h[1], c * box.h[2]};
        return box_point(box, w);
    };
    constexpr int N = 6;
    for (int f = 0; f < 3; ++f)
        for (double sign : {-1.0, 1.0})
            for (int i = 0; i <= N; ++i)
                for (int j = 0; j <= N; ++j) {
                    double w[3];
                    w[f] = sign;
                    w[(f + 1) % 3] = 2.0 * i / N - 1;
                    w[(f + 2) % 3] = 2.0 * j / N - 1;
                    out.push_back(at(w[0], w[1], w[2]));
                }
    // Finer along the edges, where a box that grows along one axis strays first.
    for (int f = 0; f < 3; ++f)
        for (double s1 : {-1.0, 1.0})
            for (double s2 : {-1.0, 1.0})
                for (int i = 0; i <= 24; ++i) {
                    double w[3];
                    w[f] = 2.0 * i / 24 - 1;
                    w[(f + 1) % 3] = s1;
                    w[(f + 2) % 3] = s2;
                    out.push_back(at(w[0], w[1], w[2]));
                }
}

// A polygon in double, as the pair tests read it: its plane through the centre, its outline in
// the frame; a point inside every edge with the slack the edges are tested with, and within the
// bounding radius, is in it, and one outside an edge is as far from it as from its outline.
// Inside is decided by its stored edge normals and offsets, as the pair tests decide it (a corner
// that is not convex to the last bit turns an edge's normal inwards); elsewhere the distance is to
// the outline.
struct Flat {
    D3 c, u, v, n;
    std::vector<std::array<double, 2>> pts;
    std::vector<std::array<double, 3>> edges;  // normal x, normal y, offset
    double radius = 0;                         // the bounding radius, in the frame
};
inline Flat flat_of(const brisel::ConvexPolygon &p) {
    Flat f{widen(p.center),          widen(p.u_axis), widen(p.v_axis), oracle::unit(widen(p.normal)), {}, {},
           double(p.bounding_radius)};
    for (const brisel::Point2 &q : p.vertices_2d) f.pts.push_back({double(q[0]), double(q[1])});
    for (std::size_t i = 0; i < std::min(p.edge_normals_2d.size(), p.edge_offsets_2d.size()); ++i)
        f.edges.push_back(
            {double(p.edge_normals_2d[i][0]), double(p.edge_normals_2d[i][1]), double(p.edge_offsets_2d[i])});
    return f;
}
// The point of the plane whose frame coordinates are q, as the pair tests measure them (dot products
// with the axes): through the dual basis, so that axes that are not quite orthonormal place it where
// the pair tests read it, and not up to an ulp of q off its own outline.
inline D3 world(const Flat &f, std::array<double, 2> q) {
    const double det = dot(f.u, cross(f.v, f.n));
    return f.c + cross(f.v, f.n) * (q[0] / det) + cross(f.n, f.u) * (q[1] / det);
}

// The point of the outline nearest q (in frame coordinates).
inline std::array<double, 2> nearest_outline(const Flat &f, std::array<double, 2> q) {
    const std::size_t n = f.pts.size();
    if (n == 0) return q;
    std::array<double, 2> best = f.pts[0];
    double best_d = oracle::INF;
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = f.pts[i], b = f.pts[(i + 1) % n];
        const double ex = b[0] - a[0], ey = b[1] - a[1];
        const double ee = ex * ex + ey * ey;
        const double s = ee > 0 ? std::clamp(((q[0] - a[0]) * ex + (q[1] - a[1]) * ey) / ee, 0.0, 1.0) : 0.0;
        const std::array<double, 2> p{a[0] + ex * s, a[1] + ey * s};
        const double d = std::hypot(q[0] - p[0], q[1] - p[1]);
        if (d < best_d) best_d = d, best = p;
    }
    return best;
}

// Whether q lies inside the outline, which runs counter-clockwise.
inline bool inside_outline(const Flat &f, std::array<double, 2> q) {
    const std::size_t n = f.pts.size();
    bool inside = n >= 3;
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = f.pts[i], b = f.pts[(i + 1) % n];
        if ((b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]) < 0) inside = false;
    }
    return inside;
}

// Whether the frame point q lies inside every edge, with their slack.
inline bool inside_edges(const Flat &f, std::array<double, 2> q) {
    return std::ranges::all_of(
        f.edges, [&](const auto &e) { return q[0] * e[0] + q[1] * e[1] <= e[2] + double(brisel::EDGE_SLACK); });
}

// Whether the frame point q is a point of the polygon: inside its outline and its edges.
inline bool holds(const Flat &f, std::array<double, 2> q) { return inside_outline(f, q) && inside_edges(f, q); }

inline std::array<double, 2> frame_of(const Flat &f, D3 x) {
    const D3 r = x - f.c;
    return {dot(r, f.u), dot(r, f.v)};
}

inline double distance(const Flat &f, D3 x) {
    const std::array<double, 2> q = frame_of(f, x);
    // Inside the outline but outside an edge's half-plane, as far as the nearest edge.
    const bool by_edges = inside_edges(f, q) && (inside_outline(f, q) || std::hypot(q[0], q[1]) <= f.radius);
    const std::array<double, 2> p = nearest_outline(f, q);
    const double in_plane = by_edges ? 0.0 : std::hypot(q[0] - p[0], q[1] - p[1]);
    return std::hypot(in_plane, dot(x - f.c, f.n));
}

// The point of the polygon nearest x: its projection, or where the polygon leaves that out, the
// nearest point of its outline.
inline D3 nearest_surface(const Flat &f, D3 x) {
    const std::array<double, 2> q = frame_of(f, x);
    return world(f, holds(f, q) ? q : nearest_outline(f, q));
}

// The outline, and inside it the points the polygon holds: its vertex mean, points towards each
// vertex, and points into each corner (an edge whose stored normal turns inwards leaves out points
// away from the outline, and one that a vertex lies beyond cuts a sliver off the corner there), as
// deep as the corner reaches.
inline void surface(const Flat &f, std::vector<D3> &out) {
    const std::size_t n = f.pts.size();
    std::array<double, 2> mean{0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = f.pts[i], b = f.pts[(i + 1) % n];
        for (int k = 0; k < 16; ++k)
            out.push_back(world(f, {a[0] + (b[0] - a[0]) * (k / 16.0), a[1] + (b[1] - a[1]) * (k / 16.0)}));
        mean = {mean[0] + a[0] / double(n), mean[1] + a[1] / double(n)};
    }
    const auto inside = [&](std::array<double, 2> q) {
        if (holds(f, q)) out.push_back(world(f, q));
    };
    if (n > 0) inside(mean);
    for (std::size_t i = 0; i < n; ++i) {
        for (double k : {0.25, 0.5, 0.75})
            inside({mean[0] + (f.pts[i][0] - mean[0]) * k, mean[1] + (f.pts[i][1] - mean[1]) * k});
        const auto a = f.pts[(i + n - 1) % n], v = f.pts[i], b = f.pts[(i + 1) % n];
        const double la = std::hypot(a[0] - v[0], a[1] - v[1]), lb = std::hypot(b[0] - v[0], b[1] - v[1]);
        if (!(la > 0 && lb > 0)) continue;
        double hx = (a[0] - v[0]) / la + (b[0] - v[0]) / lb, hy = (a[1] - v[1]) / la + (b[1] - v[1]) / lb;
        const double hl = std::hypot(hx, hy);
        if (!(hl > 0)) hx = -(b[1] - v[1]) / lb, hy = (b[0] - v[0]) / lb;
        else hx /= hl, hy /= hl;
        for (double depth = 1e-9; depth < std::min(la, lb); depth *= 2) inside({v[0] + hx * depth, v[1] + hy * depth});
    }
}

// Any kind that sweeps, in double.
using Model = std::variant<Axial, oracle::Shape, Flat>;
inline Model model(const brisel::Cuboid &b) { return oracle::of(b); }
inline Model model(const brisel::ConvexPolygon &p) { return flat_of(p); }
template <class S>
    requires requires(const S &s) { axial_of(s); }
Model model(const S &s) {
    return axial_of(s);
}

// A polytope in double, as the sphere-polytope test reads the record: a ball of radius a around X
// is hit where n . X - d <= a for every plane (n, d) as stored and X lies within a of the stored
// box. So the least a that hits, max(max_i (n_i . X - d_i), the distance from X to the box), is its
// distance from X (0 inside), though it is not the distance to the polytope's solid: past an edge
// the planes read a box-like corner instead of a rounded one.
struct Slab {
    std::vector<std::pair<D3, double>> planes;
    oracle::Shape box;
};
inline double distance(const Slab &p, D3 x) {
    double d = distance(p.box, x);
    for (const auto &[n, offset] : p.planes) d = std::max(d, dot(n, x) - offset);
    return d;
}

// A piece of a result, in double.
using PieceModel = std::variant<Axial, oracle::Shape, Flat, Slab>;
inline PieceModel piece_model(const Piece &piece) {
    return std::visit(
        [](const auto &s) -> PieceModel {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, brisel::ConvexPolytope>) {
                Slab out{{}, oracle::of(s.obb)};
                for (const brisel::HalfSpace &h : s.planes) out.planes.push_back({widen(h.normal), double(h.offset)});
                return out;
            } else {
                return std::visit([](const auto &m) -> PieceModel { return m; }, model(s));
            }
        },
        piece);
}

}  // namespace dense

// Where a written result strays farthest from the swept shape, as a share of the allowance there.
struct Stray {
    const char *kind = "";  // the swept shape's kind
    D3 x{};                 // the shape's point, unmoved
    double s = 0;           // how far along t
    double distance = 0;    // of x + s t from the result
    double allow = 0;       // the allowance at x + s t
    double share = 0;       // distance / allowance
};

inline std::string describe(const Stray &m) {
    std::ostringstream o;
    o.precision(9);
    const D3 at = m.x;
    o << m.kind << ": the point (" << at.x << ", " << at.y << ", " << at.z << ") at s = " << m.s << " strays by "
      << m.distance << ", " << m.share << " of the allowance " << m.allow;
    return o.str();
}

// How far a result (pieces of a sweep) strays from the shape swept along t, at `positions` evenly
// spaced positions (ends included): each point's distance is to the nearest piece. `floor`: the
// least allowance anywhere (where the pieces may round at a scale of their own).
inline Stray measure(const Swept &shape, Vec3 t, const std::vector<Piece> &result, int positions = 33,
                     double floor = 0) {
    // A polytope has no written result to measure: it has no points here.
    const dense::Model from = std::visit(
        [](const auto &s) -> dense::Model {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, brisel::ConvexPolytope>)
                return dense::Flat{};
            else return dense::model(s);
        },
        shape);
    std::vector<dense::PieceModel> to;
    for (const Piece &p : result) to.push_back(dense::piece_model(p));
    const D3 td = widen(t);
    std::vector<D3> pts;
    std::visit([&](const auto &m) { dense::surface(m, pts); }, from);
    if (const auto *k = std::get_if<dense::Axial>(&from)) dense::outline_across(*k, td, pts);
    const double tl = oracle::norm(td);
    Stray worst;
    worst.kind = kind_name(int(shape.index()));
    worst.share = -1;
    const auto weigh = [&](D3 x, double s) {
        const D3 at = x + td * s;
        double d = oracle::INF;
        for (const dense::PieceModel &piece : to) {
            const double to_piece = std::visit([&](const auto &m) { return dense::distance(m, at); }, piece);
            if (!(to_piece >= d)) d = to_piece;  // a NaN distance is taken too: it shows where it is alone
        }
        const double allow = std::max(brisel::sweep::allowance(oracle::norm(at), tl), floor);
        const double share = allow > 0 ? d / allow : d > 0 ? INFINITY : 0.0;
        if (share > worst.share || std::isnan(share)) worst = Stray{worst.kind, x, s, d, allow, share};
        return share;
    };
    const auto *rim = std::get_if<dense::Axial>(&from);
    for (int i = 0; i < positions; ++i) {
        const double s = positions > 1 ? double(i) / (positions - 1) : 0.0;
        for (const D3 &x : pts) weigh(x, s);
        if (rim && rim->flat) dense::rim_band(*rim, td, [&](D3 x) { return weigh(x, s); });
        // The moved shape's point nearest the origin: the shape's point nearest -s t; and a patch
        // around it, the points nearest to places around -s t as far off as that point and 1/16 to 4
        // times as far, where the allowance is least and a stray lattice of directions is too coarse.
        const auto nearest = [&](D3 q) {
            return std::visit([&](const auto &m) { return dense::nearest_surface(m, q); }, from);
        };
        const D3 x0 = nearest(td * -s);
        weigh(x0, s);
        const double d0 = oracle::norm(x0 + td * s);
        for (double k : {0.0625, 0.25, 1.0, 4.0})
            for (std::size_t i = 0; i < dense::directions().size(); i += 8)
                weigh(nearest(td * -s + dense::directions()[i] * (k * d0)), s);
    }
    return worst;
}
// How far the written result strays.
inline Stray measure(const Swept &shape, Vec3 t, const Written &result, int positions = 33, double floor = 0) {
    return measure(shape, t, as_pieces(result), positions, floor);
}

// ---- where a guard turns ------------------------------------------------------------------------------

// Floats in order as integers: adjacent floats are adjacent integers (both zeros are 0).
inline std::int64_t float_order(float f) {
    const std::int64_t b = std::bit_cast<std::int32_t>(f);
    return b < 0 ? -(b & 0x7fffffff) : b;
}
inline float order_float(std::int64_t o) {
    return std::bit_cast<float>(std::int32_t(o < 0 ? ((-o) | std::int64_t(0x80000000)) : o));
}

// The adjacent floats where a family of sweeps turns from returning its written result to changing
// it, and the oracle's measure of the written result at both.
struct Turn {
    float kept = 0, changed = 0;
    Stray at_kept, at_changed;
    bool found = false;  // false: the family does not turn between the two given values
};

// `family` maps a float to a (shape, translation) pair; at `kept` the sweep returns its written
// result and at `changed` it does not.
template <class F>
Turn bisect_turn(F family, float kept, float changed) {
    const auto as_written = [&](float p) {
        const auto [shape, t] = family(p);
        return returned_as_written(Swept{shape}, t);
    };
    Turn out;
    if (!as_written(kept) || as_written(changed)) return out;
    std::int64_t k = float_order(kept), c = float_order(changed);
    while (k - c > 1 || c - k > 1) {
        const std::int64_t mid = k + (c - k) / 2;
        (as_written(order_float(mid)) ? k : c) = mid;
    }
    out.kept = order_float(k);
    out.changed = order_float(c);
    for (const auto &[p, m] : {std::pair{out.kept, &out.at_kept}, std::pair{out.changed, &out.at_changed}}) {
        const auto [shape, t] = family(p);
        *m = measure(Swept{shape}, t, *written(Swept{shape}, t));
    }
    out.found = true;
    return out;
}

}  // namespace sweep_probe

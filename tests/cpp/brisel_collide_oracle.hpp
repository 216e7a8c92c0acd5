// A double-precision oracle for the pair tests, independent of the code under test: exact point
// distances to every shape (signed inside the solids), dense samples of every surface with a
// bound on how far any surface point lies from the nearest sample, and a verdict that is Hit or
// Miss only when it holds with a margin, else Unsure (a case near the decision boundary, which the
// tests skip).
//
// Solids A and B touch iff some point of B lies in A. Sampling B's surface finds such a point
// unless one solid lies wholly inside the other, which a reference point of each, tested against
// the other's distance, settles. Signed distance is 1-Lipschitz, so the true minimum over B's
// surface is at least the sampled minimum less the cover radius.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include <brisel/capsule.hpp>
#include <brisel/convex_polygon.hpp>
#include <brisel/convex_polytope.hpp>
#include <brisel/cuboid.hpp>
#include <brisel/cylinder.hpp>
#include <brisel/plane.hpp>
#include <brisel/sphere.hpp>
#include <linal/vec.hpp>
#include <wendle/line.hpp>
#include <wendle/line_segment.hpp>
#include <wendle/ray.hpp>

namespace oracle {

using D3 = linal::DVec3;
inline constexpr double INF = std::numeric_limits<double>::infinity();

inline D3 widen(linal::Vec3 v) { return {double(v.x), double(v.y), double(v.z)}; }
inline double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 cross(D3 a, D3 b) { return linal::cross(a, b); }
inline double norm(D3 a) { return std::sqrt(dot(a, a)); }
inline D3 unit(D3 a) { return a / norm(a); }

// Two unit vectors completing a to an orthonormal frame.
inline void frame(D3 a, D3 &u, D3 &v) {
    const D3 h = std::fabs(a.x) < 0.6 ? D3{1, 0, 0} : D3{0, 1, 0};
    u = unit(cross(a, h));
    v = cross(a, u);
}

// Distance from p to the segment a + s*(b - a), s in [lo, hi] (infinite bounds allowed).
inline double point_piece_dist(D3 p, D3 a, D3 d, double lo, double hi) {
    const double dd = dot(d, d);
    double s = dd > 0 ? dot(p - a, d) / dd : 0.0;
    s = std::clamp(s, lo, hi);
    if (dd == 0) s = std::isfinite(lo) ? std::max(lo, std::min(0.0, hi)) : 0.0;
    return norm(p - (a + d * s));
}

// The least of a convex function over [lo, hi], by `iterations` steps of golden-section search
// (the bracket's midpoint or an end, whichever is lower).
template <class F>
double convex_min(F f, double lo, double hi, int iterations) {
    constexpr double phi = 0.6180339887498949;
    double x0 = lo, x1 = hi;
    for (int i = 0; i < iterations; ++i) {
        const double m1 = x1 - phi * (x1 - x0), m2 = x0 + phi * (x1 - x0);
        if (f(m1) <= f(m2)) x1 = m2;
        else x0 = m1;
    }
    return std::min({f(0.5 * (x0 + x1)), f(lo), f(hi)});
}

inline double point_segment_dist(D3 p, D3 a, D3 b) { return point_piece_dist(p, a, b - a, 0.0, 1.0); }

// Distance from p to the triangle abc.
inline double point_triangle_dist(D3 p, D3 a, D3 b, D3 c) {
    const D3 n = cross(b - a, c - a);
    const double nn = dot(n, n);
    if (nn > 0) {
        const D3 q = p - n * (dot(p - a, n) / nn);
        const bool in =
            dot(cross(b - a, q - a), n) >= 0 && dot(cross(c - b, q - b), n) >= 0 && dot(cross(a - c, q - c), n) >= 0;
        if (in) return std::fabs(dot(p - a, n)) / std::sqrt(nn);
    }
    return std::min({point_segment_dist(p, a, b), point_segment_dist(p, b, c), point_segment_dist(p, c, a)});
}

enum class Kind { Sphere, Capsule, Cylinder, Box, Polytope, Polygon, Plane, Piece };

// One shape in double precision. Solids report a signed distance (negative inside); the polygon
// and the line pieces are thin and report the plain distance.
struct Shape {
    Kind kind{};
    // sphere: c, r; capsule, cylinder: a, b, r; box: c, axes, h; plane: n (unit), d;
    // piece: a, d, lo, hi.
    D3 c{}, a{}, b{}, d{};
    double r = 0, lo = 0, hi = 0;
    D3 axes[3]{};
    double h[3]{};
    D3 n{};
    double off = 0;
    // polytope and polygon: vertices and faces (outward, counter-clockwise index loops);
    // a polygon is the single face 0..n-1.
    std::vector<D3> verts;
    std::vector<std::vector<int>> faces;
    std::vector<D3> face_n;
    std::vector<double> face_d;

    bool thin() const { return kind == Kind::Polygon || kind == Kind::Piece; }
};

inline Shape of(const brisel::Sphere &s) {
    Shape o;
    o.kind = Kind::Sphere;
    o.c = widen(s.center);
    o.r = s.radius;
    return o;
}
inline Shape of(const brisel::Capsule &k) {
    Shape o;
    o.kind = Kind::Capsule;
    o.a = widen(k.p1);
    o.b = o.a + widen(k.dir);
    o.r = k.radius;
    return o;
}
inline Shape of(const brisel::Cylinder &k) {
    Shape o = of(brisel::Capsule{k.p1, k.dir, k.radius, k.rdv, k.z_aligned});
    o.kind = Kind::Cylinder;
    return o;
}
// The box as its record describes it: an axis-aligned box is measured along the coordinate axes.
inline Shape of(const brisel::Cuboid &box) {
    Shape o;
    o.kind = Kind::Box;
    o.c = widen(box.center);
    for (int i = 0; i < 3; ++i) {
        o.axes[i] =
            box.axis_aligned ? D3{i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0} : widen(box.axes[i]);
        o.h[i] = box.half_extents[i];
    }
    return o;
}
inline Shape of(const brisel::Plane &p) {
    Shape o;
    o.kind = Kind::Plane;
    const double len = norm(widen(p.normal));
    o.n = widen(p.normal) / len;
    o.off = double(p.d) / len;
    return o;
}
inline Shape piece(D3 a, D3 d, double lo, double hi) {
    Shape o;
    o.kind = Kind::Piece;
    o.a = a;
    o.d = d;
    o.lo = lo;
    o.hi = hi;
    return o;
}
inline Shape of(const wendle::Line &l) { return piece(widen(l.origin), widen(l.dir), -INF, INF); }
inline Shape of(const wendle::Ray &l) { return piece(widen(l.origin), widen(l.dir), 0, INF); }
inline Shape of(const wendle::LineSegment &l) { return piece(widen(l.start), widen(l.end) - widen(l.start), 0, 1); }
inline Shape of(const brisel::ConvexPolygon &p) {
    Shape o;
    o.kind = Kind::Polygon;
    for (const auto &v : p.vertices_3d) o.verts.push_back(widen(v));
    std::vector<int> f;
    for (int i = 0; i < int(o.verts.size()); ++i) f.push_back(i);
    o.faces.push_back(f);
    // Newell's normal of the outline.
    D3 n{0, 0, 0};
    for (std::size_t i = 0; i < o.verts.size(); ++i) {
        const D3 a = o.verts[i], b = o.verts[(i + 1) % o.verts.size()];
        n = n + cross(a, b);
    }
    o.n = unit(n);
    return o;
}
// A polytope from its vertices and faces (outward counter-clockwise loops): the face planes are
// rebuilt here in double.
inline Shape polytope(const std::vector<D3> &verts, const std::vector<std::vector<int>> &faces) {
    Shape o;
    o.kind = Kind::Polytope;
    o.verts = verts;
    o.faces = faces;
    for (const auto &f : faces) {
        D3 n{0, 0, 0};
        for (std::size_t i = 0; i < f.size(); ++i) n = n + cross(verts[f[i]], verts[f[(i + 1) % f.size()]]);
        n = unit(n);
        o.face_n.push_back(n);
        o.face_d.push_back(dot(n, verts[f[0]]));
    }
    return o;
}

// Signed distance for solids, plain distance for thin shapes.
inline double sdf(const Shape &s, D3 p) {
    switch (s.kind) {
    case Kind::Sphere: return norm(p - s.c) - s.r;
    case Kind::Capsule: return point_segment_dist(p, s.a, s.b) - s.r;
    case Kind::Cylinder: {
        const D3 ax = s.b - s.a;
        const double len = norm(ax);
        const D3 u = ax / len;
        const double t = dot(p - s.a, u);
        const double rho = norm((p - s.a) - u * t);
        const double dr = rho - s.r;
        const double dz = std::max(-t, t - len);
        if (dr <= 0 && dz <= 0) return std::max(dr, dz);
        return std::hypot(std::max(dr, 0.0), std::max(dz, 0.0));
    }
    case Kind::Box: {
        double q[3];
        for (int i = 0; i < 3; ++i) q[i] = std::fabs(dot(p - s.c, s.axes[i])) - s.h[i];
        const double outside = std::sqrt(std::pow(std::max(q[0], 0.0), 2) + std::pow(std::max(q[1], 0.0), 2) +
                                         std::pow(std::max(q[2], 0.0), 2));
        return outside > 0 ? outside : std::max({q[0], q[1], q[2]});
    }
    case Kind::Plane: return dot(s.n, p) - s.off;
    case Kind::Piece: return point_piece_dist(p, s.a, s.d, s.lo, s.hi);
    case Kind::Polytope: {
        double inside = -INF;
        for (std::size_t i = 0; i < s.faces.size(); ++i) inside = std::max(inside, dot(s.face_n[i], p) - s.face_d[i]);
        if (inside <= 0) return inside;
        [[fallthrough]];
    }
    case Kind::Polygon: {
        double best = INF;
        for (const auto &f : s.faces)
            for (std::size_t i = 1; i + 1 < f.size(); ++i)
                best = std::min(best, point_triangle_dist(p, s.verts[f[0]], s.verts[f[i]], s.verts[f[i + 1]]));
        if (s.verts.size() == 1) best = norm(p - s.verts[0]);
        if (s.verts.size() == 2) best = point_segment_dist(p, s.verts[0], s.verts[1]);
        return best;
    }
    }
    return INF;
}

// A point inside the solid (for a thin shape, a point of it).
inline D3 ref_point(const Shape &s) {
    switch (s.kind) {
    case Kind::Sphere:
    case Kind::Box: return s.c;
    case Kind::Capsule:
    case Kind::Cylinder: return (s.a + s.b) * 0.5;
    case Kind::Piece: return s.a + s.d * std::clamp(0.0, s.lo, s.hi);
    default: {
        D3 m{0, 0, 0};
        for (const D3 &v : s.verts) m = m + v;
        return m / double(s.verts.size());
    }
    }
}

// A sphere holding the shape (unbounded shapes: none).
inline std::optional<std::pair<D3, double>> bound(const Shape &s) {
    switch (s.kind) {
    case Kind::Sphere: return std::pair{s.c, s.r};
    case Kind::Capsule:
    case Kind::Cylinder: return std::pair{(s.a + s.b) * 0.5, norm(s.b - s.a) * 0.5 + s.r};
    case Kind::Box: return std::pair{s.c, std::sqrt(s.h[0] * s.h[0] + s.h[1] * s.h[1] + s.h[2] * s.h[2])};
    case Kind::Polytope:
    case Kind::Polygon: {
        const D3 m = ref_point(s);
        double r = 0;
        for (const D3 &v : s.verts) r = std::max(r, norm(v - m));
        return std::pair{m, r};
    }
    default: return std::nullopt;
    }
}

// Samples of a surface (of a thin shape: of the shape itself) and the cover radius: every point
// of it lies within `cover` of a sample.
struct Samples {
    std::vector<D3> pts;
    double cover = 0;
};

inline void add_sphere_cap(Samples &out, D3 c, double r, D3 axis, double theta_max, int nt, int np) {
    D3 u, v;
    frame(axis, u, v);
    const double dt = theta_max / nt, dp = 2 * std::numbers::pi / np;
    for (int i = 0; i <= nt; ++i) {
        const double t = i * dt;
        for (int j = 0; j < (i == 0 ? 1 : np); ++j) {
            const double p = j * dp;
            out.pts.push_back(c + (axis * std::cos(t) + (u * std::cos(p) + v * std::sin(p)) * std::sin(t)) * r);
        }
    }
    out.cover = std::max(out.cover, r * (dt + dp) / 2);
}

// The side of a cylinder of radius r around a + s*(b - a), s in [0, 1].
inline void add_tube(Samples &out, D3 a, D3 b, double r, int ns, int np) {
    const D3 ax = b - a;
    const double len = norm(ax);
    D3 u, v;
    frame(ax / len, u, v);
    const double dp = 2 * std::numbers::pi / np;
    for (int i = 0; i <= ns; ++i)
        for (int j = 0; j < np; ++j) {
            const double p = j * dp;
            out.pts.push_back(a + ax * (double(i) / ns) + (u * std::cos(p) + v * std::sin(p)) * r);
        }
    out.cover = std::max(out.cover, 0.5 * (len / ns + r * dp));
}

inline void add_disc(Samples &out, D3 c, D3 axis, double r, int nr, int np) {
    D3 u, v;
    frame(axis, u, v);
    const double dp = 2 * std::numbers::pi / np;
    out.pts.push_back(c);
    for (int i = 1; i <= nr; ++i)
        for (int j = 0; j < np; ++j) {
            const double p = j * dp;
            out.pts.push_back(c + (u * std::cos(p) + v * std::sin(p)) * (r * i / nr));
        }
    out.cover = std::max(out.cover, 0.5 * (r / nr + r * dp));
}

inline void add_triangle(Samples &out, D3 a, D3 b, D3 c, int n) {
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j) out.pts.push_back(a + (b - a) * (double(i) / n) + (c - a) * (double(j) / n));
    const double longest = std::max({norm(b - a), norm(c - b), norm(a - c)});
    out.cover = std::max(out.cover, longest / n);
}

inline Samples surface(const Shape &s, int density = 1) {
    Samples out;
    const int k = density;
    switch (s.kind) {
    case Kind::Sphere: add_sphere_cap(out, s.c, s.r, {0, 0, 1}, std::numbers::pi, 48 * k, 96 * k); break;
    case Kind::Capsule: {
        const D3 ax = s.b - s.a;
        if (norm(ax) < 1e-9) {
            add_sphere_cap(out, s.a, s.r, {0, 0, 1}, std::numbers::pi, 48 * k, 96 * k);
            break;
        }
        add_tube(out, s.a, s.b, s.r, 32 * k, 96 * k);
        add_sphere_cap(out, s.b, s.r, unit(ax), std::numbers::pi / 2, 24 * k, 96 * k);
        add_sphere_cap(out, s.a, s.r, unit(ax) * -1.0, std::numbers::pi / 2, 24 * k, 96 * k);
        break;
    }
    case Kind::Cylinder: {
        const D3 ax = unit(s.b - s.a);
        add_tube(out, s.a, s.b, s.r, 32 * k, 96 * k);
        add_disc(out, s.a, ax, s.r, 24 * k, 96 * k);
        add_disc(out, s.b, ax, s.r, 24 * k, 96 * k);
        break;
    }
    case Kind::Box: {
        const int n = 24 * k;
        for (int f = 0; f < 3; ++f)
            for (double sign : {-1.0, 1.0}) {
                const int g = (f + 1) % 3, e = (f + 2) % 3;
                for (int i = 0; i <= n; ++i)
                    for (int j = 0; j <= n; ++j)
                        out.pts.push_back(s.c + s.axes[f] * (sign * s.h[f]) + s.axes[g] * (s.h[g] * (2.0 * i / n - 1)) +
                                          s.axes[e] * (s.h[e] * (2.0 * j / n - 1)));
                out.cover = std::max(out.cover, 0.5 * std::hypot(2 * s.h[g] / n, 2 * s.h[e] / n));
            }
        break;
    }
    case Kind::Polytope:
    case Kind::Polygon:
        for (const auto &f : s.faces)
            for (std::size_t i = 1; i + 1 < f.size(); ++i)
                add_triangle(out, s.verts[f[0]], s.verts[f[i]], s.verts[f[i + 1]], 40 * k);
        if (s.verts.size() <= 2)
            for (const D3 &v : s.verts) out.pts.push_back(v);
        break;
    case Kind::Piece: {
        // Pieces are sampled where they matter by the verdict; this is the bounded case only.
        const int n = 4000 * k;
        for (int i = 0; i <= n; ++i) out.pts.push_back(s.a + s.d * (s.lo + (s.hi - s.lo) * i / n));
        out.cover = 0.5 * norm(s.d) * (s.hi - s.lo) / n;
        break;
    }
    case Kind::Plane: break;
    }
    return out;
}

enum class Verdict { Hit, Miss, Unsure };

inline const char *name(Verdict v) { return v == Verdict::Hit ? "Hit" : v == Verdict::Miss ? "Miss" : "Unsure"; }

// The part of a line piece that can come within `reach` of the sphere (c, r): a bounded piece, or
// nothing when the piece stays farther.
inline std::optional<Shape> clip_piece(const Shape &p, D3 c, double r) {
    const double dd = dot(p.d, p.d);
    if (dd == 0) return p;
    const double t0 = dot(c - p.a, p.d) / dd;
    const double h2 = dot(c - p.a, c - p.a) - t0 * t0 * dd;
    if (h2 > r * r) return std::nullopt;
    const double w = std::sqrt((r * r - h2) / dd);
    const double lo = std::max(p.lo, t0 - w), hi = std::min(p.hi, t0 + w);
    if (lo > hi) return std::nullopt;
    return piece(p.a, p.d, lo, hi);
}

// Whether solid (or thin) a and b touch, decided with the margin; `sampled` is the shape whose
// surface is sampled and `solid` the one measured.
inline Verdict sample_verdict(const Shape &solid, const Shape &sampled, double margin, int density) {
    const Samples smp = surface(sampled, density);
    double g = INF;
    for (const D3 &p : smp.pts) {
        // The farthest face plane bounds a polytope's distance from below: skip the exact
        // distance where that bound cannot lower the minimum.
        if (solid.kind == Kind::Polytope) {
            double lower = -INF;
            for (std::size_t i = 0; i < solid.faces.size(); ++i)
                lower = std::max(lower, dot(solid.face_n[i], p) - solid.face_d[i]);
            if (lower >= g) continue;
        }
        g = std::min(g, sdf(solid, p));
    }
    // A solid wholly inside the sampled one leaves every sample outside it: its reference point
    // settles that case. A half-space is never inside a bounded shape.
    const bool check_ref = !sampled.thin() && solid.kind != Kind::Plane;
    const double ref = check_ref ? sdf(sampled, ref_point(solid)) : INF;
    if (g <= -margin || ref <= -margin) return Verdict::Hit;
    if (g - smp.cover > margin && ref > 0) return Verdict::Miss;
    return Verdict::Unsure;
}

// A line piece against a half-space: the lowest point of the piece along the normal.
inline Verdict piece_plane_verdict(const Shape &plane, const Shape &p, double margin) {
    const double base = dot(plane.n, p.a) - plane.off;
    const double slope = dot(plane.n, p.d);
    double m = base;
    if (slope > 0) m = std::isfinite(p.lo) ? base + slope * p.lo : -INF;
    if (slope < 0) m = std::isfinite(p.hi) ? base + slope * p.hi : -INF;
    if (m <= -margin) return Verdict::Hit;
    if (m > margin) return Verdict::Miss;
    return Verdict::Unsure;
}

// The verdict for any pair but two thin shapes or two planes (those have closed forms).
inline Verdict verdict(const Shape &a, const Shape &b, double margin = 1e-3, int density = 1) {
    if ((a.thin() && b.thin()) || (a.kind == Kind::Plane && b.kind == Kind::Plane)) return Verdict::Unsure;
    // The measured shape is never thin; a half-space is always measured.
    if (a.thin() || b.kind == Kind::Plane) return verdict(b, a, margin, density);
    if (b.kind == Kind::Piece) {
        if (a.kind == Kind::Plane) return piece_plane_verdict(a, b, margin);
        const auto bs = bound(a);
        const auto clipped = clip_piece(b, bs->first, bs->second + 2 * margin + 0.1);
        if (!clipped) return Verdict::Miss;
        return sample_verdict(a, *clipped, margin, density);
    }
    return sample_verdict(a, b, margin, density);
}

}  // namespace oracle

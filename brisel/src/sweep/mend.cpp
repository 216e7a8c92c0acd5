// What replaces a written result where it strays: the hull where there is one to lie in; where the
// move runs exactly along an axis or is too short to read, the least grown shape of the written kind
// that holds the shape, its size worked out in double and rounded up.
#include <algorithm>

#include "sweep.hpp"

namespace brisel::sweep {

namespace {

// The least ball that holds the balls of radius r around the points: centred in the middle of their
// box, its radius worked out in double and rounded up. The axis is zero, so the pair tests see the
// ball whatever the points.
template <class Axial>
Axial ball_around(std::initializer_list<D3> points, double r) {
    D3 lo = *points.begin(), hi = lo;
    for (const D3 &p : points) {
        lo = {fmin_inline(lo.x, p.x), fmin_inline(lo.y, p.y), fmin_inline(lo.z, p.z)};
        hi = {fmax_inline(hi.x, p.x), fmax_inline(hi.y, p.y), fmax_inline(hi.z, p.z)};
    }
    const Vec3 centre = linal::narrow((lo + hi) * 0.5);
    double far = 0.0;
    for (const D3 &p : points) far = fmax_inline(far, norm(p - wide(centre)));
    return Axial::from_dir(centre, {0.0f, 0.0f, 0.0f}, linal::narrow_up(far + r));
}

// A cylinder whose axis is read as a ball, lengthened so that its caps hold the moved ball: from
// the ball's back at the start to its front at the end, its radius and reach grown by the rounding
// of its coordinates, and grown again until it holds both balls in double. Where even that axis is
// read as a ball, the ball around both.
Cylinder lengthened(const Cylinder &c, Vec3 t) {
    const D3 from = wide(c.p1), to = wide(c.p1) + wide(t);
    const double r = static_cast<double>(c.radius);
    const D3 u = direction(wide(t));
    double grow = ROUNDING * (norm(from) + norm(to) + r);
    for (int i = 0; i < GROWTH_ROUNDS; ++i, grow *= GROWTH) {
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

// The written cylinder grown by what its rims reach past it: its radius by the across stray, each
// end along its own axis by the stray there (the end's rounding and the tilt it gives the caps,
// r sin phi at the rim), worked out in double, rounded outward and grown by the rounding of its
// coordinates until every rim lies inside it. Its axis is the written one scaled, so that rounding
// moves it (by an ulp of its start) but turns it no more than an ulp of its direction: a short axis
// turned by its start's rounding would lean a wide cap far out. With how far it grows, and how far at
// most it reaches past the swept cylinder: its growth, and the caps' lean both ways.
struct GrownCylinder {
    Cylinder shape;
    double growth, reach;
};
std::optional<GrownCylinder> grown(const Extension &x) {
    const double wl = norm(x.wdir);
    const D3 w = x.wdir / wl;
    const RimReach lost = rim_reach(x, x.wbase, x.wdir);
    const double across = fmax_inline(0.0, lost.across), start = fmax_inline(0.0, lost.start),
                 end = fmax_inline(0.0, lost.end);
    if (!std::isfinite(across + start + end)) return std::nullopt;
    double pad = 0.0;
    for (int i = 0; i <= GROWTH_ROUNDS; ++i) {
        const Vec3 p1 = linal::narrow(x.wbase - w * (start + pad));
        const Vec3 dir = linal::narrow(x.wdir * ((wl + start + end + 2.0 * pad) / wl));
        const Cylinder g = Cylinder::from_dir(p1, dir, linal::narrow_up(x.r + across + pad));
        if (!ball_like(g.dir)) {
            const RimReach left = rim_reach(x, wide(g.p1), wide(g.dir));
            if (left.across <= double(g.radius) - x.r && left.start <= 0.0 && left.end <= 0.0) {
                const double growth = fmax_inline(across, fmax_inline(start, end)) + pad;
                return GrownCylinder{g, growth, 2.0 * (growth + x.r * left.sine)};
            }
        }
        pad = pad > 0.0 ? pad * GROWTH : ROUNDING * (norm(x.wbase) + wl + start + end + x.r);
    }
    return std::nullopt;
}

// The piece's own size, beside which its growth is weighed: its radius and its length.
double size_of(const Extension &x) { return x.r + norm(x.wdir); }

// Moved exactly along its axis, the shape has no hull to lie in.
template <class Axial>
bool exactly_along(const Axial &c, Vec3 t) {
    return ball_like(c.dir) || !(norm(cross_d(c.dir, t)) > 0.0);
}

}  // namespace

// Capsule: where the written axis is read as a ball, the ball around the moved shape's ends; else
// the same axis with the radius grown by the stray (a ball's stray is at most its centre's distance
// from the written axis, largest at a corner of the exact axis's parallelogram, where no bound is
// given), where that is small beside the capsule or the move runs exactly along it; else the hull,
// which is exact.
std::optional<Capsule> mended(const Capsule &c, Vec3 t, const Capsule &written, bool forward, double stray) {
    const double r = static_cast<double>(c.radius);
    if (ball_like(written.dir) || !(stray < INF_D)) {
        const Extension x = extension(c, t, written, forward);
        const std::array<D3, 4> k = corners(x);
        if (ball_like(written.dir)) return ball_around<Capsule>({k[0], k[1], k[2], k[3]}, r);
        stray = 0.0;
        for (const D3 &p : k) stray = fmax_inline(stray, segment_distance(p, x.wbase, x.wdir));
    }
    if (!exactly_along(c, t) && !(stray <= GROWN_SHARE * (r + len_d(written.dir)))) return std::nullopt;
    return Capsule::from_dir(written.p1, written.dir, linal::narrow_up(r + stray));
}

// Cylinder: read as a ball, lengthened; else the written cylinder grown by what its rims reach past
// it, where that is small beside it, or reaches less past the swept cylinder than the hull does (the
// hull's edge capsules reach r past the caps), or the move runs exactly along it. Moved back along
// itself by nearly its own length, no axis is left to hold the discs: the ball around them.
std::optional<Cylinder> mended(const Cylinder &c, Vec3 t, const Cylinder &written, bool forward) {
    if (ball_like(c.dir)) return lengthened(c, t);
    const Extension x = extension(c, t, written, forward);
    const bool along = exactly_along(c, t);
    const std::array<D3, 4> k = corners(x);
    const auto ball = [&]() -> std::optional<Cylinder> {
        if (!along) return std::nullopt;
        return ball_around<Cylinder>({k[0], k[1], k[2], k[3]}, x.r);
    };
    if (ball_like(written.dir)) return ball();
    const std::optional<GrownCylinder> g = grown(x);
    if (!g) return ball();
    if (along || g->growth <= GROWN_SHARE * size_of(x) || g->reach < x.r) return g->shape;
    return std::nullopt;
}

// With the balls at both places held by the axis edges, the ball half way, of radius
// sqrt(r^2 + |pt - p|^2 / 4), holds the rest of the path: a point of the ball at p + s (pt - p) that
// neither end ball holds lies within that of the middle. Else the ball around both places.
Capsule mended_path_edge(Vec3 p, Vec3 pt, Vec3 t, float r, bool ends_held) {
    const D3 from = wide(p);
    const double rd = static_cast<double>(r);
    if (!ends_held) return ball_around<Capsule>({from, from + wide(t)}, rd);
    const D3 span = wide(pt) - from;
    const D3 mid = from + span * 0.5;
    const Vec3 centre = linal::narrow(mid);
    const double half = 0.5 * norm(span);
    const double radius = std::sqrt(rd * rd + half * half) + norm(mid - wide(centre));
    return Capsule::from_dir(centre, {0.0f, 0.0f, 0.0f}, linal::narrow_up(radius));
}

namespace {

// The written box's centre, each half extent reaching the box on its way (the box around the middle
// of the path, grown by half the move along each axis) and the rounding of that centre along the
// axis, worked out in double and rounded up: it holds the box, whatever the move across the axis
// and the rounding of the written centre and extents lose.
Cuboid grown_box(const Cuboid &b, Vec3 t) {
    Cuboid out = b;
    out.center = b.center + t * 0.5f;
    const D3 td = wide(t), off = (wide(b.center) + td * 0.5) - wide(out.center);
    for (int i = 0; i < 3; ++i) {
        const D3 a = wide(b.axes[i]);
        out.half_extents[i] = linal::narrow_up(double(b.half_extents[i]) + std::fabs(linal::dot(a, td)) * 0.5 +
                                               std::fabs(linal::dot(a, off)));
    }
    return out;
}

}  // namespace

// The axis the move runs most nearly along, where the written test takes it too and it holds;
// else the box around the path and the written centre's rounding.
std::variant<Cuboid, ConvexPolytope> mended(const Cuboid &b, Vec3 t, int m) {
    int best = m;
    double least = INF_D;
    for (int i = 0; i < 3; ++i) {
        const D3 x = cross_d(b.axes[i], t);
        const double l = linal::dot(x, x) / len_d(b.axes[i]) / len_d(b.axes[i]);
        if (l < least) least = l, best = i;
    }
    if (best != m && written_parallel(b.axes[best], t)) {
        const Cuboid other = written_extension(b, t, best);
        if (box_extension_holds(b, t, other)) return other;
    }
    return grown_box(b, t);
}

// A thin rectangle around the exact segment from a to b (a square around a where they coincide):
// the sweep of a piece the pair tests read as a point, moved further than they would see. Its frame
// runs along the segment, and it reaches the allowance at its middle beyond the segment on every
// side, which also holds the rounding of its frame.
ConvexPolygon thin_strip(D3 a, D3 b, double tl) {
    const D3 d = b - a;
    const double len = norm(d);
    const D3 u = len > 0.0 ? d / len : D3{1.0, 0.0, 0.0};
    const double frame = static_cast<double>(STRIP_FRAME);
    const D3 n = direction(linal::cross(u, std::fabs(u.y) < frame ? D3{0.0, 1.0, 0.0} : D3{1.0, 0.0, 0.0}));
    const Vec3 uf = linal::narrow(u), nf = linal::narrow(n), vf = linal::cross(uf, nf);
    const Vec3 c = linal::narrow((a + b) * 0.5);
    const D3 pa = a - wide(c), pb = b - wide(c);
    const double xa = linal::dot(pa, wide(uf)), xb = linal::dot(pb, wide(uf));
    const double ya = linal::dot(pa, wide(vf)), yb = linal::dot(pb, wide(vf));
    const double margin = allow(norm((a + b) * 0.5), tl);
    const float w = linal::narrow_up(fmax_inline(std::fabs(ya), std::fabs(yb)) + margin);
    const float lo = -linal::narrow_up(-fmin_inline(xa, xb) + margin),
                hi = linal::narrow_up(fmax_inline(xa, xb) + margin);
    return ConvexPolygon::with_axes(c, nf, uf, vf, {{lo, -w}, {hi, -w}, {hi, w}, {lo, w}});
}

// Along exactly, there is no parallelogram to lie in: a thin one around the path of the segment
// (which holds the point it may be read as).
ConvexPolygon mended(const wendle::LineSegment &s, Vec3 t, bool forward) {
    const Vec3 d = s.end - s.start;
    if (norm(cross_d(d, t)) == 0.0) {
        const D3 td = wide(t), a = wide(s.start), b = wide(s.start) + wide(d);
        const D3 lo = forward ? a : a + td, hi = forward ? b + td : b;
        return thin_strip(lo, hi, norm(td));
    }
    return segment_strip(s, t);
}

// Each point's square of half-width m holds the disc of radius m around it, so the hull of the
// squares' corners holds every point within m of the moved polygon, and so the polygon, whatever its
// corners' rounding, the chain's and the edge lines' lose (see PLANE_GROWTH).
ConvexPolygon grown_in_plane(const ConvexPolygon &p, Vec3 t) {
    const D3 td = wide(t);
    const double tx = linal::dot(td, wide(p.u_axis)), ty = linal::dot(td, wide(p.v_axis));
    std::vector<std::pair<double, double>> places;
    places.reserve(2 * p.vertices_2d.size());
    double far = 0.0;
    for (const Point2 &v : p.vertices_2d)
        for (const auto &q : {std::pair{double(v[0]), double(v[1])}, std::pair{double(v[0]) + tx, double(v[1]) + ty}}) {
            places.push_back(q);
            far = fmax_inline(far, std::hypot(q.first, q.second));
        }
    const double m = PLANE_GROWTH * (far + norm(td));
    std::vector<Point2> pts;
    pts.reserve(4 * places.size());
    for (const auto &[x, y] : places)
        for (const double sx : {-m, m})
            for (const double sy : {-m, m}) pts.push_back({linal::narrow_f32(x + sx), linal::narrow_f32(y + sy)});
    sort_points(pts);
    return ConvexPolygon::with_axes(p.center, p.normal, p.u_axis, p.v_axis, chain(pts, convex_corner).hull);
}

// The written rule drops a point within DUPLICATE of the last one kept in both coordinates. The pair
// tests' edge slack, far wider, holds it beside that one; the polygon's bounding radius, the largest
// frame distance of the points the written rule keeps, holds it only where it is no farther out, or
// within the allowance at its place.
std::vector<Point2> held_merge(const ConvexPolygon &polygon, const std::vector<Point2> &pts,
                               const std::vector<Point2> &merged, Vec3 t) {
    float bound = 0.0f;
    for (const Point2 &q : merged) bound = larger(bound, q[0] * q[0] + q[1] * q[1]);
    std::vector<Point2> kept;
    kept.reserve(pts.size());
    for (const Point2 &p : pts) {
        if (!kept.empty()) {
            const Point2 &last = kept.back();
            if (near_duplicates(last, p)) {
                if (p[0] * p[0] + p[1] * p[1] <= bound) continue;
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

// No direction to sweep along: the sphere itself, where the move (if any) holds. A move too long for
// single precision leaves it as it is: no result the pair tests could measure would hold it.
std::variant<Sphere, Capsule> sphere_unmoved(const Sphere &s, Vec3 t) {
    const D3 td = wide(t);
    const double tl = norm(td);
    const double r = static_cast<double>(s.radius);
    if (!(tl > 0.0 && tl < 1.0) || ball_holds(wide(s.center) + td, r, td, tl, r - len_d(s.center))) return s;
    return ball_around<Capsule>({wide(s.center), wide(s.center) + td}, r);
}

// The written capsule measured at the front half of the moved ball; where it strays, the ball
// around both places (an axis read as a ball), or the capsule grown by its stray.
std::variant<Sphere, Capsule> sphere_measured(const Sphere &s, Vec3 t, const Capsule &c) {
    const float r = s.radius;
    const bool none = c.rdv == 0.0f;
    const D3 td = wide(t), moved = wide(s.center) + td;
    const D3 stray = none ? td : end_stray(moved, wide(s.center) + wide(c.dir), direction(wide(c.dir)), 1.0);
    const double shell = static_cast<double>(r) - segment_distance({0.0, 0.0, 0.0}, wide(c.p1), read_axis(c.dir));
    if (ball_holds(moved, static_cast<double>(r), stray, norm(td), shell)) return c;
    if (none) return ball_around<Capsule>({wide(s.center), moved}, static_cast<double>(r));
    return Capsule::from_dir(s.center, c.dir, linal::narrow_up(double(r) + norm(stray)));
}

}  // namespace brisel::sweep

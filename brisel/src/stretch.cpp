#include <brisel/stretch.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include <brisel/axis.hpp>
#include <linal/narrow.hpp>

namespace brisel {
namespace {

constexpr float PARALLEL = 1e-10f;
// How far the strip of a line or ray reaches along it.
constexpr float REACH = 1e12f;
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr float POS_INF = std::numeric_limits<float>::infinity();

float length_sq(Vec3 a) { return linal::dot(a, a); }

// The direction of w, in double.
linal::DVec3 direction(linal::DVec3 w) { return w / std::sqrt(linal::dot(w, w)); }

// a x b in double. A product of two floats is exact there, so only the differences round, and the
// direction is right to the last bit however nearly parallel a and b are.
linal::DVec3 cross_d(Vec3 a, Vec3 b) { return linal::cross(linal::widen(a), linal::widen(b)); }

// a * (1 / sqrt(|a|^2)), with |a|^2 in the normal single-precision range; else in double (see
// stretch.hpp). A NaN component stays NaN either way.
Vec3 unit(Vec3 a) {
    const float l2 = length_sq(a);
    if (l2 >= std::numeric_limits<float>::min() && l2 <= std::numeric_limits<float>::max())
        return a * (1.0f / std::sqrt(l2));
    return linal::narrow(direction(linal::widen(a)));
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

// How far, per component, a plane normal computed in single precision may stray from the true
// direction before that replaces it (see stretch.hpp): 16 ulps of 1. A general normal strays by a
// few ulps; only nearly parallel vectors, which cancel in their cross product, stray further.
constexpr double TILT = 0x1p-20;

// `written`, the single-precision unit normal of the plane spanned by a and b, or, where it strays
// by more than TILT, the direction of a x b in double, rounded. (A piece spanned by the
// single-precision difference of two points, a segment or an edge, holds their exact difference to
// within the rounding of the points themselves.) A NaN keeps the written normal.
Vec3 untilted(Vec3 written, Vec3 a, Vec3 b) {
    const linal::DVec3 exact = direction(cross_d(a, b));
    const linal::DVec3 off = linal::widen(written) - exact;
    if (std::fabs(off.x) > TILT || std::fabs(off.y) > TILT || std::fabs(off.z) > TILT) return linal::narrow(exact);
    return written;
}

// How far a swept result may stray from the shape it was made from and still count as holding it,
// as a share of the size of its coordinates: a few units of their rounding. A point of the shape
// at s along the way lies at least as far from the origin as the shape's nearest point less
// s * |t|, so that distance plus |t| is the size every point of the sweep rounds at. The written
// formulas are kept wherever they stay within it.
constexpr double ROUNDING = 0x1p-20;
constexpr double INF_D = std::numeric_limits<double>::infinity();

double len_sq_d(Vec3 a) { return linal::dot(linal::widen(a), linal::widen(a)); }
double len_d(Vec3 a) { return std::sqrt(len_sq_d(a)); }

// The distance from the origin to the piece a + s * d, s in [lo, hi] (a zero d: to a), in double.
double origin_distance(Vec3 a, Vec3 d, double lo, double hi) {
    const linal::DVec3 ad = linal::widen(a), dd = linal::widen(d);
    const double dd2 = linal::dot(dd, dd);
    double s = dd2 > 0.0 ? -linal::dot(ad, dd) / dd2 : 0.0;
    if (s < lo) s = lo;
    if (s > hi) s = hi;
    const linal::DVec3 q = ad + dd * s;
    return std::sqrt(linal::dot(q, q));
}

// The size of a swept solid around a piece, `thickness` out from it, moved by t.
double sweep_size(double piece_distance, double thickness, Vec3 t) {
    return std::fmax(piece_distance - thickness, 0.0) + len_d(t);
}

// An extended result leaves out the part of t across the axis. It strays by |axis x t| / lever,
// where the lever is what turns that cross product into a distance (for a line, |axis|; for an
// axis moved along itself, also the length it grows to), and it holds the shape while that is at
// most ROUNDING * size. Decided in double, where the products of the cross product are exact. A
// zero axis or t is along; anything not finite is not.
bool along(Vec3 axis, Vec3 t, double lever_sq, double size) {
    const linal::DVec3 c = cross_d(axis, t);
    const double bound = (ROUNDING * size) * (ROUNDING * size) * lever_sq;
    return std::isfinite(bound) && linal::dot(c, c) <= bound;
}

// The written test, |axis x t|^2 < 1e-10. It is absolute: alone it lets a short axis stray by up
// to 1e-5 / |axis|.
bool written_parallel(Vec3 axis, Vec3 t) { return length_sq(linal::cross(axis, t)) < PARALLEL; }

// An extended result is taken where the written test takes it and it also holds the shape.
bool parallel(Vec3 axis, Vec3 t, double lever_sq, double size) {
    return written_parallel(axis, t) && along(axis, t, lever_sq, size);
}

// An axis moved along itself grows to at least the longer of the axis and t: that is its lever.
double moved_axis_lever_sq(Vec3 axis, Vec3 t) { return std::fmax(len_sq_d(axis), len_sq_d(t)); }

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

// ---- capsule and cylinder -----------------------------------------------------------------------

// An axis of squared length at most the machine epsilon makes a capsule or cylinder the ball of its
// radius at p1 to the pair tests.
bool ball_like(Vec3 dir) { return axis_rdv(dir) == 0.0f; }

// The ball that holds the balls of radius r at `from` and at `from` + t: centred between them, its
// radius grown by half the way. (Its axis t stays ball-like: the pair tests see the ball alone.)
template <class Axial>
Axial ball_between(Vec3 from, Vec3 t, float r) {
    return Axial::from_dir(from + t * 0.5f, t, r + std::sqrt(length_sq(t)) * 0.5f);
}

// The extended cylinder keeps the written axis (p2 + t) - p1 unless its rounding, which is that of
// the coordinates (far from the origin, large against a short axis), tilts the caps enough to move
// the rim or the end by more than ROUNDING * size; then the axis is dir + t, rounded once. A
// ball-like cylinder, a ball at p1 to the pair tests, is lengthened by its radius at both ends
// instead, so that the moved balls fit in it; when even that axis is ball-like, the ball that
// holds both.
Cylinder extended(const Cylinder &c, Vec3 t, Cylinder written, bool forward, double size) {
    const float r = c.radius;
    if (ball_like(c.dir)) {
        if (length_sq(t) == 0.0f) return written;
        const Vec3 u = unit(t) * r;
        const Vec3 start = c.p1 - u;
        const Cylinder longer = Cylinder::from_dir(start, ((c.p1 + t) + u) - start, r);
        return ball_like(longer.dir) ? ball_between<Cylinder>(c.p1, t, r) : longer;
    }
    const linal::DVec3 want = forward ? linal::widen(c.dir) + linal::widen(t) : linal::widen(c.dir) - linal::widen(t);
    const linal::DVec3 off = linal::widen(written.dir) - want;
    const double len = std::sqrt(linal::dot(want, want));
    if (std::sqrt(linal::dot(off, off)) * (len + static_cast<double>(r)) <= ROUNDING * size * len) return written;
    return forward ? Cylinder::from_dir(c.p1, c.dir + t, r) : Cylinder::from_dir(c.p1 + t, c.dir - t, r);
}

// A ball-like capsule stays one when moved a little along itself; when the move is more than
// rounding, the ball between its two places holds it.
Capsule extended(const Capsule &c, Vec3 t, Capsule written, bool, double size) {
    if (ball_like(written.dir) && len_d(t) > ROUNDING * size) return ball_between<Capsule>(c.p1, t, c.radius);
    return written;
}

// A cylinder's caps turn with its axis: an extended cylinder strays by the part of t across the
// axis and, at its rim, by the radius times the angle that part turns the axis by.
double lever_sq(const Capsule &c, Vec3 t) { return moved_axis_lever_sq(c.dir, t); }
double lever_sq(const Cylinder &c, Vec3 t) {
    const double a = len_sq_d(c.dir);
    const double arm = std::sqrt(a) + static_cast<double>(c.radius);
    return a * moved_axis_lever_sq(c.dir, t) / (arm * arm);
}

template <class Axial>
std::variant<Axial, AxialHull> stretch_axial(const Axial &c, Vec3 t) {
    Vec3 p1 = c.p1;
    Vec3 p2 = c.p1 + c.dir;
    const float r = c.radius;
    const double size = sweep_size(origin_distance(c.p1, c.dir, 0.0, 1.0), static_cast<double>(r), t);
    if (parallel(c.dir, t, lever_sq(c, t), size)) {
        const bool forward = linal::dot(c.dir, t) >= 0.0f;
        if (forward) p2 = p2 + t;
        else p1 = p1 + t;
        return extended(c, t, Axial::from_dir(p1, p2 - p1, r), forward, size);
    }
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
                                       Capsule::from_dir(p1, p1t - p1, r), Capsule::from_dir(p2, p2t - p2, r)};
    return AxialHull{std::move(slab), edges};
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

float turn(const Point2 &a, const Point2 &b, const Point2 &p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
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

// Whether p lies strictly left of the line from a to b, decided exactly: expanded, the turn is a
// sum of six products of two floats, each exact in double, and their sum is kept exactly as an
// expansion, whose largest component has its sign. Not finite: false.
bool left_exactly(const Point2 &a, const Point2 &b, const Point2 &p) {
    const auto m = [](float x, float y) { return static_cast<double>(x) * static_cast<double>(y); };
    const double terms[6] = {m(b[0], p[1]),  -m(b[0], a[1]), -m(a[0], p[1]),
                             -m(b[1], p[0]), m(b[1], a[0]),  m(a[1], p[0])};
    std::array<double, 12> e{};
    std::size_t n = 0;
    for (double x : terms) {
        if (!std::isfinite(x)) return false;
        grow(e, n, x);
    }
    for (std::size_t i = n; i-- > 0;)
        if (e[i] != 0.0) return e[i] > 0.0;
    return false;
}

// The chain drops b where the single-precision turn says so (a point within its rounding of the
// line adds nothing), and also where that turn keeps a point that is not strictly convex: a reflex
// micro-edge would turn its outward normal inwards and cut the hull.
bool drop(const Point2 &a, const Point2 &b, const Point2 &p) {
    const float k = turn(a, b, p);
    if (k <= 0.0f) return true;
    return std::isfinite(k) && !left_exactly(a, b, p);
}

// The hull of the polygon and its copy moved by t2, counter-clockwise from the least point, no
// collinear points.
std::vector<Point2> moved_hull(std::span<const Point2> vertices, Point2 t2) {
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
        if (!kept.empty() && std::fabs(p[0] - kept.back()[0]) < 1e-7f && std::fabs(p[1] - kept.back()[1]) < 1e-7f)
            continue;
        kept.push_back(p);
    }
    if (kept.size() <= 2) return kept;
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

}  // namespace

std::variant<Capsule, AxialHull> stretch(const Capsule &c, Vec3 t) { return stretch_axial(c, t); }
std::variant<Cylinder, AxialHull> stretch(const Cylinder &c, Vec3 t) { return stretch_axial(c, t); }

std::variant<Cuboid, ConvexPolytope> stretch(const Cuboid &b, Vec3 t) {
    const auto &a = b.axes;
    const auto &h = b.half_extents;
    for (int m = 0; m < 3; ++m) {
        if (!written_parallel(a[m], t)) continue;
        Cuboid out = b;
        out.center = b.center + t * 0.5f;
        out.half_extents[m] = h[m] + std::fabs(linal::dot(a[m], t)) * 0.5f;
        return out;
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
        if (!(std::fabs(r.hi - r.lo) > 1e-6f)) continue;
        const bool repeated = std::any_of(planes.begin(), planes.end(),
                                          [&](const HalfSpace &h) { return linal::dot(c, h.normal) > 0.9999f; });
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
    if (std::fabs(tn) < 1e-6f) {
        const Point2 t2{linal::dot(t, p.u_axis), linal::dot(t, p.v_axis)};
        return ConvexPolygon::with_axes(c, n, p.u_axis, p.v_axis, moved_hull(p.vertices_2d, t2));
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
    const auto holds = [&](Vec3 ne, float de) {
        return std::none_of(v.begin(), v.end(), [&](const Vec3 &x) {
            return static_cast<double>(linal::dot(ne, x)) - static_cast<double>(de) > ROUNDING * (len_d(x) + moved);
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
        if (len < 1e-10f) continue;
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
// only where the move across it, its lever |dir|, is also within rounding of its size; where the
// written test already makes a strip, the strip holds the line and stays.
std::variant<wendle::Line, ConvexPolygon> stretch(const wendle::Line &l, Vec3 t) {
    const double size = sweep_size(origin_distance(l.origin, l.dir, -INF_D, INF_D), 0.0, t);
    if (parallel(l.dir, t, len_sq_d(l.dir), size)) return l;
    return line_strip(l.origin, l.dir, t, -REACH, REACH);
}

std::variant<wendle::Ray, ConvexPolygon> stretch(const wendle::Ray &r, Vec3 t) {
    const Vec3 o = r.origin;
    if (parallel(r.dir, t, len_sq_d(r.dir), sweep_size(origin_distance(o, r.dir, 0.0, INF_D), 0.0, t)))
        return wendle::Ray{linal::dot(r.dir, t) < 0.0f ? o + t : o, r.dir};
    return line_strip(o, r.dir, t, 0.0f, REACH);
}

std::variant<wendle::LineSegment, ConvexPolygon> stretch(const wendle::LineSegment &s, Vec3 t) {
    const Vec3 d = s.end - s.start;
    const double size = sweep_size(origin_distance(s.start, d, 0.0, 1.0), 0.0, t);
    if (parallel(d, t, moved_axis_lever_sq(d, t), size)) {
        const wendle::LineSegment out = linal::dot(d, t) >= 0.0f ? wendle::LineSegment{s.start, s.end + t}
                                                                 : wendle::LineSegment{s.start + t, s.end};
        // A piece too short for the pair tests to see its direction is its start to them, which
        // leaves out a move of more than rounding; the parallelogram holds it instead, where d and
        // t span one.
        const linal::DVec3 span = cross_d(d, t);
        const bool point_like = ball_like(out.end - out.start) && len_d(t) > ROUNDING * size;
        if (!point_like || linal::dot(span, span) == 0.0) return out;
    }
    const Vec3 n = untilted(unit_cross(d, t), d, t);
    const Vec3 c = s.start + (d + t) * 0.5f;
    return strip(n, c, {s.start, s.end, s.end + t, s.start + t});
}

std::variant<Sphere, Capsule> stretch(const Sphere &s, Vec3 t) {
    const float k = 1.0f / std::sqrt(length_sq(t));
    if (!(std::isfinite(k) && k > 0.0f) || length_sq(t * k) < EPSILON) return s;
    const Capsule c = Capsule::from_dir(s.center, (s.center + t) - s.center, s.radius);
    // Moved less than the pair tests can see of an axis, but more than rounding: the ball between
    // the two places.
    const double size = sweep_size(len_d(s.center), static_cast<double>(s.radius), t);
    if (ball_like(c.dir) && len_d(t) > ROUNDING * size) return ball_between<Capsule>(s.center, t, s.radius);
    return c;
}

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
            for (std::size_t i = 0; i < items.len(); ++i) sweep(items.sphere(i));
        } else if constexpr (k == Kind::points) {
            for (const Point &p : items.items) put(wendle::LineSegment{to_vec3(p), to_vec3(p) + t});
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

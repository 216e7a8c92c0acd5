// The written formulas of the sweeps: the hulls, the strips and the in-plane polygon's points and
// chain. Hull normals and box axes are unit vectors as written, except where the written formula
// gives no finite direction (see stretch.hpp).
#include <algorithm>
#include <utility>

#include "sweep.hpp"

namespace brisel::sweep {

Vec3 unit(Vec3 a) {
    const float l2 = length_sq(a);
    if (l2 >= std::numeric_limits<float>::min() && l2 <= std::numeric_limits<float>::max())
        return a * (1.0f / std::sqrt(l2));
    return linal::narrow(direction(wide(a)));
}

Vec3 unit_cross(Vec3 a, Vec3 b) {
    const Vec3 c = linal::cross(a, b);
    const float l2 = length_sq(c);
    if (l2 >= std::numeric_limits<float>::min() && l2 <= std::numeric_limits<float>::max())
        return c * (1.0f / std::sqrt(l2));
    return linal::narrow(direction(cross_d(a, b)));
}

// (A piece spanned by the single-precision difference of two points, a segment or an edge, holds
// their exact difference to within the rounding of the points themselves.) A NaN keeps the written
// normal.
Vec3 untilted(Vec3 written, Vec3 a, Vec3 b) {
    const D3 exact = direction(cross_d(a, b));
    const D3 off = wide(written) - exact;
    if (std::fabs(off.x) > TILT || std::fabs(off.y) > TILT || std::fabs(off.z) > TILT) return linal::narrow(exact);
    return written;
}

namespace {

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

}  // namespace

// ---- hulls ----------------------------------------------------------------------------------------

template <class Axial>
AxialHull written_hull(const Axial &c, Vec3 t) {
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
                                       Capsule::from_dir(p1, p1t - p1, r), Capsule::from_dir(p2, p2t - p2, r)};
    return AxialHull{std::move(slab), edges};
}
template AxialHull written_hull(const Capsule &, Vec3);
template AxialHull written_hull(const Cylinder &, Vec3);

ConvexPolytope written_hull(const Cuboid &b, Vec3 t) {
    const auto &a = b.axes;
    const auto &h = b.half_extents;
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

ConvexPolytope written_sweep(const ConvexPolytope &p, Vec3 t) {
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
        if (!(std::fabs(r.hi - r.lo) > FACE_SPAN)) continue;
        const bool repeated = std::any_of(planes.begin(), planes.end(),
                                          [&](const HalfSpace &h) { return linal::dot(c, h.normal) > FACE_REPEAT; });
        if (!repeated) planes.push_back({c, r.hi});
    }
    Cuboid box = p.obb;
    box.center = p.obb.center + t * 0.5f;
    for (int i = 0; i < 3; ++i)
        box.half_extents[i] = p.obb.half_extents[i] + std::fabs(linal::dot(p.obb.axes[i], t)) * 0.5f;
    return ConvexPolytope{std::move(planes), std::move(v), box};
}

ConvexPolytope prism(const ConvexPolygon &p, Vec3 t) {
    const Vec3 c = p.center, n = p.normal;
    const float tn = linal::dot(t, n);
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
            const float q = linal::dot(ne, x);
            return !(q <= de) && static_cast<double>(q) - static_cast<double>(de) > allow(len_d(x), moved);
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
        if (len < SIDE_FLOOR) continue;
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

// ---- the strips of the line kinds ----------------------------------------------------------------

namespace {

// The polygon through four world points, in the plane spanned by the direction and t, with the axes
// that ConvexPolygon::make would choose for that normal and the given frame origin.
ConvexPolygon strip(Vec3 n, Vec3 centre, const std::array<Vec3, 4> &world) {
    const Vec3 h = std::fabs(n.y) < STRIP_FRAME ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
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

}  // namespace

ConvexPolygon segment_strip(const wendle::LineSegment &s, Vec3 t) {
    const Vec3 d = s.end - s.start;
    const Vec3 n = untilted(unit_cross(d, t), d, t);
    const Vec3 c = s.start + (d + t) * 0.5f;
    return strip(n, c, {s.start, s.end, s.end + t, s.start + t});
}

// Single precision keeps no detail of a point 1e12 away, so the frame is not taken from world points
// out there: its origin is the middle of the path of the piece's origin o, its first axis runs along
// the line and its second across it (u x v = -n, as ConvexPolygon::make has it). A frame point is
// then o's own frame coordinates (at the start, or at the end, o + t) plus the exact (distance, 0)
// of the point's offset along the line, and the strip's width is the across part of t to the last
// bit.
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

// ---- the in-plane polygon ------------------------------------------------------------------------

namespace {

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

}  // namespace

std::vector<Point2> moved_points(const ConvexPolygon &polygon, Point2 t2) {
    const std::size_t n = polygon.vertices_2d.size();
    std::vector<Point2> pts(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 &p = polygon.vertices_2d[i];
        pts[2 * i] = p;
        pts[2 * i + 1] = {p[0] + t2[0], p[1] + t2[1]};
    }
    sort_points(pts);
    return pts;
}

namespace {

// A stable sort: a few points by insertion, in place (no buffer to allocate), more by merging.
template <class Less>
void stable_sort_points(std::vector<Point2> &pts, Less less) {
    if (pts.size() > 32) {
        std::stable_sort(pts.begin(), pts.end(), less);
        return;
    }
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const Point2 p = pts[i];
        std::size_t j = i;
        for (; j > 0 && less(p, pts[j - 1]); --j) pts[j] = pts[j - 1];
        pts[j] = p;
    }
}

}  // namespace

// (Without a NaN, `before` is `<`: the plain order, which the sort inlines.)
void sort_points(std::vector<Point2> &pts) {
    const bool numbers = std::none_of(pts.begin(), pts.end(), [](const Point2 &p) { return std::isnan(p[0] + p[1]); });
    if (numbers)
        stable_sort_points(
            pts, [](const Point2 &a, const Point2 &b) { return a[0] < b[0] || (!(b[0] < a[0]) && a[1] < b[1]); });
    else stable_sort_points(pts, point_before);
}

std::vector<Point2> written_merge(const std::vector<Point2> &pts) {
    std::vector<Point2> kept;
    kept.reserve(pts.size());
    for (const Point2 &p : pts) {
        if (!kept.empty()) {
            const Point2 &last = kept.back();
            if (near_duplicates(last, p)) continue;
        }
        kept.push_back(p);
    }
    return kept;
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

bool not_reflex(const Point2 &a, const Point2 &b, const Point2 &p) {
    return clearly_left(turn(a, b, p)) || turn_sign(a, b, p) >= 0;
}

Corner convex_corner(const Point2 &a, const Point2 &b, const Point2 &p) {
    const Turn k = turn(a, b, p);
    if (!(k.l - k.r > 0.0f)) return Corner::drop;
    if (clearly_left(k)) return Corner::keep;
    return turn_sign(a, b, p) >= 0 ? Corner::close : Corner::drop;
}

}  // namespace brisel::sweep

// One entry per kind: the written result; where it holds, quickly by the single-precision bounds or
// measured in double, that result to the bit; else its mend. The scene sweep puts each piece where
// its kind belongs.
#include <utility>

#include "sweep.hpp"

namespace brisel {

using namespace sweep;

namespace {

// ---- capsule and cylinder -----------------------------------------------------------------------

// The path edges measured in double, and mended where they lose the path: out of line, as most hulls
// hold by the single-precision bound.
template <class Axial>
[[gnu::noinline]] void mend_path_edges(AxialHull &h, const Axial &c, Vec3 t, bool ends_held) {
    const Vec3 p1 = c.p1, p2 = c.p1 + c.dir, p1t = p1 + t, p2t = p2 + t;
    const D3 from = wide(h.edges[0].p1), dir = wide(h.edges[0].dir);
    constexpr bool flat = std::is_same_v<Axial, Cylinder>;
    const PathEnd ends[2] = {{from, -dir, ends_held, flat}, {from + dir, dir, ends_held, flat}};
    const Vec3 places[2][2] = {{p1, p1t}, {p2, p2t}};
    for (int i = 0; i < 2; ++i) {
        const auto [p, pt] = places[i];
        if (!path_edge_holds(p, pt, t, c.radius, ends[i]))
            h.edges[2 + i] = mended_path_edge(p, pt, t, c.radius, ends_held);
    }
}

// The hull, its path edges mended where the pair tests read them as balls and they lose the path.
template <class Axial>
AxialHull stretch_hull(const Axial &c, Vec3 t) {
    AxialHull h = written_hull(c, t);
    const Vec3 p1 = c.p1, p2 = c.p1 + c.dir, p1t = p1 + t, p2t = p2 + t;
    // Only a path too short for the pair tests to read is ever measured; the ends are read as
    // segments in every hull but the thinnest.
    const bool short1 = ball_like(p1t - p1), short2 = ball_like(p2t - p2);
    if (!short1 && !short2) return h;
    const bool ends_held = !ball_like(h.edges[0].dir) && !ball_like(h.edges[1].dir);
    const bool held1 = path_edge_holds_quickly(p1, p1t, t, c.radius);
    const bool held2 = path_edge_holds_quickly(p2, p2t, t, c.radius);
    if (ends_held && held1 && held2) return h;
    mend_path_edges(h, c, t, ends_held);
    return h;
}

// The extension measured in double, and mended where it strays: out of line, so that a sweep that
// holds by the single-precision bounds pays for none of it.
template <class Axial>
[[gnu::noinline]] std::variant<Axial, AxialHull> axial_measured(const Axial &c, Vec3 t) {
    const Extended<Axial> w = written_extension(c, t);
    constexpr bool cylinder = std::is_same_v<Axial, Cylinder>;
    const ExtensionVerdict v =
        extension_verdict(c.p1, c.dir, t, w.forward, w.shape.p1, w.shape.dir, c.radius, cylinder && !ball_like(c.dir));
    if (v.verdict == Verdict::holds ||
        (v.verdict == Verdict::unsure && extension_holds_in_detail(c, t, w.shape, w.forward)))
        return w.shape;
    std::optional<Axial> m;
    if constexpr (cylinder) m = mended(c, t, w.shape, w.forward);
    else m = mended(c, t, w.shape, w.forward, v.stray);
    if (m) return *m;
    return stretch_hull(c, t);
}

// On t's components and with the written extension made where it is returned, as the sphere's
// sweep (see there): a written result held in memory for the slow path, or t spilled and reloaded
// in pairs, stalls a call that otherwise takes a few nanoseconds.
template <class Axial>
[[gnu::noinline]] std::variant<Axial, AxialHull> stretch_axial(const Axial &c, float tx, float ty, float tz) {
    const Vec3 t{tx, ty, tz};
    if (!written_parallel(c.dir, t)) return stretch_hull(c, t);
    const Extended<Axial> w = written_extension(c, t);
    if (extension_holds_quickly<Axial>(c.p1, c.dir, t, w.forward, w.shape.dir, c.radius))
        return Axial::from_dir(w.shape.p1, w.shape.dir, w.shape.radius);
    // A capsule that surely strays, by little beside itself, is grown without the measure.
    if constexpr (std::is_same_v<Axial, Capsule>)
        if (const auto grown = grown_radius_quickly(c.p1, c.dir, t, w.forward, w.shape.p1, w.shape.dir, c.radius))
            return Capsule::from_dir(w.shape.p1, w.shape.dir, *grown);
    return axial_measured(c, t);
}

}  // namespace

std::variant<Capsule, AxialHull> stretch(const Capsule &c, Vec3 t) { return stretch_axial(c, t.x, t.y, t.z); }
std::variant<Cylinder, AxialHull> stretch(const Cylinder &c, Vec3 t) { return stretch_axial(c, t.x, t.y, t.z); }

// ---- box and polytope ---------------------------------------------------------------------------

namespace {

// The written box measured in double, and mended where it strays: out of line, as the capsule's.
[[gnu::noinline]] std::variant<Cuboid, ConvexPolytope> box_measured(const Cuboid &b, Vec3 t, int m) {
    const Cuboid w = written_extension(b, t, m);
    if (box_holds_widely(b, t, m, w) || box_extension_holds(b, t, w)) return w;
    return mended(b, t, m);
}

}  // namespace

// The box extends along the first axis the written test takes, where that holds it.
std::variant<Cuboid, ConvexPolytope> stretch(const Cuboid &b, Vec3 t) {
    for (int m = 0; m < 3; ++m) {
        if (!written_parallel(b.axes[m], t)) continue;
        if (box_holds_quickly(b, t, m)) {
            std::variant<Cuboid, ConvexPolytope> out{std::in_place_index<0>, b};
            extend_written(*std::get_if<0>(&out), t, m);
            return out;
        }
        return box_measured(b, t, m);
    }
    return written_hull(b, t);
}

ConvexPolytope stretch(const ConvexPolytope &p, Vec3 t) { return written_sweep(p, t); }

// ---- polygon ------------------------------------------------------------------------------------

std::variant<ConvexPolygon, ConvexPolytope> stretch(const ConvexPolygon &p, Vec3 t) {
    const float tn = linal::dot(t, p.normal);
    if (!(std::fabs(tn) < IN_PLANE && stays_in_plane(p, t, tn))) return prism(p, t);
    const Point2 t2{linal::dot(t, p.u_axis), linal::dot(t, p.v_axis)};
    const std::vector<Point2> pts = moved_points(p, t2);
    const auto polygon = [&](std::vector<Point2> hull) {
        return ConvexPolygon::with_axes(p.center, p.normal, p.u_axis, p.v_axis, std::move(hull));
    };
    const auto written_chain = [](const std::vector<Point2> &kept) {
        return chain(kept, [](const Point2 &a, const Point2 &b, const Point2 &q) { return written_corner(a, b, q); });
    };
    // The written rule merges near-duplicates, then takes the chain.
    const bool merged = merges(pts);
    std::vector<Point2> merge = merged ? written_merge(pts) : std::vector<Point2>{};
    Chain w = written_chain(merged ? merge : pts);
    bool convex = !w.close || every_corner_convex(w.hull);
    ConvexPolygon out = polygon(std::move(w.hull));
    if (convex && !w.lost) {
        if (!merged && plane_holds_quickly(out, t)) return out;
        // The points a merge drops lie anywhere along the outline: each is measured where it lies.
        if (merged && plane_points_held(p, t, out)) return out;
    }
    // Merged only where the polygon's bound still holds the points or that loses less than the
    // allowance at their place.
    if (merged) {
        merge = held_merge(p, pts, merge, t);
        w = written_chain(merge);
        convex = !w.close || every_corner_convex(w.hull);
        out = polygon(std::move(w.hull));
    }
    const std::vector<Point2> &kept = merged ? merge : pts;
    // The single-precision chain kept a corner that is not convex to the last bit; where its edges
    // then leave a point out, the corner goes.
    if (!convex && !holds_points(out, kept, t)) out = polygon(chain(kept, convex_corner).hull);
    // The moved points round where their plane coordinates do, far from the origin's place in a
    // frame whose origin lies far from it; where that loses them, the hull grows by its rounding.
    if (plane_points_held(p, t, out)) return out;
    return grown_in_plane(p, t);
}

// ---- the line kinds -----------------------------------------------------------------------------

// A line's shape does not depend on the length of its direction, but the written test does: alone
// it keeps a short line unchanged under a move that carries it well away. The line stays itself
// where the part of the move across it holds at the moved line; a line whose direction the pair
// tests read as none is the point at its origin, and stays where that point's move holds.
std::variant<wendle::Line, ConvexPolygon> stretch(const wendle::Line &l, Vec3 t) {
    if (written_parallel(l.dir, t)) {
        if (across_quickly(l.dir, t) || across_at_distance(l.origin, l.dir, t)) return l;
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
        const wendle::Ray w = written_extension(r, t);
        // The moved origin rounds within the allowance at its own place.
        if (across_quickly(r.dir, t) || across_at_distance(r.origin, r.dir, t)) return w;
        const bool back = linal::dot(r.dir, t) < 0.0f;
        const D3 od = wide(o), td = wide(t), moved = od + td, got = wide(w.origin);
        if (ball_like(r.dir)) {
            const D3 far = back ? od : moved;
            if (ball_holds(far, 0.0, far - got, norm(td))) return w;
            if (norm(cross_d(r.dir, t)) == 0.0) return thin_strip(od, moved, norm(td));
        } else {
            const D3 d = wide(r.dir);
            // The moved origin rounds; where it lands past the exact one, the ray misses the rest.
            const D3 start = back ? end_stray(moved, got, direction(d), -1.0) : D3{0.0, 0.0, 0.0};
            const double far = back ? line_distance(od, d, 0.0, INF_D) : line_distance(moved, d, 0.0, INF_D);
            if ((line_holds(r.dir, t, far) || (back && ray_moved_back_holds(od, d, td, got))) &&
                ball_holds(moved, 0.0, start, norm(td)))
                return w;
        }
    }
    return line_strip(o, r.dir, t, 0.0f, REACH);
}

namespace {

// The segment extended along itself, measured in double, and mended where it strays.
[[gnu::noinline]] std::variant<wendle::LineSegment, ConvexPolygon>
segment_measured(const wendle::LineSegment &s, Vec3 t, const Extended<wendle::LineSegment> &w) {
    const Vec3 d = s.end - s.start;
    const Verdict v =
        extension_verdict(s.start, d, t, w.forward, w.shape.start, w.shape.end - w.shape.start, 0.0f, false).verdict;
    if (v == Verdict::holds || (v == Verdict::unsure && extension_holds(extension(s, t, w.shape, w.forward))))
        return w.shape;
    return mended(s, t, w.forward);
}

}  // namespace

std::variant<wendle::LineSegment, ConvexPolygon> stretch(const wendle::LineSegment &s, Vec3 t) {
    const Vec3 d = s.end - s.start;
    if (!written_parallel(d, t)) return segment_strip(s, t);
    const Extended<wendle::LineSegment> w = written_extension(s, t);
    if (extension_holds_quickly<Capsule>(s.start, d, t, w.forward, w.shape.end - w.shape.start, 0.0f)) return w.shape;
    // A point (a scene's bare point sweeps as one) sweeps exactly the segment from it to its moved
    // place, which the written one holds but for the rounding of that place (a few ulps of its own
    // coordinates), wherever the pair tests read it as a segment.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f && length_sq(w.shape.end - w.shape.start) > EPSILON) return w.shape;
    return segment_measured(s, t, w);
}

// ---- sphere and plane ---------------------------------------------------------------------------

namespace {

// The sphere rule on t's components, apart from the Vec3 the caller passes: held as a vector, the
// compiler spills t one component at a time and reloads pairs of them, which the processor cannot
// forward from the two stores; that stalls a call that otherwise takes a few nanoseconds. The
// capsule is made where it is returned: a copy of it into the result stalls the same way.
[[gnu::noinline]] std::variant<Sphere, Capsule> sweep_sphere(const Sphere &s, float tx, float ty, float tz) {
    if (!sphere_rule_moves(tx, ty, tz)) return sphere_unmoved(s, {tx, ty, tz});
    const Vec3 dir = written_sphere_axis(s.center, tx, ty, tz);
    if (sphere_holds_quickly(s, tx, ty, tz, dir)) return Capsule::from_dir(s.center, dir, s.radius);
    if (Sphere ball; sphere_step_beyond(s, tx, ty, tz, dir, ball))
        return Capsule::from_dir(ball.center, {0.0f, 0.0f, 0.0f}, ball.radius);
    return sphere_measured(s, {tx, ty, tz}, Capsule::from_dir(s.center, dir, s.radius));
}

}  // namespace

std::variant<Sphere, Capsule> stretch(const Sphere &s, Vec3 t) { return sweep_sphere(s, t.x, t.y, t.z); }

Plane stretch(const Plane &p, Vec3 t) { return {p.normal, p.d + positive_or_zero(linal::dot(p.normal, t))}; }

// ---- the scene ------------------------------------------------------------------------------------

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
            // bounds, and the balls that mend a step too short to read, go straight into the result.
            const float tx = t.x, ty = t.y, tz = t.z;
            const bool moves = sphere_rule_moves(tx, ty, tz);
            for (std::size_t i = 0; i < items.len(); ++i) {
                const Sphere s = items.sphere(i);
                if (moves) {
                    const Vec3 dir = written_sphere_axis(s.center, tx, ty, tz);
                    if (sphere_holds_quickly(s, tx, ty, tz, dir)) {
                        out.capsules.push(Capsule::from_dir(s.center, dir, s.radius));
                        continue;
                    }
                    if (Sphere ball; sphere_step_beyond(s, tx, ty, tz, dir, ball)) {
                        out.capsules.push(Capsule::from_dir(ball.center, {0.0f, 0.0f, 0.0f}, ball.radius));
                        continue;
                    }
                }
                sweep(s);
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

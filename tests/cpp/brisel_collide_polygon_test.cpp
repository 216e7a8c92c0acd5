// Pair tests of convex polygons and their distance measures: random configurations against the
// double-precision oracle (closed forms where both shapes are thin), and the slack, empty and
// touching cases.
#include <gtest/gtest.h>

#include <functional>

#include <brisel/collide/convex_polygon.hpp>
#include <brisel/collide/cylinder.hpp>
#include <brisel/collide/pair.hpp>

#include "brisel_collide_check.hpp"

using namespace brisel;
using check::Sided;
using gen::Gen;
using gen::make_line;
using oracle::D3;
using oracle::Verdict;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

constexpr int N = 600;
constexpr double MARGIN = 1e-3;

// Distance between a line piece and a polygon (thin shapes both); a piece that stays farther than
// 1 from the polygon's bound sphere measures infinite.
double piece_polygon_dist(const oracle::Shape &piece, const oracle::Shape &poly) {
    const auto b = oracle::bound(poly);
    const auto clipped = oracle::clip_piece(piece, b->first, b->second + 1.0);
    if (!clipped) return oracle::INF;
    return oracle::convex_min([&](double t) { return oracle::sdf(poly, clipped->a + clipped->d * t); }, clipped->lo,
                              clipped->hi, 120);
}

// Whether the piece crosses the polygon's interior with the margin: not grazing, inside the
// piece's range and inside every edge by the margin.
bool crosses_robustly(const oracle::Shape &piece, const oracle::Shape &poly) {
    const D3 n = poly.n;
    const double nd = oracle::dot(n, piece.d);
    const double dlen = oracle::norm(piece.d);
    if (std::fabs(nd) < 0.05 * dlen) return false;
    const double t = oracle::dot(n, poly.verts[0] - piece.a) / nd;
    const double slack = MARGIN / dlen;
    if (!(t >= piece.lo + slack && t <= piece.hi - slack)) return false;
    const D3 x = piece.a + piece.d * t;
    const std::size_t m = poly.verts.size();
    for (std::size_t i = 0; i < m; ++i) {
        const D3 e = poly.verts[(i + 1) % m] - poly.verts[i];
        const D3 out = oracle::unit(oracle::cross(e, n));
        if (oracle::dot(out, x - poly.verts[i]) > -MARGIN) return false;
    }
    return true;
}

Verdict piece_polygon_verdict(const oracle::Shape &piece, const oracle::Shape &poly) {
    if (crosses_robustly(piece, poly)) return Verdict::Hit;
    if (piece_polygon_dist(piece, poly) > MARGIN) return Verdict::Miss;
    return Verdict::Unsure;
}

// Two non-coplanar convex polygons meet where an edge of one crosses the other; apart, their
// distance is that of some edge to the other polygon.
Verdict polygon_polygon_verdict(const oracle::Shape &a, const oracle::Shape &b) {
    double dist = oracle::INF;
    for (const auto &[pp, qq] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        const auto &p = *pp;
        const auto &q = *qq;
        for (std::size_t i = 0; i < p.verts.size(); ++i) {
            const D3 s = p.verts[i];
            const D3 e = p.verts[(i + 1) % p.verts.size()] - s;
            const oracle::Shape edge = oracle::piece(s, e, 0, 1);
            if (crosses_robustly(edge, q)) return Verdict::Hit;
            dist = std::min(dist, piece_polygon_dist(edge, q));
        }
    }
    return dist > MARGIN ? Verdict::Miss : Verdict::Unsure;
}

// ---- helpers of the view ------------------------------------------------------------------------

TEST(PolygonDistance, ClosestEdgeAgreesWithTheOutline) {
    gen::Gen g(31);
    for (int i = 0; i < 5000; ++i) {
        const ConvexPolygon p = g.polygon();
        const float x = float(g.rng.uniform(-2, 2)), y = float(g.rng.uniform(-2, 2));
        double want = oracle::INF;
        const auto &v = p.vertices_2d;
        for (std::size_t k = 0; k < v.size(); ++k) {
            const auto &a = v[k];
            const auto &b = v[(k + 1) % v.size()];
            want = std::min(want, oracle::point_segment_dist({x, y, 0}, {a[0], a[1], 0}, {b[0], b[1], 0}));
        }
        ASSERT_NEAR(std::sqrt(double(closest_edge_dist_sq_2d(v, x, y))), want, 1e-5) << i;
    }
}

TEST(PolygonDistance, ClosestEdgeOfFewVertices) {
    EXPECT_EQ(closest_edge_dist_sq_2d({}, 1, 2), MAX_F32);
    const std::vector<Point2> one{{1, 1}};
    EXPECT_EQ(closest_edge_dist_sq_2d(one, 4, 5), 25.0f);
    const std::vector<Point2> two{{0, 0}, {2, 0}};
    EXPECT_EQ(closest_edge_dist_sq_2d(two, 1, 3), 9.0f);
}

// Long thin rectangles in any direction, 80 to 1e12 long, far from the frame's origin: a point
// near a long edge, anywhere along it but the ends, measures its distance to the outline (in
// double, from the same floats) to rounding, however long the edge.
TEST(PolygonDistance, LongEdgesKeepPointsOnThem) {
    gen::Gen g(36);
    for (int i = 0; i < 20000; ++i) {
        const double len = std::pow(10.0, g.rng.uniform(1.9, 12)), width = std::pow(10.0, g.rng.uniform(-2, 1.5));
        const double angle = g.rng.uniform(0, 2 * std::numbers::pi);
        const D3 along{std::cos(angle), std::sin(angle), 0}, across{-along.y, along.x, 0};
        const double reach = std::pow(10.0, g.rng.uniform(0, 4));
        const D3 a{g.rng.uniform(-reach, reach), g.rng.uniform(-reach, reach), 0};
        const D3 corners[4] = {a, a + along * len, a + along * len + across * width, a + across * width};
        std::vector<Point2> v;
        for (const D3 &c : corners) v.push_back({float(c.x), float(c.y)});
        const double off = std::pow(10.0, g.rng.uniform(-6, 0)) * (g.rng.chance(0.5) ? 1 : -1);
        const D3 x = a + along * (len * g.rng.uniform(0.05, 0.95)) + across * off;
        const float xf = float(x.x), yf = float(x.y);
        double want = oracle::INF;
        for (std::size_t k = 0; k < 4; ++k) {
            const Point2 &p = v[k], &q = v[(k + 1) % 4];
            want = std::min(want, oracle::point_segment_dist({xf, yf, 0}, {p[0], p[1], 0}, {q[0], q[1], 0}));
        }
        const double got = std::sqrt(double(closest_edge_dist_sq_2d(v, xf, yf)));
        ASSERT_NEAR(got, want, 1e-6 * want + std::ldexp(len, -40)) << i << " length " << len;
    }
}

// A long edge measures across inside its span and to its nearer end beyond it; a point of a 2e12
// edge (a swept line's) is on it.
TEST(PolygonDistance, ClosestEdgeOfLongEdgesByHand) {
    const std::vector<Point2> edge{{0, 0}, {1e6f, 0}};
    EXPECT_EQ(closest_edge_dist_sq_2d(edge, -3, 4), 25.0f);
    EXPECT_EQ(closest_edge_dist_sq_2d(edge, 1e6f + 3, -4), 25.0f);
    EXPECT_EQ(closest_edge_dist_sq_2d(edge, 5e5f + 0.25f, 7), 49.0f);
    const std::vector<Point2> strip{{-1e12f, -0.5f}, {1e12f, -0.5f}, {1e12f, 0.5f}, {-1e12f, 0.5f}};
    EXPECT_EQ(closest_edge_dist_sq_2d(strip, 1000.3f, 0.5f), 0.0f);
    EXPECT_EQ(closest_edge_dist_sq_2d(strip, -123456.7f, -0.75f), 0.0625f);
}

template <class L>
void piece_distances_agree(std::uint64_t seed) {
    gen::Gen g(seed);
    for (int i = 0; i < 3000; ++i) {
        const ConvexPolygon p = g.polygon();
        const L line = make_line<L>(g);
        const LinePiece lp = line_piece(line);
        const double want = piece_polygon_dist(oracle::of(line), oracle::of(p));
        const double got = std::sqrt(double(parametric_line_dist_sq(as_ref(p), lp.origin, lp.dir, lp.t_min, lp.t_max)));
        // Beyond 1 the oracle's piece is cut short and measures too long.
        if (want >= 0.9) {
            ASSERT_GT(got, 0.9 - 1e-3) << i;
            continue;
        }
        ASSERT_NEAR(got, want, 2e-3) << i << " " << check::text(p) << " " << check::text(line);
        if constexpr (std::is_same_v<L, LineSegment>) {
            const double seg = std::sqrt(double(segment_dist_sq(as_ref(p), lp.origin, lp.dir)));
            ASSERT_NEAR(seg, want, 2e-3) << i;
        }
    }
}

TEST(PolygonDistance, LineAgreesWithMinimisation) { piece_distances_agree<Line>(32); }
TEST(PolygonDistance, RayAgreesWithMinimisation) { piece_distances_agree<Ray>(33); }
TEST(PolygonDistance, SegmentAgreesWithMinimisation) { piece_distances_agree<LineSegment>(34); }

TEST(PolygonDistance, PointAgreesWithTheFilledPolygon) {
    gen::Gen g(35);
    for (int i = 0; i < 5000; ++i) {
        const ConvexPolygon p = g.polygon();
        const Vec3 x = gen::narrow(g.aim + g.rng.point(2));
        const double want = oracle::sdf(oracle::of(p), oracle::widen(x));
        ASSERT_NEAR(std::sqrt(double(point_dist_sq(as_ref(p), x))), want, 1e-4) << i;
    }
}

// ---- the pair tests against the oracle -----------------------------------------------------------

struct Case {
    const char *name;
    std::function<check::Tally(std::uint64_t, int)> run;
};
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

#define MAKE(expr) [](Gen &g) { return expr; }

template <class MA, class MB, class T>
Case sided(const char *name, Sided s, MA ma, MB mb, T t) {
    // Polygons are thin: placed closer together, they meet about as often as not.
    return {name, [=](std::uint64_t seed, int n) { return check::against_oracle(seed, n, ma, mb, t, s, 0.7); }};
}

// A cylinder measured as the capsule of the same axis and radius.
struct AsCapsule {
    Cylinder value;
};
oracle::Shape oshape(const AsCapsule &m) {
    const Cylinder &c = m.value;
    return oracle::of(Capsule{c.p1, c.dir, c.radius, c.rdv, c.z_aligned});
}
const Cylinder &record(const AsCapsule &m) { return m.value; }
std::string text(const AsCapsule &m) { return check::text(m.value); }

const Case kCases[] = {
    sided("P1_sphere_polygon", Sided::exact, MAKE(g.sphere()), MAKE(g.polygon()),
          sphere_polygon_collides<Form::bounded>),
    sided("P2_capsule_polygon", Sided::exact, MAKE(g.capsule()), MAKE(g.polygon()),
          capsule_polygon_collides<Form::bounded>),
    sided("P3_cuboid_polygon", Sided::exact, MAKE(g.cuboid()), MAKE(g.polygon()),
          cuboid_polygon_collides<Form::bounded>),
    // P4: a polygon vertex inside the cylinder, or the axis within radius of the polygon: never
    // misses a contact of the cylinder, and reports only contacts of the capsule.
    sided("P4_cylinder_polygon", Sided::conservative, MAKE(g.cylinder()), MAKE(g.polygon()),
          cylinder_polygon_collides<Form::bounded>),
    sided("P4_cylinder_polygon_narrow", Sided::conservative, MAKE(g.cylinder()), MAKE(g.polygon()),
          cylinder_polygon_collides<Form::narrow>),
    sided(
        "P4_cylinder_polygon_as_capsule", Sided::sampling, [](Gen &g) { return AsCapsule{g.cylinder()}; },
        MAKE(g.polygon()), cylinder_polygon_collides<Form::bounded>),
    sided(
        "P4_cylinder_polygon_narrow_as_capsule", Sided::sampling, [](Gen &g) { return AsCapsule{g.cylinder()}; },
        MAKE(g.polygon()), cylinder_polygon_collides<Form::narrow>),
    // P5 has no edge-cross directions: conservative.
    sided("P5_polytope_polygon", Sided::conservative, MAKE(g.polytope()), MAKE(g.polygon()),
          polytope_polygon_collides<Form::bounded>),
    sided("P8_plane_polygon", Sided::exact, MAKE(g.plane()), MAKE(g.polygon()),
          [](const Plane &q, const ConvexPolygon &p) { return polygon_plane_collides<Form::bounded>(p, q); }),
};

class PolygonPairs : public ::testing::TestWithParam<Case> {};

TEST_P(PolygonPairs, AgreeWithOracle) {
    const Case &c = GetParam();
    check::expect_balanced(c.run(0x9011u + std::hash<std::string>{}(c.name), N), N);
}

INSTANTIATE_TEST_SUITE_P(Codes, PolygonPairs, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PolygonPairsThin, P6_PolygonPolygonAgreesWithClosedForm) {
    gen::Gen g(36);
    g.extent = 0.8;
    int hit = 0, miss = 0;
    for (int i = 0; i < N; ++i) {
        const ConvexPolygon a = g.polygon();
        const ConvexPolygon b = g.polygon();
        const Verdict v = polygon_polygon_verdict(oracle::of(a), oracle::of(b));
        if (v == Verdict::Unsure) continue;
        (v == Verdict::Hit ? hit : miss)++;
        ASSERT_EQ(polygon_polygon_collides<Form::bounded>(a, b), v == Verdict::Hit) << i << "\n"
                                                                                    << check::text(a) << "\n"
                                                                                    << check::text(b);
    }
    EXPECT_GE(hit, N / 10);
    EXPECT_GE(miss, N / 10);
}

template <class L>
class PolygonLines : public ::testing::Test {};
using LineKinds = ::testing::Types<Line, Ray, LineSegment>;
TYPED_TEST_SUITE(PolygonLines, LineKinds);

TYPED_TEST(PolygonLines, P7_AgreesWithClosedForm) {
    gen::Gen g(37);
    g.spread = 0.4;
    int hit = 0, miss = 0;
    for (int i = 0; i < N; ++i) {
        const ConvexPolygon p = g.polygon();
        const TypeParam l = make_line<TypeParam>(g);
        const Verdict v = piece_polygon_verdict(oracle::of(l), oracle::of(p));
        if (v == Verdict::Unsure) continue;
        (v == Verdict::Hit ? hit : miss)++;
        ASSERT_EQ(polygon_line_collides<Form::bounded>(p, l), v == Verdict::Hit) << i << "\n"
                                                                                 << check::text(p) << "\n"
                                                                                 << check::text(l);
    }
    EXPECT_GE(hit, N / 10);
    EXPECT_GE(miss, N / 10);
}

// ---- cases ---------------------------------------------------------------------------------------

// The square |x|, |y| <= 1 in the plane z = 0 (frame u = (-1, 0, 0), v = (0, 1, 0)).
ConvexPolygon square(Vec3 centre = {0, 0, 0}) {
    return ConvexPolygon::make(centre, {0, 0, 1}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
}

TEST(PolygonCases, EdgeSlackCountsAsInside) {
    const ConvexPolygon p = square();
    // Just beyond the edge x = 1 by less than 1e-6: measured as inside, at height 0.
    const Vec3 c{1.0000005f, 0, 0};
    EXPECT_EQ(point_dist_sq(as_ref(p), c), 0.0f);
    EXPECT_TRUE(sphere_polygon_collides<Form::bounded>(Sphere{c, 0}, p));
    EXPECT_FALSE(sphere_polygon_collides<Form::bounded>(Sphere{{1.00001f, 0, 0}, 0}, p));
    // Above the face: the height alone.
    EXPECT_EQ(point_dist_sq(as_ref(p), {0.5f, 0.5f, 3}), 9.0f);
    // Beside a corner: height and outline.
    EXPECT_EQ(point_dist_sq(as_ref(p), {4, 5, 0}), 25.0f);
}

// Lists of disagreeing lengths (only a damaged state makes them): the tests read the edges that
// have both a normal and an offset and never read past a list.
TEST(PolygonCases, DisagreeingListsAreReadWithinBounds) {
    ConvexPolygon p = square();
    p.edge_offsets_2d.resize(2);
    p.edge_normals_2d.resize(3);
    p.vertices_3d.resize(1);
    const RefConvexPolygon v = as_ref(p);
    const Cuboid box = Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 1, 1});
    (void)point_dist_sq(v, {3, 3, 3});
    (void)segment_dist_sq(v, {-3, 0, 1}, {6, 0, -2});
    (void)parametric_line_dist_sq(v, {-3, 0, 1}, {6, 0, -2}, -INF_F32, INF_F32);
    (void)collides(box, p);
    (void)collides(p, square({0.5f, 0, 0}));
    (void)collides(square({0.5f, 0, 0}), p);
    const ConvexPolytope t = ConvexPolytope::make({{{0, 0, 1}, 0}}, {{0, 0, 0}, {1, 1, -1}});
    (void)collides(t, p);
    (void)collides(Cylinder::from_points({0, 0, -1}, {0, 0, 1}, 0.5f), p);
    SUCCEED();
}

TEST(PolygonCases, EmptyPolygon) {
    const ConvexPolygon p = ConvexPolygon::make({0, 0, 0}, {0, 0, 1}, {});
    EXPECT_EQ(closest_edge_dist_sq_2d(p.vertices_2d, 0, 0), MAX_F32);
    EXPECT_FALSE(polygon_plane_collides<Form::bounded>(p, Plane{{0, 0, 1}, 100}));
    const Cuboid box = Cuboid::from_axes({0, 0, 0}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 1, 1});
    EXPECT_FALSE(cuboid_polygon_collides<Form::bounded>(box, p));
}

TEST(PolygonCases, SegmentsAndLines) {
    const ConvexPolygon p = square();
    // Piercing the interior with both ends far away.
    EXPECT_EQ(segment_dist_sq(as_ref(p), {0.2f, 0.3f, -50}, {0, 0, 100}), 0.0f);
    // Lying in the plane across the outline: found through the edge distances.
    EXPECT_EQ(segment_dist_sq(as_ref(p), {-3, 0, 0}, {6, 0, 0}), 0.0f);
    EXPECT_TRUE(polygon_line_collides<Form::bounded>(p, LineSegment{{-3, 0, 0}, {3, 0, 0}}));
    // A ray ending short of the plane, pointing away.
    EXPECT_FALSE(polygon_line_collides<Form::bounded>(p, Ray{{0, 0, 1}, {0, 0, 1}}));
    EXPECT_TRUE(polygon_line_collides<Form::bounded>(p, Ray{{0, 0, 1}, {0, 0, -1}}));
    // A line through the interior; one passing 1e-3 beside the outline.
    EXPECT_TRUE(polygon_line_collides<Form::bounded>(p, Line{{0.5f, 0.5f, 0}, {0.3f, 0.1f, 1}}));
    EXPECT_FALSE(polygon_line_collides<Form::bounded>(p, Line{{1.001f, 0, 0}, {0, 0, 1}}));
    // A capsule whose axis passes at exactly its radius.
    EXPECT_TRUE(capsule_polygon_collides<Form::bounded>(Capsule::from_points({0, 0, 2}, {0, 0, 5}, 2), p));
    EXPECT_FALSE(capsule_polygon_collides<Form::bounded>(Capsule::from_points({0, 0, 2}, {0, 0, 5}, 1.999f), p));
}

TEST(PolygonCases, CoplanarAndNearlyCoplanarPolygons) {
    const ConvexPolygon a = square();
    EXPECT_TRUE(polygon_polygon_collides<Form::bounded>(a, square({1.5f, 0.5f, 0})));
    EXPECT_FALSE(polygon_polygon_collides<Form::bounded>(a, square({2.5f, 0, 0})));
    // Parallel 5e-7 apart: inside the slack of the normal test.
    EXPECT_TRUE(polygon_polygon_collides<Form::bounded>(a, square({0.5f, 0, 5e-7f})));
    EXPECT_FALSE(polygon_polygon_collides<Form::bounded>(a, square({0.5f, 0, 1e-4f})));
    // The same gap to a polytope face has no slack.
    std::vector<HalfSpace> planes{{{1, 0, 0}, 1},  {{-1, 0, 0}, 1}, {{0, 1, 0}, 1},
                                  {{0, -1, 0}, 1}, {{0, 0, 1}, 0},  {{0, 0, -1}, 1}};
    std::vector<Vec3> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 0.0f : -1.0f});
    const ConvexPolytope slab = ConvexPolytope::make(std::move(planes), std::move(v));
    EXPECT_TRUE(polytope_polygon_collides<Form::bounded>(slab, a));
    const ConvexPolygon lifted = square({0.5f, 0, 5e-7f});
    EXPECT_FALSE(polytope_polygon_collides<Form::bounded>(slab, lifted));
}

TEST(PolygonCases, CylinderAxisAtExactlyTheRadius) {
    const ConvexPolygon p = square();
    EXPECT_TRUE(cylinder_polygon_collides<Form::bounded>(Cylinder::from_points({0, 0, 2}, {0, 0, 5}, 2), p));
    EXPECT_FALSE(cylinder_polygon_collides<Form::bounded>(Cylinder::from_points({0, 0, 2}, {0, 0, 5}, 1.999f), p));
    // A vertex exactly on the wall.
    EXPECT_TRUE(cylinder_polygon_collides<Form::bounded>(Cylinder::from_points({1, -5, 1}, {1, 5, 1}, 1), p));
}

}  // namespace

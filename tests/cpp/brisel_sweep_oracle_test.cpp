// The dense oracle of the sweeps measures what it should: a written result that is the swept shape
// itself measures nothing, and one shrunk by k allowances (at the swept shape's point nearest the
// origin, where the allowance is least) measures k, whichever piece of a hull is shrunk; a hull
// whose path edges are read as balls loses the sliver a closed form gives. Then where today's
// guards turn from keeping a written result to changing it, bisected to adjacent floats and
// measured there.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "brisel_sweep_oracle.hpp"

using namespace sweep_probe;
using brisel::Capsule;
using brisel::ConvexPolygon;
using brisel::Cuboid;
using brisel::Cylinder;
using brisel::Sphere;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

Cuboid cube(Vec3 c, float h) { return Cuboid::from_axes(c, {Vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {h, h, h}); }
ConvexPolygon square(Vec3 c) {
    return ConvexPolygon::make(c, {0, 0, 1}, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
}

// A sweep whose written result is exactly the swept shape.
struct Exact {
    const char *what;
    Swept shape;
    Vec3 t;
};
void PrintTo(const Exact &c, std::ostream *os) { *os << c.what; }

const Exact EXACT[] = {
    {"sphere", Sphere{{1, 2, 3}, 0.5f}, {0, 0, 2}},
    {"capsule along its axis", Capsule::from_dir({1, 2, 3}, {2, 0, 0}, 0.5f), {1, 0, 0}},
    {"capsule back along its axis", Capsule::from_dir({1, 2, 3}, {2, 0, 0}, 0.5f), {-1, 0, 0}},
    {"cylinder along its axis", Cylinder::from_dir({1, 2, 3}, {0, 2, 0}, 0.5f), {0, 1, 0}},
    {"box along an axis", cube({1, 2, 3}, 0.5f), {0, 0, 3}},
    {"polygon in its plane", square({1, 2, 0}), {1, 0, 0}},
    {"line along itself", Line{{1, 2, 3}, {1, 0, 0}}, {5, 0, 0}},
    {"ray back along itself", Ray{{1, 2, 3}, {1, 0, 0}}, {-2, 0, 0}},
    {"segment along itself", LineSegment{{1, 2, 3}, {2, 2, 3}}, {1, 0, 0}},
    // The slab and the edge capsules together are the swept shape (a cylinder's discs lie within its
    // radius of the path edges).
    {"capsule across its axis", Capsule::from_dir({1, 2, 3}, {2, 0, 0}, 0.5f), {0, 1, 0}},
    {"capsule across and along its axis", Capsule::from_dir({1, 2, 3}, {2, 0, 0}, 0.5f), {-1, 1, 0}},
    {"cylinder across its axis", Cylinder::from_dir({1, 2, 3}, {0, 2, 0}, 0.5f), {0, 0, 1}},
    {"cylinder across and along its axis", Cylinder::from_dir({1, 2, 3}, {0, 2, 0}, 0.5f), {0, 1, 1}},
};

class OracleExact : public ::testing::TestWithParam<Exact> {};

TEST_P(OracleExact, TheSweptShapeItselfMeasuresNothing) {
    const Exact &c = GetParam();
    const std::optional<Written> w = written(c.shape, c.t);
    ASSERT_TRUE(w);
    const Stray m = measure(c.shape, c.t, *w);
    EXPECT_LE(m.share, 1e-3) << describe(m);
}

INSTANTIATE_TEST_SUITE_P(Cases, OracleExact, ::testing::ValuesIn(EXACT));

// A written result moved in by `by` everywhere (or off its line or plane), 100 from the origin.
struct Shrunk {
    const char *what;
    Swept shape;
    Vec3 t;
    std::function<Written(const Written &, float)> shrink;
    double nearest;  // the distance from the origin to the swept shape
};
void PrintTo(const Shrunk &c, std::ostream *os) { *os << c.what; }

template <class K>
Written thinner(const Written &w, float by) {
    K k = std::get<K>(w);
    return K::from_dir(k.p1, k.dir, k.radius - by);
}
Written lifted(const Written &w, float by) {
    return std::visit(
        [&](auto x) -> Written {
            using X = decltype(x);
            if constexpr (std::is_same_v<X, ConvexPolygon>)
                return ConvexPolygon::with_axes(x.center + Vec3{0, 0, by}, x.normal, x.u_axis, x.v_axis, x.vertices_2d);
            else if constexpr (std::is_same_v<X, LineSegment>)
                return LineSegment{x.start + Vec3{0, 0, by}, x.end + Vec3{0, 0, by}};
            else if constexpr (requires { x.origin; }) return X{x.origin + Vec3{0, 0, by}, x.dir};
            else return x;
        },
        w);
}
Written narrower(const Written &w, float by) {
    Cuboid b = std::get<Cuboid>(w);
    b.half_extents[0] -= by;
    return b;
}
// A hull's slab with both faces across its thickness moved in, or its box made thinner there; or
// the path edge of its first end thinner.
Written thinner_slab(const Written &w, float by) {
    brisel::AxialHull h = std::get<brisel::AxialHull>(w);
    h.slab.planes[0].offset -= by, h.slab.planes[1].offset -= by;
    return h;
}
Written thinner_box(const Written &w, float by) {
    brisel::AxialHull h = std::get<brisel::AxialHull>(w);
    h.slab.obb.half_extents[2] -= by;
    return h;
}
Written thinner_path(const Written &w, float by) {
    brisel::AxialHull h = std::get<brisel::AxialHull>(w);
    h.edges[2] = Capsule::from_dir(h.edges[2].p1, h.edges[2].dir, h.edges[2].radius - by);
    return h;
}

const Shrunk SHRUNK[] = {
    {"sphere", Sphere{{100, 0, 0}, 0.5f}, {0, 0, 2}, thinner<Capsule>, 99.5},
    {"capsule", Capsule::from_dir({100, 0, 0}, {0, 2, 0}, 0.5f), {0, 1, 0}, thinner<Capsule>, 99.5},
    {"cylinder", Cylinder::from_dir({100, 0, 0}, {0, 2, 0}, 0.5f), {0, 1, 0}, thinner<Cylinder>, 99.5},
    {"box", cube({100, 0, 0}, 0.5f), {0, 0, 3}, narrower, 99.5},
    {"polygon", square({100, 0, 0}), {0, 1, 0}, lifted, 99.5},
    {"line", Line{{0, 100, 0}, {1, 0, 0}}, {3, 0, 0}, lifted, 100},
    {"ray", Ray{{0, 100, 0}, {1, 0, 0}}, {-3, 0, 0}, lifted, 100},
    {"segment", LineSegment{{0, 100, 0}, {1, 100, 0}}, {3, 0, 0}, lifted, 100},
    // Moved across by 2 along z, 99 from the origin along y: the faces x = +-0.5 are held by the
    // slab alone but within the path edges' reach (the nearest such points lie just past y = 99), and
    // the points beyond the first end (y < 99, the nearest at 98.5) by its path edge alone.
    {"capsule's slab", Capsule::from_dir({0, 99, -1}, {0, 2, 0}, 0.5f), {0, 0, 2}, thinner_slab, 99},
    {"capsule's slab box", Capsule::from_dir({0, 99, -1}, {0, 2, 0}, 0.5f), {0, 0, 2}, thinner_box, 99},
    {"capsule's path edge", Capsule::from_dir({0, 99, -1}, {0, 2, 0}, 0.5f), {0, 0, 2}, thinner_path, 98.5},
    {"cylinder's slab", Cylinder::from_dir({0, 99, -1}, {0, 2, 0}, 0.5f), {0, 0, 2}, thinner_slab, 99},
};

class OracleShrunk : public ::testing::TestWithParam<Shrunk> {};

TEST_P(OracleShrunk, AResultShrunkByKAllowancesMeasuresK) {
    const Shrunk &c = GetParam();
    const std::optional<Written> w = written(c.shape, c.t);
    ASSERT_TRUE(w);
    const double allow = brisel::sweep::allowance(c.nearest, oracle::norm(widen(c.t)));
    for (double k : {0.5, 1.0, 4.0}) {
        const float by = float(k * allow);
        const Stray m = measure(c.shape, c.t, c.shrink(*w, by));
        EXPECT_NEAR(m.share, by / allow, 1e-2 * k) << describe(m);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OracleShrunk, ::testing::ValuesIn(SHRUNK));

// Where no path edge is read as a ball, a sweep across the axis returns its written hull: so the
// hull restated here is the library's, every float of it, at every scale and where the unit
// vectors leave the single-precision range (a cross product that overflows, an axis whose squared
// length is subnormal).
TEST(OracleHull, TheWrittenHullIsTheSweepsWhereNoPathEdgeIsReadAsABall) {
    std::vector<std::pair<Swept, Vec3>> sweeps{
        {Capsule::from_dir({1, 2, 3}, {1e30f, 0, 0}, 0.5f), {0, 1e10f, 0}},
        {Cylinder::from_dir({1, 2, 3}, {1e25f, 1e24f, 0}, 0.5f), {0, 1e15f, 1e14f}},
        {Capsule::from_dir({1, 2, 3}, {1e-20f, 1e-20f, 0}, 0.5f), {0, 0, 1e16f}},
        {Cylinder::from_dir({1, 2, 3}, {0, 1e-20f, 3e-21f}, 0.5f), {1e16f, 0, 0}},
    };
    Maker mk(3801);
    for (int i = 0; i < 600; ++i) {
        ShapeForm form{};
        const Swept shape = mk.shape(1 + i % 2, form);
        sweeps.push_back({shape, mk.move(Move::general, false, {})});
    }
    int hulls = 0;
    for (const auto &[shape, t] : sweeps) {
        const std::optional<Written> w = written(shape, t);
        ASSERT_TRUE(w);
        const auto *h = std::get_if<brisel::AxialHull>(&*w);
        if (!h || ball_like(h->edges[2].dir) || ball_like(h->edges[3].dir)) continue;
        ++hulls;
        const std::vector<Piece> ps = pieces(shape, t);
        EXPECT_TRUE(returned_as_written(ps, w))
            << kind_name(int(shape.index())) << " moved by (" << t.x << ", " << t.y << ", " << t.z << ")";
    }
    EXPECT_GE(hulls, 200);
}

// A link stepped across its axis by less than a path edge's axis can be read (|t|^2 = 2^-25, at
// most 2^-23): its path edges are the balls at the ends' first places. Halfway, an end's ball beyond
// the end and square to t lies sqrt(r^2 + |t|^2 / 4) - r outside the balls at both places, and
// outside the slab but where it turns towards the slab's faces; every other point strays less. The
// band it strays in is |t| / 2r wide, so only the outline across t finds it. The link and t are
// exact in single precision, and so are the pieces that hold the band's points.
TEST(OracleHull, APathEdgeReadAsABallLosesTheSliverBetweenBothPlaces) {
    for (const float r : {0.0625f, 0.25f}) {
        const Capsule link = Capsule::from_dir({0.25f, 0.125f, 0.25f}, {0.5f, 0, 0}, r);
        const Vec3 t{0x1p-13f, 0x1p-13f, 0};
        const std::optional<Written> w = written(link, t);
        ASSERT_TRUE(w && std::holds_alternative<brisel::AxialHull>(*w));
        ASSERT_TRUE(ball_like(std::get<brisel::AxialHull>(*w).edges[2].dir));
        const double tl = std::sqrt(2.0) * 0x1p-13, sliver = std::sqrt(double(r) * r + tl * tl / 4) - r;
        const Stray m = measure(link, t, *w);
        EXPECT_NEAR(m.distance, sliver, 1e-3 * sliver) << describe(m);
        EXPECT_EQ(m.s, 0.5) << describe(m);
    }
}

// ---- where today's guards turn -------------------------------------------------------------------------

// A one-parameter family of sweeps, the value where its written result comes back and the value
// where it does not.
struct Family {
    const char *what;
    std::function<std::pair<Swept, Vec3>(float)> sweep;
    float kept, changed;
};
void PrintTo(const Family &c, std::ostream *os) { *os << c.what; }

const Family FAMILIES[] = {
    {"sphere at the origin moved along x",
     [](float x) { return std::pair{Swept{Sphere{{0, 0, 0}, 1}}, Vec3{x, 0, 0}}; }, 8e-7f, 9e-7f},
    {"capsule moved along its axis, its ends off by y",
     [](float y) { return std::pair{Swept{Capsule::from_dir({-1, 0, 0}, {2, 0, 0}, 1)}, Vec3{1e-3f, y, 0}}; }, 4e-7f,
     2e-6f},
    {"line through the origin moved along it, y across",
     [](float y) { return std::pair{Swept{Line{{0, 0, 0}, {1, 0, 0}}}, Vec3{1, y, 0}}; }, 1e-7f, 3e-6f},
    // The rounding of c + t, which the capsule's axis leaves out, against the room to the origin.
    {"sphere 10 away growing towards the origin, moved towards it",
     [](float r) { return std::pair{Swept{Sphere{{-10, 0, 0}, r}}, Vec3{0.9999e-3f, 0, 0}}; }, 9.0f, 9.998f},
    // The written end (p2 + t) - p1 rounds where p1 is; the end ball near the origin cannot lose that.
    {"capsule reaching from p1 to near the origin, p1 farther out",
     [](float p) {
         return std::pair{Swept{Capsule::from_dir({-p, 0, 0}, {p - 0.5f, 0, 0}, 0.1f)}, Vec3{0.25003f, 0, 0}};
     },
     1.0f, 1000.0f},
    // The written end rounds 7e-8 beyond the exact one, away from the origin: the end ball's side
    // towards the origin is what it loses, at the ball's distance from the origin, which falls as
    // the ball grows.
    {"capsule whose rounded end lies beyond the exact one, its end ball growing towards the origin",
     [](float r) {
         return std::pair{Swept{Capsule::from_dir({-1.89977241f, 0, 0}, {1.64875269f, 0, 0}, r)}, Vec3{1e-3f, 0, 0}};
     },
     0.1f, 0.25f},
    // The origin 0.024 inside the start ball's shell, behind the start, and a move mostly across the
    // axis, towards the origin: the written start ball holds the back of the moved one as far as
    // the move runs forwards.
    {"capsule whose start ball holds the origin, moved across and forwards by x",
     [](float x) {
         return std::pair{Swept{Capsule::from_dir({0.75f, 0.625f, 0}, {4, 0, 0}, 1)}, Vec3{x, -0x1p-23f, 0}};
     },
     1.2e-7f, 0.0f},
    // A cylinder's caps turn with the written axis: at the rim, r times the angle.
    {"wide cylinder moved along its axis, its ends off by y",
     [](float y) { return std::pair{Swept{Cylinder::from_dir({-1, 0, 0}, {2, 0, 0}, 1)}, Vec3{1e-3f, y, 0}}; }, 1e-9f,
     2e-6f},
    // A flat cylinder whose start rim runs through the origin, where the allowance is 2^-20 |t|: its
    // cap turns by r times the angle, eight times its axis's across stray, and the two add there.
    {"flat cylinder, its rim through the origin, moved along its axis, y across",
     [](float y) { return std::pair{Swept{Cylinder::from_dir({0, 1, 0}, {0.125f, 0, 0}, 1)}, Vec3{1, y, 0}}; }, 1e-9f,
     2e-6f},
    // The origin inside the shape: the points it can lose lie on its shell, r - |D| away.
    {"cylinder around the origin moved along its axis, x across",
     [](float x) {
         return std::pair{Swept{Cylinder::from_dir({0.1f, 0.05f, -0.5f}, {0, 0, 1}, 0.3f)}, Vec3{x, 0, -1e-3f}};
     },
     1e-8f, 1e-5f},
    // The origin 0.01 inside the start cap, 0.02 off the axis on the side the cap does not lean out
    // with: the cap strays at its far rim, r from the axis.
    {"cylinder whose start cap leans out away from the origin, moved along its axis, y across",
     [](float y) {
         return std::pair{Swept{Cylinder::from_dir({-0.01f, -0.02f, 0}, {0.1f, 0, 0}, 0.5f)}, Vec3{1e-3f, y, 0}};
     },
     1e-9f, 1e-6f},
    // A box's faces, all of them together, against the part of t across its axis.
    {"box 5 above the origin moved along x, y across",
     [](float y) { return std::pair{Swept{cube({0, 0, 5}, 1)}, Vec3{1, y, 0}}; }, 1e-7f, 4e-5f},
    {"box around the origin moved along x, y across",
     [](float y) { return std::pair{Swept{cube({0.3f, 0.2f, 0.1f}, 1)}, Vec3{1, y, 0}}; }, 1e-8f, 4e-5f},
    // A polygon's move off its plane, at the moved polygon.
    {"polygon 0.3 away lifted by z", [](float z) { return std::pair{Swept{square({0, 0, 0.3f})}, Vec3{0.1f, 0, z}}; },
     1e-9f, 9e-7f},
    // A moved corner that rounds inwards, off the polygon's bounding radius: the corner 1 from the
    // frame's origin moved 1.3 ulps along it (its place rounds to 1 ulp), lifted d off the origin.
    {"polygon's far corner rounding inwards, lifted by d",
     [](float d) {
         return std::pair{Swept{ConvexPolygon::make({1, 0, d}, {0, 0, 1}, {{1, 0}, {-0.5f, 0.8f}, {-0.5f, -0.8f}})},
                          Vec3{-0x1.4cccccp-23f, 0, 0}};
     },
     1.0f, 1e-3f},
    // The same polygon given a normal of length 4: its frame's v axis is as long (its plane
    // coordinates along v a quarter as large), so the plane's distance is not read along u x v.
    {"polygon's far corner rounding inwards, its frame's v axis of length 4, lifted by d",
     [](float d) {
         return std::pair{Swept{ConvexPolygon::make({1, 0, d}, {0, 0, 4}, {{1, 0}, {-0.5f, 0.2f}, {-0.5f, -0.2f}})},
                          Vec3{-0x1.4cccccp-23f, 0, 0}};
     },
     1.0f, 1e-3f},
    // The same corner moved 1.49 ulps (it loses half an ulp), the origin d beyond it in the plane:
    // the single-precision bound turns here, before the measure in double would.
    {"polygon's far corner rounding inwards, the origin d beyond it",
     [](float d) {
         return std::pair{Swept{ConvexPolygon::make({1 + d, 0, 0}, {0, 0, 1}, {{1, 0}, {-0.5f, 0.8f}, {-0.5f, -0.8f}})},
                          Vec3{-0x1.7d70a4p-23f, 0, 0}};
     },
     1.0f, 1e-3f},
    // The same, 100 times larger: the rounding is beyond the edges' slack, measured along the edges.
    {"large polygon's far corner rounding inwards, lifted by d",
     [](float d) {
         return std::pair{Swept{ConvexPolygon::make({100, 0, d}, {0, 0, 1}, {{100, 0}, {-50, 80}, {-50, -80}})},
                          Vec3{-0x1.4cccccp-17f, 0, 0}};
     },
     100.0f, 1e-3f},
    // A box 2 along x from the origin moved 2^-22 along it: its centre rounds up by 7/16 of an ulp and
    // its extent down by an eighth of one of its own, so its near face moves 2^-23 out; the origin y
    // below that face.
    {"box whose near face rounds outwards, y below it",
     [](float y) {
         const Cuboid b =
             Cuboid::from_axes({2.0005f, 0.1f + y, 0}, {Vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1.9995f, 0.1f, 1});
         return std::pair{Swept{b}, Vec3{0x1.2p-22f, 0, 0}};
     },
     1.0f, 1e-3f},
    {"segment moved along itself, x across",
     [](float x) { return std::pair{Swept{LineSegment{{0, -1, 0}, {0, 1, 0}}}, Vec3{x, 1e-3f, 0}}; }, 1e-9f, 4e-6f},
    {"ray from the origin moved back, y across",
     [](float y) { return std::pair{Swept{Ray{{0, 0, 0}, {1, 0, 0}}}, Vec3{-1, y, 0}}; }, 1e-9f, 3e-6f},
};

class GuardTurn : public ::testing::TestWithParam<Family> {};

// Just before the turn the written result holds (within the allowance); just after it strays by more
// than half of it, which is all a guard may spend on its own bounds.
TEST_P(GuardTurn, WrittenHoldsBeforeAndStraysAfter) {
    const Family &c = GetParam();
    const Turn turn = bisect_turn(c.sweep, c.kept, c.changed);
    ASSERT_TRUE(turn.found);
    std::cout.precision(9);
    std::cout << c.what << ": kept at " << turn.kept << " (" << turn.at_kept.share << " of the allowance), changed at "
              << turn.changed << " (" << turn.at_changed.share << ")\n";
    EXPECT_LE(turn.at_kept.share, 1.0) << describe(turn.at_kept);
    EXPECT_GT(turn.at_changed.share, 0.5) << describe(turn.at_changed);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardTurn, ::testing::ValuesIn(FAMILIES));

// A box turned onto the diagonal, moved along it: all three components of its centre round the same
// way, and its extent the other, so its near face, 0.3 from the origin, moves out by more than the
// allowance there. The single-precision room bound cannot tell (it needs a quarter of the box's
// size); measured in double, the box is mended. Twice as far out, the written box comes back.
TEST(GuardBox, ADiagonalBoxWhoseRoundingStraysIsMendedWhereItsRoomIsShort) {
    const std::array<Vec3, 3> axes{Vec3{0x1.279a74p-1f, 0x1.279a74p-1f, 0x1.279a74p-1f},
                                   Vec3{0x1.6a09e6p-1f, -0x1.6a09e6p-1f, 0},
                                   Vec3{0x1.a20bd8p-2f, 0x1.a20bd8p-2f, -0x1.a20bd8p-1f}};
    const std::array<float, 3> half{0x1.b7a682p+2f, 0x1.1b275cp-4f, 0x1.f2b752p-4f};
    const Vec3 t{0x1.56213p-14f, 0x1.56213p-14f, 0x1.56213p-14f};
    const Swept near{Cuboid::from_axes({0x1.0b91cap+2f, 0x1.0b91cap+2f, 0x1.0b91cap+2f}, axes, half)};
    const Swept far{Cuboid::from_axes({0x1.0b91cap+3f, 0x1.0b91cap+3f, 0x1.0b91cap+3f}, axes, half)};
    const Stray lost = measure(near, t, *written(near, t));
    EXPECT_GT(lost.share, 1.0) << describe(lost);
    EXPECT_FALSE(returned_as_written(near, t));
    EXPECT_LE(measure(near, t, pieces(near, t)).share, 1.0);
    EXPECT_TRUE(returned_as_written(far, t));
    EXPECT_LE(measure(far, t, *written(far, t)).share, 0.5);
}

// A micro-polygon 0.01 from the origin moved 5e-8 along its far corner: the written rule merges the
// corner's moved place into the corner, beyond every point it keeps, and so beyond the polygon's
// bounding radius by more than the allowance there. The merge is undone: the result is the hull of
// all six points, the moved corner among them to the bit, not a hull grown by its rounding.
TEST(GuardMerge, ANearDuplicateBeyondTheBoundIsKept) {
    const Swept micro{ConvexPolygon::make({0, 0.01f, 0}, {0, 0, 1}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}})};
    const Vec3 t{-5e-8f, 0, 0};
    const Stray lost = measure(micro, t, *written(micro, t));
    EXPECT_GT(lost.share, 1.0) << describe(lost);
    const std::vector<Piece> ps = pieces(micro, t);
    ASSERT_EQ(ps.size(), 1u);
    const auto &got = std::get<ConvexPolygon>(ps[0]);
    const brisel::Point2 corner{1e-6f + 5e-8f, 0};
    EXPECT_NE(std::ranges::find(got.vertices_2d, corner), got.vertices_2d.end());
    EXPECT_EQ(got.bounding_radius, corner[0]);
    EXPECT_LE(measure(micro, t, ps).share, 1.0);
}

// The same micro-polygon and move 0.2 from the origin: the merge loses the moved corner by about a
// quarter of the allowance there, and the written polygon comes back to the bit.
TEST(GuardMerge, ANearDuplicateBeyondTheBoundMergesWhereItsGapHolds) {
    const Swept micro{ConvexPolygon::make({0, 0.2f, 0}, {0, 0, 1}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}})};
    const Vec3 t{-5e-8f, 0, 0};
    const Stray lost = measure(micro, t, *written(micro, t));
    EXPECT_LE(lost.share, 0.5) << describe(lost);
    EXPECT_GT(lost.share, 0.1) << describe(lost);
    EXPECT_TRUE(returned_as_written(micro, t));
}

// A reflex micro-edge the single-precision chain keeps (near-duplicate vertices moved 2e-7 in the
// plane): its edge, turned inwards, cuts about 0.3 deep into the polygon. Far enough out that is
// within the allowance, and the written polygon comes back; a third as far, it strays beyond it,
// and the corner goes.
TEST(GuardCorner, AReflexCornerStaysWhereItsCutHoldsAndGoesWhereItStrays) {
    const Vec3 n{0.653520525f, 0.576741815f, 0.490183413f};
    const Vec3 t{-1.10255669e-07f, -3.61445771e-08f, 1.89521771e-07f};
    const auto at = [&](float d) {
        return Swept{ConvexPolygon::make(Vec3{-1.51122797f, 0.187327549f, 1.30439973f} + n * d, n,
                                         {{0.886960387f, 0.461845547f},
                                          {-1, -0.000179868381f},
                                          {-0.251089841f, -0.967963815f},
                                          {0.886960506f, 0.461845607f}})};
    };
    const Swept far = at(1e6f), near = at(3e5f);
    EXPECT_TRUE(returned_as_written(far, t));
    EXPECT_LE(measure(far, t, *written(far, t)).share, 0.5);
    EXPECT_FALSE(returned_as_written(near, t));
    const Stray lost = measure(near, t, *written(near, t));
    EXPECT_GT(lost.share, 0.9) << describe(lost);
    EXPECT_LE(measure(near, t, pieces(near, t)).share, 1.0);
}

}  // namespace

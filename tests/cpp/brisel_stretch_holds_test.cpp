// Every swept volume holds its own shape: random shapes of every kind, well-formed and
// near-degenerate (short edges, near-duplicate vertices, a frame origin on an edge, short and
// zero-length axes, short directions, places up to 1e4 away), swept along every class of
// translation (general, tiny, exactly along an axis or a direction of the shape, nearly parallel,
// nearly perpendicular, nearly in a polygon's plane); and the test library's shapes with the dense
// points of their surface. No point X of the shape, at the start, at the end or between, lies
// farther from the pieces, as the pair tests find them, than the sweeps' yardstick
// 2^-20 * (|X| + |t|), and at a cylinder's rim the 5e-4 * radius the pair tests allow there.
// Then the cases the written formulas lost, one per way of losing them.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "brisel_stretch_gen.hpp"

using namespace sweep_probe;

namespace {

std::string describe(int kind, ShapeForm f, Move m, Vec3 t, const Miss &miss) {
    std::ostringstream o;
    o.precision(9);
    o << kind_name(kind) << " (" << name(f) << ") moved " << name(m) << " by (" << t.x << ", " << t.y << ", " << t.z
      << "): the point (" << miss.x.x << ", " << miss.x.y << ", " << miss.x.z << ") at s = " << miss.s
      << " is missed by " << miss.by << " allowances";
    return o.str();
}

// A line or ray whose direction has a squared length at most the machine epsilon is a point to the
// pair tests; that stays as it is, so those are not swept here.
bool point_like_line(int kind, ShapeForm f) { return (kind == 6 || kind == 7) && f == ShapeForm::ball_axis; }

TEST(StretchRandom, EveryKindHoldsItsShapeAlongEveryClassOfTranslation) {
    Maker mk(2024);
    std::array<std::array<int, MOVES>, KINDS> swept{};
    for (int i = 0; i < 1500 && !HasFailure(); ++i)
        for (int kind = 0; kind < KINDS; ++kind) {
            ShapeForm f;
            const Swept shape = mk.shape(kind, f);
            if (point_like_line(kind, f)) continue;
            const bool polygon = kind == 4;
            const D3 normal = polygon ? widen(std::get<brisel::ConvexPolygon>(shape).normal) : D3{0, 0, 0};
            for (int m = 0; m < MOVES; ++m) {
                const Vec3 t = mk.move(Move(m), polygon, normal);
                const auto miss = worst_miss(shape, t, pieces(shape, t));
                ++swept[kind][m];
                if (miss) ADD_FAILURE() << i << ": " << describe(kind, f, Move(m), t, *miss);
            }
        }
    for (int kind = 0; kind < KINDS; ++kind)
        for (int m = 0; m < MOVES; ++m) EXPECT_GT(swept[kind][m], 1000) << kind_name(kind) << " " << name(Move(m));
}

// The test library's shapes, well-formed, with the dense points of their whole surface: a face's or
// a tube's interior strays where no corner does.
TEST(StretchRandom, EveryKindHoldsItsDenseSurface) {
    Maker mk(2025);
    gen::Gen &g = mk.g;
    int swept = 0;
    for (int i = 0; i < 200 && !HasFailure(); ++i)
        for (int kind = 0; kind < KINDS; ++kind) {
            Swept shape;
            oracle::Shape dense;
            switch (kind) {
            case 0: shape = g.sphere(), dense = oracle::of(std::get<brisel::Sphere>(shape)); break;
            case 1: shape = g.capsule(), dense = oracle::of(std::get<brisel::Capsule>(shape)); break;
            case 2: shape = g.cylinder(), dense = oracle::of(std::get<brisel::Cylinder>(shape)); break;
            case 3: shape = g.cuboid(), dense = oracle::of(std::get<brisel::Cuboid>(shape)); break;
            case 4: shape = g.polygon(), dense = oracle::of(std::get<brisel::ConvexPolygon>(shape)); break;
            case 5: {
                const gen::Gen::Polytope p = g.polytope();
                shape = p.record, dense = p.shape;
                break;
            }
            case 8: shape = g.segment(), dense = oracle::of(std::get<wendle::LineSegment>(shape)); break;
            default: continue;  // the line kinds have no surface; their points are the probes above
            }
            // The moves run along the shape's own directions as often as across them.
            mk.directions.clear();
            std::visit(
                [&](const auto &s) {
                    using S = std::remove_cvref_t<decltype(s)>;
                    if constexpr (requires { s.dir; }) mk.directions.push_back(widen(s.dir));
                    if constexpr (std::is_same_v<S, brisel::Cuboid>)
                        for (const Vec3 &a : s.axes) mk.directions.push_back(widen(a));
                    if constexpr (std::is_same_v<S, brisel::ConvexPolygon>)
                        mk.directions = {widen(s.u_axis), widen(s.v_axis), widen(s.normal)};
                    if constexpr (std::is_same_v<S, wendle::LineSegment>)
                        mk.directions.push_back(widen(s.end) - widen(s.start));
                },
                shape);
            const bool polygon = kind == 4;
            const D3 normal = polygon ? widen(std::get<brisel::ConvexPolygon>(shape).normal) : D3{0, 0, 0};
            const Move m = Move(i % MOVES);
            const Vec3 t = mk.move(m, polygon, normal);
            std::vector<Probe> pts = dense_probes(dense, 16);
            if (const auto *c = std::get_if<brisel::Cylinder>(&shape)) grant_rims(*c, pts);
            const auto miss = worst_miss(shape, t, pieces(shape, t), std::move(pts));
            ++swept;
            if (miss) ADD_FAILURE() << i << ": " << describe(kind, ShapeForm::general, m, t, *miss);
        }
    EXPECT_GT(swept, 1000);
}

// ---- the cases, by hand --------------------------------------------------------------------------

using brisel::ConvexPolygon;
using brisel::Cylinder;
using brisel::Point2;

std::vector<Point2> on_circle(std::initializer_list<double> angles) {
    std::vector<Point2> v;
    for (double a : angles) v.push_back({float(std::cos(a)), float(std::sin(a))});
    return v;
}

struct Case {
    const char *what;
    Swept shape;
    Vec3 t;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

// clang-format off: one case a line, its shape and its translation side by side.
const Case CASES[] = {
    // A side plane through an edge 1e-5 long, its normal tilted by the vertices' rounding.
    {"short edge", ConvexPolygon::make({0.5f, -1, 2}, gen::narrow(oracle::unit(D3{1, 2, 3})), on_circle({0, 1e-5, 2, 3, 4, 5})),
     {-0.95159364f, 0.01553453f, 0.30696622f}},
    // Laid out from a point within rounding of its left side: the side's plane turned inwards.
    {"origin on an edge", ConvexPolygon::make({3, 0.25f, 4}, {-0.8710725f, 0.4700106f, -0.1425577f}, {{-1e-7f, -1}, {2, -1}, {2, 1}, {-1e-7f, 1}}),
     {1, 2, -0.5f}},
    {"origin on an edge, the other way", ConvexPolygon::make({3, 0.25f, 4}, {-0.8710725f, 0.4700106f, -0.1425577f}, {{-1e-7f, -1}, {2, -1}, {2, 1}, {-1e-7f, 1}}),
     {-2, 0.5f, 1}},
    // Near-duplicate vertices moved 2e-7 in the plane: the single-precision turn kept a reflex
    // micro-edge.
    {"in-plane hull", ConvexPolygon::make({-1.51122797f, 0.187327549f, 1.30439973f}, {0.653520525f, 0.576741815f, 0.490183413f},
                                          {{0.886960387f, 0.461845547f}, {-1, -0.000179868381f}, {-0.251089841f, -0.967963815f}, {0.886960506f, 0.461845607f}}),
     {-1.10255669e-07f, -3.61445771e-08f, 1.89521771e-07f}},
    // A short axis counts as parallel to a t across it by the absolute test.
    {"short cylinder across", Cylinder::from_dir({0, 0, 0}, {3e-3f, 0, 0}, 1), {0, 3e-3f, 0}},
    // A ball to the pair tests, cut in half by the extended cylinder.
    {"ball-like cylinder", Cylinder::from_dir({0, 0, 0}, {0, 0, 1e-4f}, 1), {0, 0, 1}},
    // Far out, the rounding of (p2 + t) - p1 tilts the caps of a fat, short cylinder.
    {"far cylinder", Cylinder::from_points({9662.26465f, -7969.76611f, 9531.3125f}, {9662.25781f, -7969.82129f, 9531.22852f}, 49.8079491f),
     {-0.00439100247f, -0.0354416594f, -0.0539465994f}},
    {"short segment across", wendle::LineSegment{{0, 0, 0}, {3e-3f, 0, 0}}, {0, 3e-3f, 0}},
    {"short capsule across", brisel::Capsule::from_dir({0, 0, 0}, {3e-3f, 0, 0}, 0.01f), {0, 3e-3f, 0}},
    // A line's shape does not depend on |dir|; the absolute test did.
    {"line with a short direction", wendle::Line{{0, 0, 0}, {1e-3f, 0, 0}}, {0, 9e-3f, 0}},
    {"ray with a short direction", wendle::Ray{{0, 0, 0}, {1e-3f, 0, 0}}, {0, 9e-3f, 0}},
    // Moved less than the pair tests can see of an axis: the capsule made is a ball at the start.
    {"sphere moved a little", brisel::Sphere{{1, 2, 3}, 0.5f}, {2e-4f, 0, 0}},
    {"zero-length capsule moved a little", brisel::Capsule::from_dir({1, 2, 3}, {0, 0, 0}, 0.5f), {0, 1e-4f, 1e-4f}},
};
// clang-format on

class StretchHolds : public ::testing::TestWithParam<Case> {};

TEST_P(StretchHolds, TheSweptShape) {
    const Case &c = GetParam();
    const auto miss = worst_miss(c.shape, c.t, pieces(c.shape, c.t));
    EXPECT_FALSE(miss) << c.what << ": the point (" << miss->x.x << ", " << miss->x.y << ", " << miss->x.z
                       << ") at s = " << miss->s << " is missed by " << miss->by << " allowances";
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchHolds, ::testing::ValuesIn(CASES));

}  // namespace

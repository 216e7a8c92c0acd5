// Each guard of the sweeps from both sides: a move just within what the written result holds comes
// back as written, to the bit; one just beyond is mended, and the mend holds the shape's points
// that the written result lost. The cases the written results lost at small scale and in overflow
// are among them.
#include <gtest/gtest.h>

#include <sstream>

#include <brisel/collide/scene.hpp>

#include "brisel_sweep_oracle.hpp"

using namespace sweep_probe;
using brisel::Capsule;
using brisel::ConvexPolygon;
using brisel::ConvexPolytope;
using brisel::Cuboid;
using brisel::Cylinder;
using brisel::Point2;
using brisel::Sphere;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

// ---- the table ----------------------------------------------------------------------------------

// kept: the written result, to the bit; mended: not the written result; other: only the point the
// written result lost is checked (a hull with a piece mended, or a written result that the pair
// tests read only through an overflow).
enum class Expect { kept, mended, other };

struct Case {
    const char *what;
    Swept shape;
    Vec3 t;
    Expect expect;
    // For a mend: a point of the shape, moved, that the written result lost (checked besides the
    // probes of the shape).
    std::optional<D3> lost;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

ConvexPolygon flat(Vec3 c, std::vector<Point2> v) { return ConvexPolygon::make(c, {0, 0, 1}, std::move(v)); }
Cuboid cube(Vec3 c, float h) { return Cuboid::from_axes(c, {Vec3{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {h, h, h}); }

// clang-format off: one guard a pair of lines, just within and just beyond it.
const Case CASES[] = {
    // The sphere rule's capsule: its axis leaves out what rounding, or an axis too short to read,
    // drops of t; that strays at the front half of the moved ball.
    {"sphere moved 1e-20, the origin on its back", Sphere{{1, 0, 0}, 1}, {1e-20f, 0, 0}, Expect::kept, {}},
    {"sphere at the origin moved 8e-7", Sphere{{0, 0, 0}, 1}, {8e-7f, 0, 0}, Expect::kept, {}},
    {"sphere at the origin moved 9e-7", Sphere{{0, 0, 0}, 1}, {9e-7f, 0, 0}, Expect::mended, {}},
    {"sphere at the origin moved 2e-6", Sphere{{0, 0, 0}, 1}, {2e-6f, 0, 0}, Expect::mended, D3{1 + 2e-6, 0, 0}},
    {"sphere moved 1e-7, the origin on its front", Sphere{{-1, 0, 0}, 1}, {1e-7f, 0, 0}, Expect::mended, D3{1e-7, 0, 0}},
    {"big sphere moved by less than an ulp of its centre", Sphere{{8.18f, -49.0f, 45.4f}, 65.98f}, {0, -4.6e-6f, 0}, Expect::kept, {}},
    // An extended capsule or cylinder strays by |dir x t| / |dir + t| at its end balls and rims.
    {"capsule, its ends 1e-9 off", Capsule::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 1e-9f, 0}, Expect::kept, {}},
    {"capsule, its ends 4e-7 off", Capsule::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 4e-7f, 0}, Expect::kept, {}},
    {"capsule, its ends 2e-6 off", Capsule::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 2e-6f, 0}, Expect::mended, D3{1, -1, 0}},
    {"cylinder, its ends 1e-9 off", Cylinder::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 1e-9f, 0}, Expect::kept, {}},
    {"cylinder, its ends 2e-6 off", Cylinder::from_dir({-1, 0, 0}, {2, 0, 0}, 1), {1e-3f, 2e-6f, 0}, Expect::mended, D3{1, -1, 0}},
    // A cylinder read as a ball, moved below the rounding of its place, or beyond it.
    {"zero-length cylinder 1000 away moved 1e-6", Cylinder::from_dir({1000, 0, 0}, {0, 0, 0}, 0.5f), {1e-6f, 0, 0}, Expect::kept, {}},
    {"zero-length cylinder at the origin moved 1e-6", Cylinder::from_dir({0, 0, 0}, {0, 0, 0}, 0.5f), {1e-6f, 0, 0}, Expect::mended, D3{0.5 + 1e-6, 0, 0}},
    // (2r)^2 overflows: the cylinder lengthened by its radius is read as a ball, and stays one.
    {"huge ball-like cylinder", Cylinder::from_dir({0, 0, 0}, {1e-4f, 0, 0}, 1e30f), {0.28f, 0, 0}, Expect::other, D3{-5e29, 0, 0}},
    // A hull's path edges, read as balls at their starts where t is too short to read.
    {"thin capsule moved across by twice its radius", Capsule::from_dir({0, 0, 0}, {1, 0, 0}, 1e-4f), {0, 2e-4f, 0}, Expect::other, D3{-1e-4, 1e-4, 0}},
    {"short cylinder moved across", Cylinder::from_dir({0, 0, 0}, {0, 1e-4f, 0}, 1e-5f), {1e-4f, 0, 0}, Expect::other, D3{2.5e-5, -1e-5, 0}},
    // An extended segment strays at its ends; one read as a point strays by the whole move.
    {"segment, its ends 1e-9 off", LineSegment{{0, -1, 0}, {0, 1, 0}}, {1e-9f, 1e-3f, 0}, Expect::kept, {}},
    {"segment, its ends 4e-6 off", LineSegment{{0, -1, 0}, {0, 1, 0}}, {4e-6f, 1e-3f, 0}, Expect::mended, D3{0, 1, 0}},
    {"point-like segment moved 1e-7", LineSegment{{1, 2, 3}, {1, 2, 3}}, {1e-7f, 0, 0}, Expect::kept, {}},
    {"point-like segment moved 1e-4", LineSegment{{1, 2, 3}, {1, 2, 3}}, {1e-4f, 0, 0}, Expect::mended, D3{1.0001, 2, 3}},
    {"short segment moved along itself", LineSegment{{0, 0, 0}, {1e-4f, 0, 0}}, {1e-4f, 0, 0}, Expect::mended, D3{2e-4, 0, 0}},
    // A line strays by the part of t across it, at the moved line; a short one is its origin.
    {"short line 100 away moved 1e-6 across", Line{{100, 0, 0}, {1e-4f, 0, 0}}, {0, 1e-6f, 0}, Expect::kept, {}},
    {"short line at the origin moved 1e-6 across", Line{{0, 0, 0}, {1e-4f, 0, 0}}, {0, 1e-6f, 0}, Expect::mended, D3{0, 1e-6, 0}},
    {"line 5 away moved 1e-6 across", Line{{0, 5, 0}, {1, 0, 0}}, {1, 1e-6f, 0}, Expect::kept, {}},
    {"line through the origin moved 3e-6 across", Line{{0, 0, 0}, {1, 0, 0}}, {1, 3e-6f, 0}, Expect::mended, D3{0, 3e-6, 0}},
    {"ray 5 away moved back", Ray{{0, 5, 0}, {1, 0, 0}}, {-1, 1e-6f, 0}, Expect::kept, {}},
    {"ray from the origin moved back", Ray{{0, 0, 0}, {1, 0, 0}}, {-1, 3e-6f, 0}, Expect::mended, D3{0, 0, 0}},
    // A box extends along the first axis the written test takes only where that axis holds it.
    {"unit box moved along x, 2e-7 across", cube({0, 0, 0}, 1), {1, 4e-7f, 0}, Expect::kept, {}},
    {"unit box moved along x, 4e-6 across", cube({0, 0, 0}, 1), {1, 8e-6f, 0}, Expect::mended, D3{0, -1, 0}},
    {"small box moved 5e-6 along y", cube({0, 0, 0}, 0.01f), {0, 5e-6f, 0}, Expect::mended, D3{0, 0.01 + 5e-6, 0}},
    // A polygon keeps its plane where the move off it holds there.
    {"polygon 10 away lifted 9e-7", flat({0, 0, 10}, {{0, 0}, {0.01f, 0}, {0, 0.01f}}), {0.001f, 0, 9e-7f}, Expect::kept, {}},
    {"polygon at the origin lifted 9e-7", flat({0, 0, 0}, {{0, 0}, {0.01f, 0}, {0, 0.01f}}), {0.001f, 0, 9e-7f}, Expect::mended, D3{0.001, 0, 9e-7}},
    // Near-duplicate plane points are one point only within the rounding of their place.
    {"micro-polygon 100 away moved 5e-8", flat({0, 0, 100}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}}), {5e-8f, 0, 0}, Expect::kept, {}},
    {"micro-polygon at the origin moved 5e-8", flat({0, 0, 0}, {{0, 0}, {1e-6f, 0}, {0, 1e-6f}}), {5e-8f, 0, 0}, Expect::mended, D3{-1e-6, 0, 0}},
};
// clang-format on

class StretchGuard : public ::testing::TestWithParam<Case> {};

std::string describe(const Miss &m) {
    std::ostringstream o;
    o.precision(9);
    o << "the point (" << m.x.x << ", " << m.x.y << ", " << m.x.z << ") at s = " << m.s << " is missed by " << m.by
      << " allowances";
    return o.str();
}

TEST_P(StretchGuard, KeepsWhatHoldsAndMendsWhatDoesNot) {
    const Case &c = GetParam();
    const std::vector<Piece> ps = pieces(c.shape, c.t);
    const auto miss = worst_miss(c.shape, c.t, ps);
    EXPECT_FALSE(miss) << describe(*miss);
    const bool polygon = std::holds_alternative<ConvexPolygon>(c.shape);
    if (const auto *p = std::get_if<ConvexPolygon>(&c.shape)) {
        // Kept in its plane, or mended by the hull of the in-plane points, or by the prism.
        const bool in_plane = ps.size() == 1 && std::holds_alternative<ConvexPolygon>(ps[0]);
        EXPECT_EQ(in_plane, c.expect == Expect::kept || linal::dot(c.t, p->normal) == 0.0f);
    } else if (c.expect != Expect::other) {
        const std::optional<Written> w = written(c.shape, c.t);
        ASSERT_TRUE(w) << "the written formula takes the hull";
        if (c.expect == Expect::kept) EXPECT_TRUE(returned_as_written(ps, w)) << "not the written result";
        else EXPECT_FALSE(returned_as_written(ps, w)) << "still the written result";
    }
    if (c.lost) {
        // The written result lost it; the mend holds it, as the pair tests measure without rounding.
        EXPECT_TRUE(held(ps, *c.lost, allowance(*c.lost, c.t), false));
        if (!polygon && c.expect == Expect::mended) {
            const std::vector<Piece> w = as_pieces(*written(c.shape, c.t));
            EXPECT_FALSE(held(w, *c.lost, allowance(*c.lost, c.t), false)) << "the written result holds it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchGuard, ::testing::ValuesIn(CASES));

// A scene's bare point sweeps as a segment from it to itself: the segment p -> p + t, or where the
// pair tests would read that as a point, a thin parallelogram around the path.
TEST(StretchGuardScene, PointsMovedFurtherThanASegmentCanReadHoldTheirPath) {
    brisel::Collider<brisel::Pointcloud> s;
    s.points.push(brisel::Point{1, 2, 3});
    s.rebuild_kind_mask();
    auto far = brisel::try_stretch(s, {1e-4f, 0, 0});
    ASSERT_TRUE(far);
    const auto scene = brisel::with_pointclouds<brisel::Pointcloud>(brisel::Collider<brisel::NoPcl>(*far));
    EXPECT_TRUE(brisel::query_collider(Sphere{{1.0001f, 2, 3}, 1e-6f}, scene));
    EXPECT_TRUE(brisel::query_collider(Sphere{{1.00005f, 2, 3}, 1e-6f}, scene));
    EXPECT_EQ(far->kind_mask, 0x10);
    // Moved within the rounding of its place, it stays the written segment.
    const auto near = brisel::try_stretch(s, {1e-7f, 0, 0});
    ASSERT_TRUE(near);
    EXPECT_EQ(near->kind_mask, 0x400);
    EXPECT_EQ(near->segments.items.at(0).end.x, 1.0f + 1e-7f);
}

}  // namespace

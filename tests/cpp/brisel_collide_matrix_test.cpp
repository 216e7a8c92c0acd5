// The pair matrix: every one of the 121 ordered cells answers except a point cloud against a point
// cloud, each cell runs the test of its code with the operands in the code's order, mirrored cells
// agree, and the narrow form differs from the bounded one only by the skipped pre-tests.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <variant>

#include <brisel/collide/pair.hpp>

#include "brisel_collide_gen.hpp"

using namespace brisel;
using gen::Gen;
using wendle::Line;
using wendle::LineSegment;
using wendle::Ray;

namespace {

// In the tag order of the any-shape union.
using AnyShape = std::variant<Sphere, Capsule, Cuboid, Cylinder, ConvexPolytope, ConvexPolygon, Line, Ray, LineSegment,
                              Plane, Pointcloud>;
// KINDS is 11, one per alternative, so the matrix has 121 ordered cells and the point cloud sits
// at the last index, 10, which the refusal checks below rely on.
constexpr std::size_t KINDS = std::variant_size_v<AnyShape>;

// A pair counts as answering only if both the form-less call and the narrow-form call compile for
// it and return exactly bool, so a cell with just one form fails the count below.
template <class A, class B>
concept Answerable = requires(const A &a, const B &b) {
    { brisel::collides(a, b) } -> std::same_as<bool>;
    { brisel::collides<brisel::Form::narrow>(a, b) } -> std::same_as<bool>;
};

// Maps a pair of variant indices to their alternative types, all at compile time, so the count
// needs no shapes.
template <std::size_t I, std::size_t J>
constexpr bool cell_answers() {
    using A = std::variant_alternative_t<I, AnyShape>;
    using B = std::variant_alternative_t<J, AnyShape>;
    return Answerable<A, B>;
}

// Each flattened index is split into a row and a column: Is = 37 gives row 37 / 11 = 3 and column
// 37 % 11 = 4, Cylinder against ConvexPolytope. The fold adds 1 for each answering cell.
template <std::size_t... Is>
constexpr std::size_t count_answering(std::index_sequence<Is...>) {
    return ((cell_answers<Is / KINDS, Is % KINDS>() ? 1u : 0u) + ...);
}

// If any cell stops resolving, or cloud against cloud starts to, the build fails here rather than
// at run time; the next line pins which cell is the one missing.
static_assert(count_answering(std::make_index_sequence<KINDS * KINDS>{}) == KINDS * KINDS - 1);
static_assert(!Answerable<Pointcloud, Pointcloud>);

// Draws 0 to 20 points, so empty clouds are among the operands too.
Pointcloud random_cloud(Gen &g) {
    std::vector<Vec3> pts;
    const int n = g.rng.integer(0, 20);
    for (int i = 0; i < n; ++i) pts.push_back(gen::narrow(g.rng.point(1.6)));
    // The optional from make is dereferenced directly, so these arguments must be ones make
    // accepts for every point count drawn above, including zero.
    Pointcloud c = *Pointcloud::make(pts, 0.0f, 2.0f, float(g.rng.uniform(0, 0.3)));
    // About 30% of clouds get a translation of up to 0.5 per axis, so the cell tests also see
    // clouds that are not at the origin.
    if (g.rng.chance(0.3)) c.inverse_transform = Affine3::from_translation(gen::narrow(g.rng.point(0.5)));
    return c;
}

// The cases follow AnyShape's tag order, so the index printed on a failure names the kind that was
// made, and index KINDS - 1 yields the cloud the refusal test expects.
AnyShape random_shape(Gen &g, std::size_t kind) {
    switch (kind) {
    case 0: return g.sphere();
    case 1: return g.capsule();
    case 2: return g.cuboid();
    case 3: return g.cylinder();
    case 4: return g.polytope().record;
    case 5: return g.polygon();
    case 6: return g.line();
    case 7: return g.ray();
    case 8: return g.segment();
    case 9: return g.plane();
    default: return random_cloud(g);
    }
}

// Each of the 121 cells is tried once. The any-shape collides returns an optional that is empty
// where the pair is refused, and that happens only in the last row and last column together.
TEST(PairMatrix, EveryCellAnswersButCloudAgainstCloud) {
    Gen g(71);
    for (std::size_t i = 0; i < KINDS; ++i)
        for (std::size_t j = 0; j < KINDS; ++j) {
            const AnyShape a = random_shape(g, i), b = random_shape(g, j);
            const bool refused = i == KINDS - 1 && j == KINDS - 1;
            EXPECT_EQ(collides(a, b).has_value(), !refused) << i << " " << j;
            EXPECT_EQ(collides<Form::narrow>(a, b).has_value(), !refused) << i << " " << j;
        }
}

// Mirrored cells run one test: the same answer either way round. Where both operands are of one
// kind the receiver comes first, which can matter only at exact contact, which random cases do not
// reach.
TEST(PairMatrix, MirroredCellsAgree) {
    // Centres come from [-1, 1]^3 instead of the default 1.6, which places the shapes closer
    // together.
    Gen g(72);
    g.extent = 1.0;
    for (int round = 0; round < 60; ++round)
        for (std::size_t i = 0; i < KINDS; ++i)
            for (std::size_t j = 0; j < KINDS; ++j) {
                const AnyShape a = random_shape(g, i), b = random_shape(g, j);
                // The optionals themselves are compared, so the refused cloud pair passes as two
                // empty values.
                EXPECT_EQ(collides(a, b), collides(b, a)) << i << " " << j;
                EXPECT_EQ(collides<Form::narrow>(a, b), collides<Form::narrow>(b, a)) << i << " " << j;
            }
}

// The narrow form only drops rejections: wherever the bounded form hits, so does the narrow one.
TEST(PairMatrix, NarrowFormHitsWhereverTheBoundedFormHits) {
    Gen g(73);
    g.extent = 1.0;
    // Counts cells whose bounded and narrow answers differ; refused cells are empty in both forms
    // and never count.
    int differ = 0;
    for (int round = 0; round < 60; ++round)
        for (std::size_t i = 0; i < KINDS; ++i)
            for (std::size_t j = 0; j < KINDS; ++j) {
                const AnyShape a = random_shape(g, i), b = random_shape(g, j);
                const auto bounded = collides(a, b), narrow = collides<Form::narrow>(a, b);
                // Only bounded hits are checked: where the bounded form misses, the narrow form
                // may hit or miss.
                if (bounded == std::optional<bool>(true)) {
                    EXPECT_EQ(narrow, std::optional<bool>(true)) << i << " " << j;
                }
                differ += bounded != narrow;
            }
    // The bound pre-tests of the polytope tests reject cases the face planes alone admit.
    EXPECT_GT(differ, 0);
}

// Each code's test, called with its operands in the code's order, is what both cells run.
template <class A, class B, class F>
void cell_runs(Gen &g, std::function<A(Gen &)> make_a, std::function<B(Gen &)> make_b, F test, Form form,
               const char *code) {
    // a and b are drawn in separate statements, so the generator is consumed in a fixed order.
    // want is the code's test with its own operand order, and dispatch must match it in both
    // orders.
    for (int i = 0; i < 300; ++i) {
        const A a = make_a(g);
        const B b = make_b(g);
        const bool want = test(a, b);
        // form picks which dispatch entry is compared; test was already instantiated with the
        // matching form by the caller.
        if (form == Form::bounded) {
            EXPECT_EQ(collides(a, b), want) << code << " " << i;
            EXPECT_EQ(collides(b, a), want) << code << " " << i;
        } else {
            EXPECT_EQ(collides<Form::narrow>(a, b), want) << code << " " << i;
            EXPECT_EQ(collides<Form::narrow>(b, a), want) << code << " " << i;
        }
    }
}

// One generator serves every line below, so each call's cases depend on how many draws the earlier
// calls used, and adding or reordering lines changes every later case.
TEST(PairMatrix, EachCellRunsItsCode) {
    Gen g(74);
    g.extent = 1.0;
    using namespace gen::make;
    // gen::make has no cloud maker, so this lambda wraps random_cloud in the same shape as the
    // others.
    const auto cloud = [](Gen &g) { return random_cloud(g); };
    using P = ConvexPolytope;
    using G = ConvexPolygon;
    // Codes whose test has a narrow variant are listed once per form; the rest are checked only in
    // the bounded form.
    constexpr Form B = Form::bounded, N = Form::narrow;

    cell_runs<Sphere, Sphere>(g, sphere, sphere, sphere_sphere_collides<B>, B, "R1");
    cell_runs<Sphere, Capsule>(g, sphere, capsule, sphere_capsule_collides<B>, B, "R2");
    cell_runs<Sphere, Cuboid>(g, sphere, cuboid, sphere_cuboid_collides<B>, B, "R3");
    cell_runs<Sphere, Cylinder>(g, sphere, cylinder, sphere_cylinder_collides<B>, B, "R4");
    cell_runs<Sphere, Plane>(g, sphere, plane, sphere_plane_collides<B>, B, "R5");
    cell_runs<Sphere, P>(g, sphere, polytope, sphere_polytope_collides<B>, B, "R6");
    cell_runs<Sphere, P>(g, sphere, polytope, sphere_polytope_collides<N>, N, "R6");
    cell_runs<Capsule, Capsule>(g, capsule, capsule, capsule_capsule_collides<B>, B, "R7");
    cell_runs<Capsule, Capsule>(g, capsule, capsule, capsule_capsule_collides<N>, N, "R7");
    cell_runs<Capsule, Plane>(g, capsule, plane, capsule_plane_collides<B>, B, "R8");
    cell_runs<Cylinder, Cylinder>(g, cylinder, cylinder, cylinder_cylinder_collides<B>, B, "R9");
    cell_runs<Cylinder, Cylinder>(g, cylinder, cylinder, cylinder_cylinder_collides<N>, N, "R9");
    cell_runs<Cylinder, Plane>(g, cylinder, plane, cylinder_plane_collides<B>, B, "R10");
    cell_runs<Cuboid, Plane>(g, cuboid, plane, cuboid_plane_collides<B>, B, "R11");
    cell_runs<Plane, Plane>(g, plane, plane, plane_plane_collides<B>, B, "R12");
    cell_runs<P, Plane>(g, polytope, plane, polytope_plane_collides<B>, B, "R13");
    cell_runs<P, P>(g, polytope, polytope, polytope_polytope_collides<B>, B, "R14");
    cell_runs<P, P>(g, polytope, polytope, polytope_polytope_collides<N>, N, "R14");
    cell_runs<Cylinder, P>(g, cylinder, polytope, cylinder_polytope_collides<B>, B, "R15");
    cell_runs<Cylinder, P>(g, cylinder, polytope, cylinder_polytope_collides<N>, N, "R15");
    cell_runs<Capsule, Cuboid>(g, capsule, cuboid, capsule_cuboid_collides<B>, B, "K1");
    cell_runs<Capsule, Cuboid>(g, capsule, cuboid, capsule_cuboid_collides<N>, N, "K1");
    cell_runs<Cuboid, Cylinder>(g, cuboid, cylinder, cuboid_cylinder_collides<B>, B, "K2");
    cell_runs<Cuboid, Cylinder>(g, cuboid, cylinder, cuboid_cylinder_collides<N>, N, "K2");
    cell_runs<Capsule, Cylinder>(g, capsule, cylinder, capsule_cylinder_collides<B>, B, "K3");
    cell_runs<Capsule, Cylinder>(g, capsule, cylinder, capsule_cylinder_collides<N>, N, "K3");
    cell_runs<Capsule, P>(g, capsule, polytope, capsule_polytope_collides<B>, B, "K4");
    cell_runs<Capsule, P>(g, capsule, polytope, capsule_polytope_collides<N>, N, "K4");
    cell_runs<Cuboid, Cuboid>(g, cuboid, cuboid, cuboid_cuboid_collides<B>, B, "K5");
    cell_runs<Cuboid, Cuboid>(g, cuboid, cuboid, cuboid_cuboid_collides<N>, N, "K5");
    cell_runs<Cuboid, P>(g, cuboid, polytope, cuboid_polytope_collides<B>, B, "K6");
    cell_runs<Cuboid, P>(g, cuboid, polytope, cuboid_polytope_collides<N>, N, "K6");
    cell_runs<Sphere, G>(g, sphere, polygon, sphere_polygon_collides<B>, B, "P1");
    cell_runs<Capsule, G>(g, capsule, polygon, capsule_polygon_collides<B>, B, "P2");
    cell_runs<Cuboid, G>(g, cuboid, polygon, cuboid_polygon_collides<B>, B, "P3");
    cell_runs<Cylinder, G>(g, cylinder, polygon, cylinder_polygon_collides<B>, B, "P4");
    cell_runs<Cylinder, G>(g, cylinder, polygon, cylinder_polygon_collides<N>, N, "P4");
    cell_runs<P, G>(g, polytope, polygon, polytope_polygon_collides<B>, B, "P5");
    cell_runs<G, G>(g, polygon, polygon, polygon_polygon_collides<B>, B, "P6");
    // The line type is a template parameter of these tests, so it is named explicitly; here only
    // segments are drawn.
    cell_runs<G, LineSegment>(g, polygon, segment, polygon_line_collides<B, LineSegment>, B, "P7");
    cell_runs<G, Plane>(g, polygon, plane, polygon_plane_collides<B>, B, "P8");
    cell_runs<Sphere, LineSegment>(g, sphere, segment, sphere_line_collides<B, LineSegment>, B, "L1");
    cell_runs<Capsule, LineSegment>(g, capsule, segment, capsule_line_collides<B, LineSegment>, B, "L2");
    cell_runs<Cuboid, LineSegment>(g, cuboid, segment, cuboid_line_collides<B, LineSegment>, B, "L3");
    cell_runs<Cylinder, LineSegment>(g, cylinder, segment, cylinder_line_collides<B, LineSegment>, B, "L4");
    cell_runs<P, LineSegment>(g, polytope, segment, polytope_line_collides<B, LineSegment>, B, "L5");
    // A generic lambda wraps the plane test so that its line type is deduced from the operand
    // rather than spelled out.
    cell_runs<LineSegment, Plane>(
        g, segment, plane, [](auto &a, auto &b) { return line_plane_collides<B>(a, b); }, B, "L8");
    cell_runs<Sphere, Pointcloud>(g, sphere, cloud, sphere_pointcloud_collides<B>, B, "C1");
    cell_runs<Cuboid, Pointcloud>(g, cuboid, cloud, cuboid_pointcloud_collides<B>, B, "C2");
    cell_runs<Cuboid, Pointcloud>(g, cuboid, cloud, cuboid_pointcloud_collides<N>, N, "C2");
    // The polytope cloud cells share code C2 with the cuboid ones and are checked in both forms
    // the same way.
    cell_runs<P, Pointcloud>(g, polytope, cloud, polytope_pointcloud_collides<B>, B, "C2");
    cell_runs<P, Pointcloud>(g, polytope, cloud, polytope_pointcloud_collides<N>, N, "C2");
}

}  // namespace

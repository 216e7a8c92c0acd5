// Motions of a whole scene: every item moves by its own record's rule (checked against the record
// moved alone), the mask stays, and the bookkeeping follows the moved items for every motion, rigid
// or not: each stored bound is its moved item's own (for a cloud, it also holds its points where
// they now are, in double precision) and the scene sphere holds every bound, measured in double.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <brisel/collide/pair.hpp>
#include <brisel/collide/scene.hpp>
#include <brisel/collider_motion.hpp>
#include <brisel/motion.hpp>
#include <brisel/structure_serde.hpp>
#include <linal/affine3.hpp>
#include <linal/narrow.hpp>

#include "brisel_scene_gen.hpp"

using namespace brisel;
using gen::Gen;

namespace {

using Scene = Collider<Pointcloud>;
constexpr float inf = std::numeric_limits<float>::infinity();

// (centre, radius) in double.
struct Ball {
    gen::D3 c;
    double r;
};
Ball ball(const Sphere &s) { return {oracle::widen(s.center), double(s.radius)}; }

// `outer` holds `inner`, up to the rounding of a few float operations relative to the sizes.
::testing::AssertionResult holds(const Sphere &outer, const Ball &inner, const std::string &what) {
    const Ball o = ball(outer);
    const double reach = oracle::norm(inner.c - o.c) + inner.r;
    const double scale = std::fabs(o.r) + oracle::norm(o.c) + oracle::norm(inner.c) + 1.0;
    if (reach <= o.r + 2e-5 * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": reaches " << reach << ", bound radius " << o.r;
}

bool same_bits(const Sphere &a, const Sphere &b) {
    return std::bit_cast<std::array<std::uint32_t, 4>>(a) == std::bit_cast<std::array<std::uint32_t, 4>>(b);
}

// `outer` holds `inner`, measured in double (radius by magnitude), but for the rounding of the
// measure itself: far below the single-precision ulp by which a moved bound used to fall short.
::testing::AssertionResult holds_measured(const Sphere &outer, const Sphere &inner, const std::string &what) {
    const Ball o = ball(outer), i = ball(inner);
    const double reach = oracle::norm(i.c - o.c) + std::fabs(i.r);
    if (reach <= o.r * (1.0 + 0x1p-40)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": reaches " << reach << ", scene radius " << o.r << " ("
                                         << (reach - o.r) / o.r << " relative)";
}

// Every bound is its item's own and the scene sphere holds every bound.
void expect_valid_bounds(const Scene &s, const std::string &label) {
    const bool bounded = s.bounding_sphere.radius != inf;
    for_each_kind<order::declared>(s, [&](auto k, const auto &c) {
        if constexpr (requires { c.bounds; }) {
            ASSERT_EQ(c.bounds.len(), c.items.size());
            for (std::size_t i = c.bounds.len(); i < c.bounds.cap(); ++i) EXPECT_TRUE(std::isnan(c.bounds.r()[i]));
            for (std::size_t i = 0; i < c.items.size(); ++i) {
                const Sphere b = c.bounds.sphere(i);
                const std::string what =
                    label + " " + std::string(kind_name(decltype(k)::value)) + " " + std::to_string(i);
                EXPECT_TRUE(same_bits(b, scene_bound(c.items[i]))) << what;
                if constexpr (decltype(k)::value == Kind::pointclouds) {
                    for (const gen::D3 &p : gen::world_points(c.items[i]))
                        EXPECT_TRUE(holds(b, {p, double(c.items[i].point_radius)}, what));
                }
                if (bounded) {
                    EXPECT_TRUE(holds_measured(s.bounding_sphere, b, what + " in the scene sphere"));
                }
            }
        } else if constexpr (decltype(k)::value == Kind::spheres) {
            for (std::size_t i = c.len(); i < c.cap(); ++i) EXPECT_TRUE(std::isnan(c.r()[i]));
            for (std::size_t i = 0; bounded && i < c.len(); ++i) {
                EXPECT_TRUE(holds_measured(s.bounding_sphere, c.sphere(i), label + " sphere in the scene sphere"));
            }
        }
    });
}

// Each item of `moved` is the item of `scene` moved by `record_motion` on its own (bit for bit, in
// the serialized form), and each bare point by `point_motion`.
template <class RecordMotion, class PointMotion>
void expect_items_moved(const Scene &scene, const Scene &moved, RecordMotion &&record_motion,
                        PointMotion &&point_motion, const std::string &label) {
    for_each_kind<order::declared>(scene, [&](auto k, const auto &c) {
        const auto &m = collection<decltype(k)::value>(moved);
        if constexpr (decltype(k)::value == Kind::spheres) {
            ASSERT_EQ(m.len(), c.len());
        } else if constexpr (decltype(k)::value == Kind::points) {
            ASSERT_EQ(m.items.size(), c.items.size());
            for (std::size_t i = 0; i < c.items.size(); ++i) {
                const Vec3 want = point_motion(to_vec3(c.items[i]));
                const Vec3 got = to_vec3(m.items[i]);
                EXPECT_TRUE(want.x == got.x && want.y == got.y && want.z == got.z) << label << " point " << i;
            }
        } else {
            const auto &items = [&]() -> const auto & {
                if constexpr (requires { c.items; }) return c.items;
                else return c;
            }();
            const auto &moved_items = [&]() -> const auto & {
                if constexpr (requires { m.items; }) return m.items;
                else return m;
            }();
            ASSERT_EQ(moved_items.size(), items.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                auto alone = items[i];
                record_motion(alone);
                EXPECT_EQ(to_state(alone), to_state(moved_items[i]))
                    << label << " " << kind_name(decltype(k)::value) << " " << i;
            }
        }
    });
}

linal::Mat3 random_rotation(Gen &g) {
    const auto r = g.rng.rotation();
    return {gen::narrow(r[0]), gen::narrow(r[1]), gen::narrow(r[2])};
}

Quat random_unit_quat(Gen &g) {
    double q[4], n = 0;
    for (double &v : q) {
        v = g.rng.uniform(-1, 1);
        n += v * v;
    }
    n = std::sqrt(n);
    return {float(q[0] / n), float(q[1] / n), float(q[2] / n), float(q[3] / n)};
}

// Every motion over random scenes (clouds, bare points and unbounded kinds included).
TEST(ColliderMotion, ItemsMoveByTheirOwnRulesAndEveryBoundStaysValid) {
    Gen g(2024);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        g.extent = round % 4 ? 3.0 : 40.0;
        // The generator stores bare points without growing the scene sphere: rebuilt, it holds them.
        Scene s = gen::random_scene(g, {.plane_chance = round % 5 == 0 ? 0.5 : 0.0});
        s.rebuild_bounding_sphere();
        expect_valid_bounds(s, "the scene itself");
        const Vec3 t = gen::narrow(g.rng.point(5.0));
        const Mat3 rot = random_rotation(g);
        const Quat q = random_unit_quat(g);
        // Lengths change: a stretch, a shear, a quaternion of length 1.5, an affine map of both.
        const Mat3 stretch{Vec3{2, 0, 0}, Vec3{0, 0.5f, 0}, Vec3{0, 0, 1.25f}};
        const Mat3 shear{Vec3{1, 0, 0}, Vec3{0.75f, 1, 0}, Vec3{0, 0, 1}};
        const Quat long_q{q.x * 1.5f, q.y * 1.5f, q.z * 1.5f, q.w * 1.5f};
        const float f = round % 3 == 0 ? 0.5f : 2.5f;

        const auto check = [&](const std::string &label, auto scene_motion, auto record_motion, auto point_motion,
                               bool moves_clouds_and_points) {
            Scene moved = s;
            scene_motion(moved);
            EXPECT_EQ(moved.kind_mask, s.kind_mask) << label;
            expect_valid_bounds(moved, label + " round " + std::to_string(round));
            if (moves_clouds_and_points) expect_items_moved(s, moved, record_motion, point_motion, label);
            else expect_items_moved(s, moved, record_motion, [](Vec3 p) { return p; }, label);
        };
        check(
            "translate", [&](Scene &m) { translate(m, t); }, [&](auto &r) { translate(r, t); },
            [&](Vec3 p) { return p + t; }, true);
        for (const auto &[name, m] :
             {std::pair{"rotation", rot}, std::pair{"stretch", stretch}, std::pair{"shear", shear}}) {
            check(
                std::string("rotate_mat ") + name, [&](Scene &x) { rotate_mat(x, m); },
                [&](auto &r) { rotate_mat(r, m); }, [&](Vec3 p) { return linal::mul_vec3(m, p); }, true);
            const Affine3 a{m, t};
            check(
                std::string("transform ") + name, [&](Scene &x) { transform(x, a); }, [&](auto &r) { transform(r, a); },
                [&](Vec3 p) { return linal::transform_point3(a, p); }, true);
        }
        for (const Quat &quat : {q, long_q})
            check(
                "rotate_quat", [&](Scene &x) { rotate_quat(x, quat); }, [&](auto &r) { rotate_quat(r, quat); },
                [&](Vec3 p) { return rotate_vec(quat, p); }, true);
        // Scaling leaves clouds where they are (compared as themselves).
        check(
            "scale", [&](Scene &x) { scale(x, f); },
            [&](auto &r) {
                if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(r)>, Pointcloud>) scale(r, f);
            },
            [](Vec3 p) { return p; }, false);
    }
}

// A rigid motion moves the scene sphere's centre and keeps its radius where the moved bounds allow.
TEST(ColliderMotion, RigidMotionsMoveTheSceneSphere) {
    Scene s;
    add_to_shapes(Sphere{{1, 0, 0}, 1}, s);
    add_to_shapes(Capsule::from_points({10, 0, 0}, {11, 0, 0}, 0.0f), s);
    Scene turned = s;
    rotate_quat(turned, Quat{0, 0, 1, 0});  // a half turn about z
    EXPECT_EQ(turned.spheres.sphere(0).center.x, -1.0f);
    EXPECT_EQ(turned.capsules.bounds.sphere(0).center.x, -10.5f);
    EXPECT_EQ(turned.capsules.bounds.sphere(0).radius, 0.5f);
    EXPECT_EQ(turned.bounding_sphere.radius, s.bounding_sphere.radius);
    EXPECT_FLOAT_EQ(turned.bounding_sphere.center.x, -s.bounding_sphere.center.x);

    // An empty scene's sphere moves too, and is a real sphere from then on.
    Scene empty;
    translate(empty, {0, 2, 0});
    EXPECT_EQ(empty.bounding_sphere.center.y, 2.0f);
    add_to_shapes(Sphere{{0, 5, 0}, 1}, empty);
    EXPECT_FLOAT_EQ(empty.bounding_sphere.center.y, 4.0f);
    EXPECT_FLOAT_EQ(empty.bounding_sphere.radius, 2.0f);

    // Spare slots move with the set.
    Scene one;
    add_to_shapes(Sphere{{0, 0, 0}, 1}, one);
    translate(one, {1, 0, 0});
    for (std::size_t i = 0; i < one.spheres.cap(); ++i) EXPECT_EQ(one.spheres.x()[i], 1.0f);
}

// A motion re-derives what an axis's bound reads: a foreign flag "z-aligned" on a slanted axis, whose
// bound reads only the axis's z, is cleared by any rotation, identities included. The bound, the
// scene sphere and the loose flag then follow the moved item, and a query at the axis's far end
// finds it by the scene as it does by the item's own test.
template <class Axial>
class AxisFlagAfterMotion : public ::testing::Test {};
using AxialKinds = ::testing::Types<Capsule, Cylinder>;
TYPED_TEST_SUITE(AxisFlagAfterMotion, AxialKinds);

TYPED_TEST(AxisFlagAfterMotion, TheSceneFindsWhatTheMovedItemTouches) {
    TypeParam flagged = TypeParam::from_points({0, 0, 0}, {4, 0, 1}, 0.1f);
    flagged.z_aligned = true;
    Scene s;
    add_to_shapes(flagged, s);
    ASSERT_TRUE(s.loose_items);
    const Mat3 id = Mat3::identity();
    const Mat3 half_turn{Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}};
    struct Motion {
        std::string name;
        std::function<void(Scene &)> apply;
        bool keeps_lengths;  // else a cylinder's rdv, kept by a rotation, no longer fits its axis
    };
    const std::vector<Motion> motions{
        {"rotate_quat identity", [](Scene &x) { rotate_quat(x, Quat{0, 0, 0, 1}); }, true},
        {"rotate_mat identity", [&](Scene &x) { rotate_mat(x, id); }, true},
        {"transform identity", [&](Scene &x) { transform(x, Affine3{id, Vec3{0, 0, 0}}); }, true},
        {"transform by a translation", [&](Scene &x) { transform(x, Affine3{id, Vec3{1, 2, 3}}); }, true},
        {"rotate_mat half turn", [&](Scene &x) { rotate_mat(x, half_turn); }, true},
        {"rotate_quat of length 2", [](Scene &x) { rotate_quat(x, Quat{0, 0, 0, 2}); }, false},
    };
    for (const Motion &m : motions) {
        Scene moved = s;
        m.apply(moved);
        const auto &items = collection<std::is_same_v<TypeParam, Capsule> ? Kind::capsules : Kind::cylinders>(moved);
        const TypeParam &item = items.items[0];
        ASSERT_FALSE(item.z_aligned) << m.name;
        expect_valid_bounds(moved, m.name);
        // The far end, inside the flat cap of a cylinder.
        const Vec3 end = item.p1 + item.dir * 0.999f;
        const Sphere q{end, 0.0f};
        const bool own = collides<Form::narrow>(q, item);
        if (m.keeps_lengths || std::is_same_v<TypeParam, Capsule>) {
            EXPECT_TRUE(own) << m.name;
            EXPECT_FALSE(moved.loose_items) << m.name;
        }
        EXPECT_EQ(query_collider(q, moved), own) << m.name;
        Scene qs;
        add_to_shapes(q, qs);
        EXPECT_EQ(collides_other(moved, qs), own) << m.name;
        EXPECT_EQ(collides_other(qs, moved), own) << m.name;
    }
}

TEST(ColliderMotion, ScalingRebuildsTheBounds) {
    Scene s;
    add_to_shapes(Capsule::from_points({10, 0, 0}, {11, 0, 0}, 0.0f), s);
    scale(s, 2.0f);
    EXPECT_EQ(s.capsules.items[0].dir.x, 2.0f);
    EXPECT_EQ(s.capsules.bounds.sphere(0).center.x, 11.0f);
    EXPECT_EQ(s.capsules.bounds.sphere(0).radius, 1.0f);
    EXPECT_TRUE(holds(s.bounding_sphere, {{12, 0, 0}, 0}, "the far end"));

    Scene two;
    add_to_shapes(Sphere{{-10, 0, 0}, 1}, two);
    add_to_shapes(Sphere{{10, 0, 0}, 1}, two);
    scale(two, 0.5f);
    EXPECT_EQ(two.spheres.sphere(0).radius, 0.5f);
    EXPECT_EQ(two.spheres.sphere(1).center.x, 10.0f);
    EXPECT_TRUE(holds(two.bounding_sphere, {{-10, 0, 0}, 0.5}, "the first sphere"));
    EXPECT_TRUE(holds(two.bounding_sphere, {{10, 0, 0}, 0.5}, "the second sphere"));

    // Points and clouds stay.
    Scene kept;
    kept.points.push(Point{1, 2, 3});
    add_to_shapes(*Pointcloud::make(std::vector<Vec3>{{4, 5, 6}}, 0.0f, 1.0f, 0.5f), kept);
    kept.rebuild_kind_mask();
    const pickle::Bytes before = to_state(kept);
    scale(kept, 3.0f);
    EXPECT_EQ(to_state(kept), before);
}

TEST(ColliderMotion, KeepsLengths) {
    EXPECT_TRUE(keeps_lengths(Mat3::identity()));
    EXPECT_TRUE(keeps_lengths(Mat3{Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}}));
    EXPECT_TRUE(keeps_lengths(Mat3{Vec3{0.5f, 0, 0}, Vec3{0, 0.5f, 0}, Vec3{0, 0, 0.5f}}));  // a contraction
    EXPECT_FALSE(keeps_lengths(Mat3{Vec3{1.001f, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}));
    EXPECT_FALSE(keeps_lengths(Mat3{Vec3{1, 0, 0}, Vec3{0.1f, 1, 0}, Vec3{0, 0, 1}}));
    EXPECT_FALSE(keeps_lengths(Mat3{Vec3{NAN, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}));
    EXPECT_TRUE(keeps_lengths(Quat{0, 0, 1, 0}));
    EXPECT_FALSE(keeps_lengths(Quat{0, 0, 0, 2}));
    EXPECT_FALSE(keeps_lengths(Quat{0, 0, 0, 0.5f}));
}

}  // namespace

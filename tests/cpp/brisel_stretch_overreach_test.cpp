// Over-reach of the sweeps' guards: of the written results that hold their shape within three
// quarters of the allowance, as the dense oracle measures it, at most one in a thousand comes back
// changed (a result the sweep keeps comes back to the bit: a capsule's or cylinder's hull, the slab
// and the four edge capsules, every float, in order), and none as pieces of other kinds; where more
// do, the first few of each kind, class and form are shown. A scene of the one shape sweeps to the
// same pieces. Random shapes of every kind with a
// written result of its own, in the classes where a guard can misjudge: the random sweeps' own
// shapes and moves, tiny moves, shapes through or near the origin, and robot links stepped in
// random and nearly axial directions. It prints, per kind, class and form of the written result,
// how many sweeps kept a written result that holds and how many changed one.
//
// The draw is fixed unless the environment says otherwise, so that every run of the suite sees the
// same sweeps, and small enough to take a few seconds:
//   VERODAVI_OVERREACH_SEED  the seed of the draw (a whole number; default 3800)
//   VERODAVI_OVERREACH_DRAW  how many written results are measured per kind, class and form
//                            (default 40)
// `./dev overreach [SEED]` measures 1000 on SEED, or on a fresh seed (CI's over-reach lane). The
// seed and the draw head the table and every failure, so that a failure on a fresh seed reruns as
// `./dev overreach SEED`.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <sstream>
#include <string>

#include <brisel/collider.hpp>

#include "brisel_sweep_oracle.hpp"

using namespace sweep_probe;

namespace {

// The classes of sweeps.
enum class Class { random, tiny, origin, robot_step, robot_axial };
inline constexpr int CLASSES = 5;
const char *name(Class c) {
    switch (c) {
    case Class::random: return "random";
    case Class::tiny: return "tiny move";
    case Class::origin: return "near the origin";
    case Class::robot_step: return "robot, step";
    case Class::robot_axial: return "robot, near axis";
    }
    return "";
}

// Robot links come as balls, capsules, cylinders, boxes and segments.
bool has_robot(int kind) { return kind <= 3 || kind == 8; }

std::pair<Swept, Vec3> make(Maker &mk, int kind, Class c) {
    ShapeForm f = ShapeForm::general;
    Swept shape;
    switch (c) {
    case Class::random:
    case Class::tiny: shape = mk.shape(kind, f); break;
    case Class::origin: shape = mk.around_origin(kind); break;
    case Class::robot_step:
    case Class::robot_axial: shape = mk.robot(kind); break;
    }
    const bool polygon = kind == 4;
    const D3 normal = polygon ? widen(std::get<brisel::ConvexPolygon>(shape).normal) : D3{0, 0, 0};
    Vec3 t{};
    switch (c) {
    case Class::random: t = mk.move(Move(mk.g.rng.integer(0, MOVES - 1)), polygon, normal); break;
    case Class::tiny: t = mk.move(Move::tiny, polygon, normal); break;
    case Class::origin: {
        static constexpr Move moves[] = {Move::tiny, Move::along_shape, Move::nearly_parallel, Move::nearly_in_plane};
        t = mk.move(moves[mk.g.rng.integer(0, polygon ? 3 : 2)], polygon, normal);
        break;
    }
    case Class::robot_step: t = mk.step(); break;
    case Class::robot_axial: t = mk.near_axial_step(); break;
    }
    return {shape, t};
}

// Every piece of a swept scene, as bits, in an order of their own.
std::vector<Bits> scene_pieces(const brisel::Collider<brisel::NoPcl> &s) {
    std::vector<Bits> out;
    const auto add = [&](const auto &items) {
        for (const auto &x : items) out.push_back(bits_of(Piece{x}));
    };
    add(s.capsules.items), add(s.cuboids.items), add(s.cylinders.items), add(s.polygons.items);
    add(s.polytopes.items), add(s.segments.items), add(s.lines), add(s.rays);
    for (std::size_t i = 0; i < s.spheres.len(); ++i) out.push_back(bits_of(Piece{s.spheres.sphere(i)}));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Bits> sorted_bits(const std::vector<Piece> &ps) {
    std::vector<Bits> out;
    for (const Piece &p : ps) out.push_back(bits_of(p));
    std::sort(out.begin(), out.end());
    return out;
}

// Everything the shape is made from (a polygon: its centre, normal and plane vertices), to 9 digits,
// which read back to the same floats.
std::string repr(const Swept &shape, Vec3 t) {
    std::ostringstream o;
    o.precision(9);
    const auto v = [&](Vec3 a) { o << "(" << a.x << ", " << a.y << ", " << a.z << ")"; };
    std::visit(
        [&](const auto &s) {
            using S = std::remove_cvref_t<decltype(s)>;
            o << kind_name(int(shape.index())) << " ";
            if constexpr (std::is_same_v<S, brisel::Sphere>) v(s.center), o << " r " << s.radius;
            else if constexpr (requires { s.rdv; }) v(s.p1), o << " + ", v(s.dir), o << " r " << s.radius;
            else if constexpr (std::is_same_v<S, brisel::Cuboid>) {
                v(s.center), o << " axes ", v(s.axes[0]), v(s.axes[1]), v(s.axes[2]);
                o << " h " << s.half_extents[0] << " " << s.half_extents[1] << " " << s.half_extents[2];
            } else if constexpr (std::is_same_v<S, brisel::ConvexPolygon>) {
                v(s.center), o << " n ", v(s.normal), o << " vertices";
                for (const brisel::Point2 &q : s.vertices_2d) o << " (" << q[0] << ", " << q[1] << ")";
            } else if constexpr (std::is_same_v<S, wendle::LineSegment>) v(s.start), o << " - ", v(s.end);
            else if constexpr (requires { s.origin; }) v(s.origin), o << " dir ", v(s.dir);
        },
        shape);
    o << " moved ";
    v(t);
    return o.str();
}

// Which of the returned pieces differ from the written ones, by their place in the written list.
std::string changed_pieces(const std::vector<Piece> &ps, const std::vector<Piece> &want) {
    std::ostringstream o;
    if (ps.size() != want.size()) o << want.size() << " pieces written, " << ps.size() << " returned";
    else {
        o << "pieces changed:";
        for (std::size_t i = 0; i < ps.size(); ++i)
            if (bits_of(ps[i]) != bits_of(want[i])) o << " " << i;
    }
    return o.str();
}

// The written result's form: one shape (of the receiver's kind, or the sphere rule's capsule), or
// a capsule's or cylinder's hull.
enum class Form { extended, hull };
inline constexpr int FORMS = 2;
const char *name(Form f) { return f == Form::hull ? "hull" : "extended"; }

struct Tally {
    int measured = 0, holds = 0, as_written = 0, changed_holding = 0;
    // Within three quarters of the allowance: how many, and how many changed.
    int near = 0, changed_near = 0;
    double worst_changed = 0;
    std::vector<std::string> examples;  // the first few changed although they hold within 3/4
};

// The draw the environment asks for (see the header).
struct Draw {
    std::uint64_t seed;
    int measured;  // written results measured per kind, class and form
};
inline constexpr Draw DEFAULT_DRAW{3800, 40};
inline constexpr std::uint64_t MOST_MEASURED = 1'000'000;  // keeps the tries' count, 40 per result, an int

// A whole decimal number in [least, most] from the variable `name`, or `fallback` where it is unset.
std::expected<std::uint64_t, std::string> env_number(const char *name, std::uint64_t fallback, std::uint64_t least,
                                                     std::uint64_t most) {
    const char *v = std::getenv(name);
    if (v == nullptr) return fallback;
    const char *end = v + std::strlen(v);
    std::uint64_t x = 0;
    const auto [at, ec] = std::from_chars(v, end, x);
    if (ec != std::errc{} || at != end || x < least || x > most)
        return std::unexpected(std::string(name) + "=\"" + v + "\" is no whole number from " + std::to_string(least) +
                               " to " + std::to_string(most));
    return x;
}

std::expected<Draw, std::string> draw_from_env() {
    const auto seed = env_number("VERODAVI_OVERREACH_SEED", DEFAULT_DRAW.seed, 0, UINT64_MAX);
    if (!seed) return std::unexpected(seed.error());
    const auto measured = env_number("VERODAVI_OVERREACH_DRAW", std::uint64_t(DEFAULT_DRAW.measured), 1, MOST_MEASURED);
    if (!measured) return std::unexpected(measured.error());
    return Draw{*seed, int(*measured)};
}

TEST(StretchOverreach, EveryWrittenResultThatHoldsComesBackToTheBit) {
    const auto draw = draw_from_env();
    ASSERT_TRUE(draw) << draw.error();
    const int MEASURED = draw->measured;
    const std::string rerun = "seed " + std::to_string(draw->seed) + ", " + std::to_string(MEASURED) +
                              " per kind, class and form: VERODAVI_OVERREACH_SEED=" + std::to_string(draw->seed) +
                              " VERODAVI_OVERREACH_DRAW=" + std::to_string(MEASURED);
    SCOPED_TRACE(rerun);
    Maker mk(draw->seed);
    std::array<std::array<int, CLASSES>, KINDS> made{};
    std::array<std::array<std::array<Tally, FORMS>, CLASSES>, KINDS> table{};
    for (int kind = 0; kind < KINDS; ++kind) {
        if (kind == 5) continue;                    // a polytope's sweep is always its hull
        const bool hulls = kind == 1 || kind == 2;  // a capsule's or cylinder's hull has a written form
        for (int ci = 0; ci < CLASSES; ++ci) {
            const Class c = Class(ci);
            if ((c == Class::robot_step || c == Class::robot_axial) && !has_robot(kind)) continue;
            auto &tallies = table[kind][ci];
            const auto enough = [&] {
                return tallies[0].measured >= MEASURED && (!hulls || tallies[1].measured >= MEASURED);
            };
            for (int tries = 0; !enough() && tries < 40 * MEASURED; ++tries) {
                const auto [shape, t] = make(mk, kind, c);
                ++made[kind][ci];
                const std::vector<Piece> ps = pieces(shape, t);
                brisel::Collider<brisel::Pointcloud> scene;
                std::visit([&](const auto &s) { brisel::add_to_shapes(s, scene); }, shape);
                const auto swept = brisel::try_stretch(scene, t);
                ASSERT_TRUE(swept);
                EXPECT_EQ(scene_pieces(*swept), sorted_bits(ps)) << "try_stretch differs: " << repr(shape, t);
                const std::optional<Written> w = written(shape, t);
                if (!w) continue;
                const Form form = std::holds_alternative<brisel::AxialHull>(*w) ? Form::hull : Form::extended;
                Tally &tally = tallies[int(form)];
                if (tally.measured >= MEASURED) continue;
                ++tally.measured;
                const bool kept = returned_as_written(ps, w);
                tally.as_written += kept;
                const Stray m = measure(shape, t, *w, 25);
                if (!(m.share <= 0.75)) continue;
                ++tally.near;
                if (!kept) {
                    ++tally.changed_near;
                    const std::vector<Piece> want = as_pieces(*w);
                    const bool same_kinds = std::ranges::equal(
                        ps, want, [](const Piece &a, const Piece &b) { return a.index() == b.index(); });
                    if (!same_kinds)
                        ADD_FAILURE() << "pieces of other kinds for a written result that holds within 3/4: "
                                      << repr(shape, t) << "; " << changed_pieces(ps, want) << "; " << describe(m);
                    if (tally.examples.size() < 3)
                        tally.examples.push_back(repr(shape, t) + "; " + changed_pieces(ps, want) + "; " + describe(m));
                }
                if (!(m.share <= 0.5)) continue;
                ++tally.holds;
                if (kept) continue;
                ++tally.changed_holding;
                tally.worst_changed = std::max(tally.worst_changed, m.share);
            }
        }
    }
    std::printf("\nover-reach draw: %s\n", rerun.c_str());
    std::printf("%-14s %-17s %-9s %7s %9s %7s %11s %16s %14s %10s %12s\n", "kind", "class", "written", "sweeps",
                "measured", "holds", "as written", "changed, holds", "worst changed", "within 3/4", "changed 3/4");
    for (int kind = 0; kind < KINDS; ++kind)
        for (int ci = 0; ci < CLASSES; ++ci)
            for (int fi = 0; fi < FORMS; ++fi) {
                const Tally &x = table[kind][ci][fi];
                if (x.measured == 0) continue;
                std::printf("%-14s %-17s %-9s %7d %9d %7d %11d %16d %14.3g %10d %12d\n", kind_name(kind),
                            name(Class(ci)), name(Form(fi)), made[kind][ci], x.measured, x.holds, x.as_written,
                            x.changed_holding, x.worst_changed, x.near, x.changed_near);
            }
    std::printf("(sweeps: made in the class; measured: written results of that form; holds: it strays by at most "
                "half the allowance; within 3/4: by at most three quarters of it)\n\n");
    std::fflush(stdout);
    int near = 0, changed_near = 0;
    for (const auto &classes : table)
        for (const auto &forms : classes)
            for (const Tally &x : forms) near += x.near, changed_near += x.changed_near;
    EXPECT_LE(1000 * changed_near, near) << changed_near << " of " << near
                                         << " written results that hold within 3/4 of the allowance came back changed";
    if (1000 * changed_near > near)
        for (int kind = 0; kind < KINDS; ++kind)
            for (int ci = 0; ci < CLASSES; ++ci)
                for (int fi = 0; fi < FORMS; ++fi) {
                    const Tally &x = table[kind][ci][fi];
                    if (x.changed_near == 0) continue;
                    std::string first;
                    for (const std::string &e : x.examples) first += "\n  " + e;
                    ADD_FAILURE() << kind_name(kind) << ", " << name(Class(ci)) << ", " << name(Form(fi)) << ": "
                                  << x.changed_near << " written results changed although they hold within 3/4 ("
                                  << x.changed_holding << " within 1/2), for example" << first;
                }
}

}  // namespace

// Serialized forms of sphere sets, point trees, point clouds and scenes: byte for byte against an
// encoder written here from the opcode table, round trips through this library and through
// Python's own pickle at every protocol, and the reading errors of damaged states.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "brisel/structure_serde.hpp"

using namespace brisel;

namespace {

// Infinity is both the radius an unbounded scene must read back with and a coordinate a damaged
// cloud must reject.
constexpr float inf = std::numeric_limits<float>::infinity();

// ---- an independent encoder ---------------------------------------------------------------------

struct Enc {
    // Every stream opens with pickle's PROTO opcode and protocol number 3, so whole outputs can be
    // compared with the library's states byte for byte.
    std::vector<std::uint8_t> b{0x80, 0x03};
    void op(std::uint8_t o) { b.push_back(o); }
    // Writes the low byte first: 5 becomes 05 00 00 00, the layout pickle uses for lengths and
    // BININT.
    void u32le(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // BINUNICODE: the opcode 'X', a little-endian byte count, then the raw characters. Dictionary
    // keys are written this way, so "len" becomes X 03 00 00 00 l e n.
    void key(const std::string &s) {
        op('X');
        u32le(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    // BINFLOAT holds an 8-byte big-endian double. The float is widened first, which keeps every
    // finite value and infinity exact. So 1.0f is written as G 3F F0 00 00 00 00 00 00.
    void f(float v) {
        op('G');
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(static_cast<double>(v));
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    // Values up to 0x7FFFFFFF fit BININT's signed four bytes. Anything larger goes through LONG1
    // (0x8A) as little-endian value bytes plus a zero byte, so the top bit is not read as a sign.
    // With wide false, 4294967288 becomes 8A 05 F8 FF FF FF 00. With wide true, 2^32 becomes 8A 09
    // 00 00 00 00 01 00 00 00 00.
    void uint(std::uint64_t v, bool wide) {
        if (v <= 0x7FFFFFFF) {
            op('J');
            u32le(static_cast<std::uint32_t>(v));
            return;
        }
        op(0x8A);
        b.push_back(wide ? 9 : 5);
        for (int i = 0; i < (wide ? 8 : 4); ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        b.push_back(0);
    }
    template <class F>
    void list(std::size_t n, F &&item) {
        // EMPTY_LIST comes first, and an empty list is just that one opcode. Otherwise the items
        // follow between MARK and APPENDS.
        op(']');
        if (n == 0) return;
        op('(');
        for (std::size_t i = 0; i < n; ++i) {
            item(i);
            // Closes a batch after every thousand items and opens the next one. A 1008-float lane
            // becomes MARK, 1000 floats, APPENDS, MARK, 8 floats, APPENDS.
            if ((i + 1) % 1000 == 0) op('e'), op('(');
        }
        op('e');
    }
    void floats(const std::vector<float> &v) {
        list(v.size(), [&](std::size_t i) { f(v[i]); });
    }
    // A MARK, the floats, then TUPLE: the shape used for r_range, the centres and directions of
    // shapes, and a present transform.
    void tuple(std::initializer_list<float> v) {
        op('(');
        for (float x : v) f(x);
        op('t');
    }
    // EMPTY_DICT then MARK. end_dict's SETITEMS stores every key and value pushed since the mark.
    // Keys must be pushed in the library's own field order for bytes to match.
    void begin_dict() { op('}'), op('('); }
    void end_dict() { op('u'); }
    // Appends STOP; it must be the last call on an encoder, since nothing after it belongs to the
    // stream.
    std::vector<std::uint8_t> done() {
        op('.');
        return b;
    }
};

// A sphere set's state is a dict of four float lanes and len. len is always encoded with the wide
// flag, so only counts beyond 0x7FFFFFFF take eight bytes.
void enc_soa(Enc &e, const std::vector<float> &x, const std::vector<float> &y, const std::vector<float> &z,
             const std::vector<float> &r, std::uint64_t len) {
    e.begin_dict();
    e.key("x"), e.floats(x);
    e.key("y"), e.floats(y);
    e.key("z"), e.floats(z);
    e.key("r"), e.floats(r);
    e.key("len"), e.uint(len, true);
    e.end_dict();
}

// Copies lane k of a sphere set; the tests pass 0 to 3 in the x, y, z, r order of enc_soa.
std::vector<float> lane(const SpheresSoA &s, std::size_t k) { return {s.lane(k).begin(), s.lane(k).end()}; }

// The canonical quiet NaN. Unused slots carry this exact bit pattern, which widens to
// 7FF8000000000000 in the stream, so byte comparisons depend on it.
const float qnan = std::bit_cast<float>(0x7FC00000u);

template <class T>
pickle::Bytes state(const T &v) {
    return to_state(v);
}

// A failed read records a test failure with the decoder's message and yields a default T, so the
// calling test runs on.
template <class T>
T back(const pickle::Bytes &b) {
    auto r = from_state<T>(b);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? std::move(*r) : T{};
}

// Returns a fixed marker on success, so good and damaged states are checked with one string
// comparison.
template <class T>
std::string read_error(const pickle::Bytes &b) {
    auto r = from_state<T>(b);
    return r ? std::string("(read fine)") : r.error().message();
}

// ---- byte for byte ------------------------------------------------------------------------------

TEST(StructureState, SphereSetsByteForByte) {
    {
        Enc e;
        enc_soa(e, {}, {}, {}, {}, 0);
        // Reserved capacity with no spheres leaves no trace: all four lanes are empty and len is
        // 0.
        EXPECT_EQ(state(SpheresSoA::with_capacity(100)), e.done());
    }
    SpheresSoA s;
    s.push(1, 2, 3, 0.1f);
    // One push fills the first of 16 slots. The other fifteen hold zero centres and NaN radii, and
    // all sixteen appear in the state.
    std::vector<float> x(16, 0), y(16, 0), z(16, 0), r(16, qnan);
    x[0] = 1, y[0] = 2, z[0] = 3, r[0] = 0.1f;
    Enc e;
    enc_soa(e, x, y, z, r, 1);
    EXPECT_EQ(state(s), e.done());
    // Cleared slots keep their centres and carry NaN radii.
    s.clear();
    // Clearing keeps the first slot's centre 1, 2, 3 but resets its radius to NaN and len to 0.
    r[0] = qnan;
    Enc c;
    enc_soa(c, x, y, z, r, 0);
    EXPECT_EQ(state(s), c.done());
}

TEST(StructureState, LanesOfAThousandAndMoreAreBatched) {
    SpheresSoA s;
    // 1001 pushes round capacity up to 1008, a multiple of eight. Each lane is then encoded in two
    // batches of 1000 and 8.
    for (int i = 0; i < 1001; ++i) s.push(float(i), 0, 0, 1);
    ASSERT_EQ(s.cap(), 1008u);
    Enc e;
    enc_soa(e, lane(s, 0), lane(s, 1), lane(s, 2), lane(s, 3), 1001);
    EXPECT_EQ(state(s), e.done());
}

// A tree is written as tests, per-leaf lo/hi boxes, starts, three afforded lanes, r_point and
// lanes_log2. Starts use the narrow LONG1 form past 0x7FFFFFFF.
void enc_tree(Enc &e, const Capt &t) {
    e.begin_dict();
    e.key("tests"), e.floats({t.tests().begin(), t.tests().end()});
    e.key("aabbs");
    e.list(t.aabbs().size(), [&](std::size_t i) {
        const Aabb &b = t.aabbs()[i];
        e.begin_dict();
        e.key("lo"), e.floats({b.lo.begin(), b.lo.end()});
        e.key("hi"), e.floats({b.hi.begin(), b.hi.end()});
        e.end_dict();
    });
    e.key("starts");
    e.list(t.starts().size(), [&](std::size_t i) { e.uint(t.starts()[i], false); });
    e.key("afforded");
    e.list(3, [&](std::size_t k) { e.floats({t.afforded(k).begin(), t.afforded(k).end()}); });
    e.key("r_point"), e.f(t.r_point());
    e.key("lanes_log2"), e.uint(t.lanes_log2(), false);
    e.end_dict();
}

TEST(StructureState, PointCloudsByteForByte) {
    const std::vector<Vec3> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    // Judging by the expected bytes, the three numbers become r_range (0.1, 0.6) and point_radius
    // 0.25.
    Pointcloud c = *Pointcloud::make(pts, 0.1f, 0.6f, 0.25f);
    auto expect = [&](bool with_transform) {
        Enc e;
        e.begin_dict();
        e.key("tree"), enc_tree(e, c.tree);
        // The sphere set holds one sphere per point, so len is 5 for the five points.
        e.key("spheres"), enc_soa(e, lane(c.spheres, 0), lane(c.spheres, 1), lane(c.spheres, 2), lane(c.spheres, 3), 5);
        e.key("point_radius"), e.f(0.25f);
        e.key("r_range"), e.tuple({0.1f, 0.6f});
        e.key("inverse_transform");
        // from_cols below stores the columns in order, giving twelve floats. An absent transform
        // is pickle's NONE opcode 'N'.
        if (with_transform) e.tuple({1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6});
        else e.op('N');
        e.end_dict();
        return e.done();
    };
    EXPECT_EQ(state(c), expect(false));
    c.inverse_transform = Affine3::from_cols({1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {4, 5, 6});
    EXPECT_EQ(state(c), expect(true));
    // The layout the encoder walked: 8 leaves, 7 tests, 9 starts.
    EXPECT_EQ(c.tree.aabbs().size(), 8u);
    EXPECT_EQ(c.tree.tests().size(), 7u);
    // Split values number one fewer than the leaves and start offsets one more: 8 leaves give 7
    // and 9.
    EXPECT_EQ(c.tree.starts().size(), 9u);
}

TEST(StructureState, ScenesByteForByte) {
    Collider<Pointcloud> empty;
    {
        Enc e;
        e.begin_dict();
        // The scene has twelve fields in a fixed order. Each empty shape collection is a bare
        // EMPTY_LIST, and spheres sits between points and lines as a sphere-set dict.
        for (const char *k : {"capsules", "cuboids", "cylinders", "planes", "polygons", "polytopes", "points"})
            e.key(k), e.op(']');
        e.key("spheres"), enc_soa(e, {}, {}, {}, {}, 0);
        for (const char *k : {"lines", "rays", "segments", "pointclouds"}) e.key(k), e.op(']');
        e.end_dict();
        EXPECT_EQ(state(empty), e.done());
    }
    Collider<Pointcloud> c;
    add_to_shapes(Capsule::from_points({0, 0, 0}, {0, 0, 2}, 1), c);
    add_to_shapes(Plane{{0, 0, 1}, 2}, c);
    add_to_shapes(Sphere{{1, 2, 3}, 0.5f}, c);
    Enc e;
    e.begin_dict();
    e.key("capsules");
    e.list(1, [&](std::size_t) {
        e.begin_dict();
        e.key("p1"), e.tuple({0, 0, 0});
        e.key("dir"), e.tuple({0, 0, 2});
        e.key("radius"), e.f(1);
        e.key("rdv"), e.f(0.25f);
        // 0x88 is pickle's NEWTRUE: this capsule runs along z. The expected dir (0,0,2) is the
        // second point minus the first.
        e.key("z_aligned"), e.op(0x88);
        e.end_dict();
    });
    e.key("cuboids"), e.op(']');
    e.key("cylinders"), e.op(']');
    e.key("planes");
    e.list(1, [&](std::size_t) {
        e.begin_dict();
        e.key("normal"), e.tuple({0, 0, 1});
        e.key("d"), e.f(2);
        e.end_dict();
    });
    e.key("polygons"), e.op(']');
    e.key("polytopes"), e.op(']');
    e.key("points"), e.op(']');
    // The added sphere lands in the sphere set rather than a list: its centre and radius fill the
    // first of 16 slots, the rest are padding.
    std::vector<float> x(16, 0), y(16, 0), z(16, 0), r(16, qnan);
    x[0] = 1, y[0] = 2, z[0] = 3, r[0] = 0.5f;
    e.key("spheres"), enc_soa(e, x, y, z, r, 1);
    for (const char *k : {"lines", "rays", "segments", "pointclouds"}) e.key(k), e.op(']');
    e.end_dict();
    EXPECT_EQ(state(c), e.done());
}

// ---- round trips --------------------------------------------------------------------------------

Collider<Pointcloud> sample_scene() {
    // A fixed seed keeps the 40 random points, and so every state built from this scene, the same
    // on each run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-5, 5);
    Collider<Pointcloud> c;
    add_to_shapes(Sphere{{1, 2, 3}, 1}, c);
    add_to_shapes(Capsule::from_points({0, 0, 0}, {0, 0, 4}, 1), c);
    add_to_shapes(Cylinder::from_points({1, 0, 0}, {1, 3, 0}, 0.5f), c);
    add_to_shapes(Cuboid::from_axes({2, 2, 2}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {1, 2, 2}), c);
    add_to_shapes(ConvexPolygon::make({0, 1, 0}, {0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}}), c);
    add_to_shapes(ConvexPolytope::make({{{1, 0, 0}, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), c);
    add_to_shapes(wendle::LineSegment{{1, 1, 1}, {3, 1, 1}}, c);
    std::vector<Vec3> pts(40);
    for (auto &p : pts) p = {u(rng), u(rng), u(rng)};
    Pointcloud pc = *Pointcloud::make(pts, 0.1f, 1.0f, 0.05f);
    add_to_shapes(pc, c);
    // The same cloud is added again with a translation, so the scene holds one cloud with an
    // inverse transform and one without.
    pc.inverse_transform = Affine3::from_translation({10, 0, 0});
    add_to_shapes(pc, c);
    return c;
}

TEST(StructureState, ScenesReadBackWithBoundsMaskAndSphereRebuilt) {
    Collider<Pointcloud> c = sample_scene();
    c.points = BroadCollection<Point>({Point{4, 4, 4}, Point{-1, 0, 0}});
    // points is replaced directly rather than added through add_to_shapes, so its kind bit is set
    // here by hand.
    c.kind_mask |= bit(Kind::points);
    const pickle::Bytes s = state(c);
    const auto r = back<Collider<Pointcloud>>(s);
    // The states hold no bounds, kind mask or bounding sphere, as the scene byte test shows.
    // Matching bytes plus the checks below show the reader rebuilds all three.
    EXPECT_EQ(state(r), s);
    EXPECT_EQ(r.kind_mask, c.kind_mask);
    EXPECT_EQ(r.capsules.bounds.len(), 1u);
    EXPECT_EQ(r.points.bounds.len(), 2u);
    EXPECT_EQ(r.points.bounds.sphere(1).center.x, -1.0f);
    EXPECT_EQ(r.pointclouds.size(), 2u);
    ASSERT_TRUE(r.pointclouds.items[1].inverse_transform.has_value());
    // The read cloud's bounding sphere must equal broadphase of the translated cloud, so the
    // transform is applied when bounds are rebuilt.
    EXPECT_EQ(r.pointclouds.bounds.sphere(1).center.x, broadphase(c.pointclouds.items[1]).center.x);
    Collider<Pointcloud> want = c;
    want.rebuild_bounding_sphere();
    EXPECT_EQ(r.bounding_sphere.center.x, want.bounding_sphere.center.x);
    EXPECT_EQ(r.bounding_sphere.radius, want.bounding_sphere.radius);
    // A ray makes the read scene unbounded, centred at the origin.
    add_to_shapes(wendle::Ray{{5, 5, 5}, {0, 1, 0}}, c);
    const auto u = back<Collider<Pointcloud>>(state(c));
    EXPECT_EQ(u.bounding_sphere.center.x, 0.0f);
    EXPECT_EQ(u.bounding_sphere.radius, inf);
}

TEST(StructureState, CloudsReadBackAndAnswerAlike) {
    const Collider<Pointcloud> c = sample_scene();
    const Pointcloud &pc = c.pointclouds.items[1];
    const auto r = back<Pointcloud>(state(pc));
    EXPECT_EQ(state(r), state(pc));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-6, 6), ur(0, 2);
    // Equal bytes are not enough here: 300 random sphere queries must get the same answer from the
    // read tree and the built one.
    for (int q = 0; q < 300; ++q) {
        const Vec3 centre{u(rng), u(rng), u(rng)};
        const float rad = ur(rng);
        EXPECT_EQ(r.tree_collides(centre, rad), pc.tree_collides(centre, rad));
    }
    // Each afforded lane of the read tree must start on a 32-byte boundary, the width of eight
    // floats, as a freshly built tree's does.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.tree.afforded(k).data()) % 32, 0u);
}

// ---- through Python's pickle --------------------------------------------------------------------

std::string hex(const pickle::Bytes &b) {
    static const char *digits = "0123456789abcdef";
    std::string s;
    // Lowercase, two digits per byte, the form Python's bytes.fromhex reads and bytes.hex writes.
    for (std::uint8_t c : b) s += digits[c >> 4], s += digits[c & 15];
    return s;
}

pickle::Bytes unhex(const std::string &s) {
    pickle::Bytes b;
    // Reads two hex digits at a time; a trailing lone digit is dropped.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

// Each state loaded by Python's pickle and dumped again at protocols 0 to 5; one hex line each.
std::vector<std::vector<pickle::Bytes>> through_python(const std::vector<pickle::Bytes> &states) {
    // States go to a temporary file, one per line, for the script to load. The script prints each
    // state's six dumps separated by spaces on one output line.
    const std::string path = testing::TempDir() + "structure_states.txt";
    {
        FILE *f = std::fopen(path.c_str(), "w");
        for (const auto &s : states) std::fprintf(f, "%s\n", hex(s).c_str());
        std::fclose(f);
    }
    const std::string script = "import pickle,sys\n"
                               "for line in open(sys.argv[1]):\n"
                               "    v = pickle.loads(bytes.fromhex(line.strip()))\n"
                               "    print(' '.join(pickle.dumps(v, protocol=p).hex() for p in range(6)))\n";
    const std::string script_path = testing::TempDir() + "structure_states.py";
    {
        FILE *f = std::fopen(script_path.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::vector<std::vector<pickle::Bytes>> out;
    // The first interpreter that starts and exits with status zero supplies the result. Its stderr
    // is discarded. If neither works, the empty result makes the caller's size check fail.
    for (const char *py : {"python3.14", "python3"}) {
        const std::string cmd = std::string(py) + " " + script_path + " " + path + " 2>/dev/null";
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) continue;
        std::string text;
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        // A failing run, such as a missing interpreter or a pickle error, falls through to the
        // next interpreter name.
        if (pclose(p) != 0) continue;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = text.find('\n', pos);
            const std::string line = text.substr(pos, end - pos);
            // The final newline leaves pos at the end of the text, so no empty record is added
            // after the last state.
            pos = end == std::string::npos ? text.size() : end + 1;
            std::vector<pickle::Bytes> dumps;
            std::size_t a = 0;
            while (a < line.size()) {
                const std::size_t sp = line.find(' ', a);
                // Splits on spaces into one dump per protocol, 0 to 5.
                dumps.push_back(unhex(line.substr(a, sp - a)));
                a = sp == std::string::npos ? line.size() : sp + 1;
            }
            out.push_back(std::move(dumps));
        }
        return out;
    }
    return out;
}

TEST(StructureState, PythonsPickleReadsEveryStateAndItsDumpsReadBack) {
    SpheresSoA cleared;
    // 1001 pushes, a clear, then one push. This leaves 1008 slots of kept centres with NaN radii
    // and a single live sphere, exercising batching and padding.
    for (int i = 0; i < 1001; ++i) cleared.push(float(i) * 0.1f, -1, 2, 0.5f);
    cleared.clear();
    cleared.push(3, 3, 3, 3);
    const Collider<Pointcloud> scene = sample_scene();
    // The order fixes the indices used below: 0 and 1 are sphere sets, 2 to 4 are clouds, and 5
    // and 6 are scenes.
    std::vector<pickle::Bytes> soa_states{state(SpheresSoA{}), state(cleared)};
    std::vector<pickle::Bytes> cloud_states{state(scene.pointclouds.items[0]), state(scene.pointclouds.items[1]),
                                            state(*Pointcloud::make({}, 0, 1, 0))};
    std::vector<pickle::Bytes> scene_states{state(scene), state(Collider<Pointcloud>{})};
    std::vector<pickle::Bytes> all;
    for (auto *v : {&soa_states, &cloud_states, &scene_states}) all.insert(all.end(), v->begin(), v->end());
    const auto dumps = through_python(all);
    ASSERT_EQ(dumps.size(), all.size()) << "python3.14 with pickle is needed for this test";
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(dumps[i].size(), 6u);
        for (int p = 0; p < 6; ++p) {
            // Re-reading Python's stream and writing it again gives the original bytes: every
            // float bit, NaN padding included, and every list survives.
            pickle::Bytes again;
            if (i < 2) again = state(back<SpheresSoA>(dumps[i][p]));
            else if (i < 5) again = state(back<Pointcloud>(dumps[i][p]));
            else again = state(back<Collider<Pointcloud>>(dumps[i][p]));
            EXPECT_EQ(again, all[i]) << "state " << i << " protocol " << p;
        }
    }
}

// ---- damaged states -----------------------------------------------------------------------------

pickle::Bytes soa_state(const std::vector<float> &x, const std::vector<float> &y, const std::vector<float> &z,
                        const std::vector<float> &r, std::uint64_t len) {
    Enc e;
    enc_soa(e, x, y, z, r, len);
    return e.done();
}

TEST(StructureState, DamagedSphereSets) {
    std::vector<float> a(16, 0), b(15, 0), nine(9, 1);
    // Lane y has 15 floats against x's 16; the lanes must share one length.
    EXPECT_EQ(read_error<SpheresSoA>(soa_state(a, b, a, a, 0)),
              "decoding error: invalid length 15, expected lane y as long as lane x (16 floats)");
    // len 17 claims more spheres than the 16 slots hold.
    EXPECT_EQ(read_error<SpheresSoA>(soa_state(a, a, a, a, 17)),
              "decoding error: invalid value: integer `17`, expected len at most the lane length 16");
    // Repaired: padded to 16 slots, all nine spheres scanned.
    const auto s = back<SpheresSoA>(soa_state(nine, nine, nine, nine, 9));
    EXPECT_EQ(s.cap(), 16u);
    EXPECT_TRUE(s.any_collides_sphere_f32x8(1, 1, 1, 0));
    // Slots past len never hit, whatever the state held there.
    const auto t = back<SpheresSoA>(soa_state(nine, nine, nine, nine, 0));
    // The same lanes with len 0 give no hit even for a radius-5 query through all nine centres.
    EXPECT_FALSE(t.any_collides_sphere_f32x8(1, 1, 1, 5));
    EXPECT_EQ(read_error<SpheresSoA>(soa_state(a, a, a, a, 1) /*fine*/), "(read fine)");
    // Sequence form and its short form.
    Enc q;
    // A tuple of four lists instead of a dict. The sequence form needs five elements, x, y, z, r
    // and len, so it is rejected.
    q.op('(');
    q.floats({}), q.floats({}), q.floats({}), q.floats({});
    q.op('t');
    EXPECT_EQ(read_error<SpheresSoA>(q.done()),
              "decoding error: invalid length 4, expected struct Helper with 5 elements");
}

// A valid tree's state with one part replaced.
struct TreeParts {
    std::vector<float> tests;
    std::vector<std::pair<std::vector<float>, std::vector<float>>> aabbs;
    std::vector<std::uint64_t> starts;
    std::vector<std::vector<float>> afforded;
    float r_point = 0;
    std::uint64_t lanes_log2 = 3;
    bool omit_transform = false;
    bool transform_twice = false;
    bool omit_point_radius = false;
    bool short_r_range = false;
};

TreeParts parts_of(const Capt &t) {
    TreeParts p;
    p.tests.assign(t.tests().begin(), t.tests().end());
    for (const Aabb &b : t.aabbs()) p.aabbs.push_back({{b.lo.begin(), b.lo.end()}, {b.hi.begin(), b.hi.end()}});
    p.starts.assign(t.starts().begin(), t.starts().end());
    for (std::size_t k = 0; k < 3; ++k) p.afforded.emplace_back(t.afforded(k).begin(), t.afforded(k).end());
    p.r_point = t.r_point();
    p.lanes_log2 = t.lanes_log2();
    return p;
}

// Rebuilds a whole cloud state. The tree comes from the parts and the sphere set from x, with zero
// y and z. point_radius, r_range and the transform get fixed values unless a flag drops or changes
// them.
pickle::Bytes cloud_state(const TreeParts &p, const std::vector<float> &x, std::uint64_t len) {
    Enc e;
    e.begin_dict();
    e.key("tree");
    e.begin_dict();
    e.key("tests"), e.floats(p.tests);
    e.key("aabbs");
    e.list(p.aabbs.size(), [&](std::size_t i) {
        e.begin_dict();
        e.key("lo"), e.floats(p.aabbs[i].first);
        e.key("hi"), e.floats(p.aabbs[i].second);
        e.end_dict();
    });
    e.key("starts");
    e.list(p.starts.size(), [&](std::size_t i) { e.uint(p.starts[i], false); });
    e.key("afforded");
    e.list(p.afforded.size(), [&](std::size_t k) { e.floats(p.afforded[k]); });
    e.key("r_point"), e.f(p.r_point);
    // The wide LONG1 form is chosen only above 32 bits, so 2^32 is written in full and reaches the
    // u32 check.
    e.key("lanes_log2"), e.uint(p.lanes_log2, p.lanes_log2 > 0xFFFFFFFFu);
    e.end_dict();
    // Radii are NaN in every slot, live ones included. The first read below still succeeds, so
    // only coordinates are checked for finiteness.
    std::vector<float> r(x.size(), qnan);
    e.key("spheres"), enc_soa(e, x, std::vector<float>(x.size(), 0), std::vector<float>(x.size(), 0), r, len);
    if (!p.omit_point_radius) e.key("point_radius"), e.f(0);
    e.key("r_range");
    if (p.short_r_range) e.tuple({0});
    else e.tuple({0, 1});
    if (!p.omit_transform) e.key("inverse_transform"), e.op('N');
    if (p.transform_twice) e.key("inverse_transform"), e.op('N');
    e.end_dict();
    return e.done();
}

TEST(StructureState, DamagedTrees) {
    // Three points give a tree of 4 leaves, 3 split values, 5 start offsets and afforded lanes of
    // 24 floats, the sizes the errors below quote.
    const Pointcloud c = *Pointcloud::make(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 1, 0);
    const TreeParts good = parts_of(c.tree);
    const std::vector<float> xs(16, 0);
    ASSERT_EQ(read_error<Pointcloud>(cloud_state(good, xs, 3)), "(read fine)");
    TreeParts p = good;
    p.omit_transform = true;
    // inverse_transform alone may be absent; it reads back as no transform.
    EXPECT_FALSE(back<Pointcloud>(cloud_state(p, xs, 3)).inverse_transform.has_value());

    struct Case {
        const char *what;
        void (*apply)(TreeParts &);
        const char *error;
    };
    // Each case breaks one rule. Too few afforded lanes or box coordinates fail. lanes_log2 must
    // fit u32, be at least 3 and give a valid allocation layout. Leaves must be a power of two
    // with matching split and start counts. Starts must rise from 0 to 24 in steps of 8. The three
    // lanes must be equal in length.
    const Case cases[] = {
        {"two afforded lanes", [](TreeParts &t) { t.afforded.pop_back(); },
         "decoding error: expected 3 afforded arrays, got 2"},
        {"lo of two numbers", [](TreeParts &t) { t.aabbs[1].first.pop_back(); },
         "decoding error: invalid length 0, expected expected array of correct length"},
        {"hi of four numbers", [](TreeParts &t) { t.aabbs[0].second.push_back(1); },
         "decoding error: invalid length 0, expected expected array of correct length"},
        {"lanes_log2 61", [](TreeParts &t) { t.lanes_log2 = 61; },
         "decoding error: invalid parameters to Layout::from_size_align"},
        {"lanes_log2 beyond u32", [](TreeParts &t) { t.lanes_log2 = 1ull << 32; },
         "decoding error: invalid value: integer `4294967296`, expected u32"},
        {"lanes_log2 2", [](TreeParts &t) { t.lanes_log2 = 2; },
         "decoding error: invalid value: integer `2`, expected lanes_log2 of at least 3"},
        {"three leaves", [](TreeParts &t) { t.aabbs.pop_back(); },
         "decoding error: invalid length 3, expected a power of two number of leaf boxes"},
        {"tests short", [](TreeParts &t) { t.tests.pop_back(); },
         "decoding error: invalid length 2, expected 3 split values for 4 leaves"},
        {"starts long", [](TreeParts &t) { t.starts.push_back(t.starts.back()); },
         "decoding error: invalid length 6, expected 5 start offsets for 4 leaves"},
        {"starts unordered", [](TreeParts &t) { t.starts[2] = 0; },
         "decoding error: invalid value: integer `0`, expected start offsets rising from 0 to the afforded length 24 in multiples of 8"},
        {"start beyond lanes", [](TreeParts &t) { t.starts[4] = 4294967288u; },
         "decoding error: invalid value: integer `4294967288`, expected start offsets rising from 0 to the afforded length 24 in multiples of 8"},
        {"unequal lanes", [](TreeParts &t) { t.afforded[2].resize(16); },
         "decoding error: invalid length 16, expected afforded lanes of equal length 24"},
        {"r_range of one number", [](TreeParts &t) { t.short_r_range = true; },
         "decoding error: invalid length 1, expected a tuple of size 2"},
        // Only inverse_transform may be left out, and only once given.
        {"no point_radius, no transform", [](TreeParts &t) { t.omit_point_radius = t.omit_transform = true; },
         "decoding error: missing field `point_radius`"},
        {"the transform twice", [](TreeParts &t) { t.transform_twice = true; },
         "decoding error: duplicate field `inverse_transform`"},
    };
    for (const Case &k : cases) {
        // Each case starts from a fresh copy of the good parts, so damage never accumulates.
        TreeParts t = good;
        k.apply(t);
        EXPECT_EQ(read_error<Pointcloud>(cloud_state(t, xs, 3)), k.error) << k.what;
    }
    std::vector<float> bad = xs;
    // A NaN at slot 2, inside len 3, is a live point and must be rejected.
    bad[2] = std::nanf("");
    EXPECT_EQ(read_error<Pointcloud>(cloud_state(good, bad, 3)),
              "decoding error: invalid value: floating point `NaN`, expected finite point coordinates");
    bad[2] = 0, bad[1] = -inf;
    EXPECT_EQ(read_error<Pointcloud>(cloud_state(good, bad, 3)),
              "decoding error: invalid value: floating point `-inf`, expected finite point coordinates");
    // Past len the x lane is not a point.
    bad[1] = 0, bad[9] = inf;
    // Infinity at slot 9, past len 3, is accepted.
    EXPECT_EQ(read_error<Pointcloud>(cloud_state(good, bad, 3)), "(read fine)");
}

TEST(StructureState, DamagedScenes) {
    Enc e;
    e.begin_dict();
    for (const char *k : {"capsules", "cuboids", "cylinders", "planes", "polygons", "polytopes", "points"})
        e.key(k), e.op(']');
    e.key("spheres"), enc_soa(e, {}, {}, {}, {}, 0);
    for (const char *k : {"lines", "rays", "segments"}) e.key(k), e.op(']');
    e.end_dict();
    // The scene dict lacks pointclouds, its last field.
    EXPECT_EQ(read_error<Collider<Pointcloud>>(e.done()), "decoding error: missing field `pointclouds`");
    Enc t;
    t.op('(');
    t.op(']');
    t.op('t');
    // The sequence form of a scene needs all twelve fields; one element is rejected.
    EXPECT_EQ(read_error<Collider<Pointcloud>>(t.done()),
              "decoding error: invalid length 1, expected struct ColliderHelper with 12 elements");
}

}  // namespace

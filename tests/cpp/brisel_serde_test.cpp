// Serialized forms of the shape and line records: the writer's bytes against an encoder written
// here from the opcode table, round trips bit for bit, and the reader's texts for malformed
// states.
#include <brisel/serde.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "brisel_collide_gen.hpp"

namespace {

using brisel::Point2;
using brisel::Vec3;
using gen::ring;
using Bytes = std::vector<std::uint8_t>;

// ---- an independent protocol-3 encoder ------------------------------------------------------------

struct Enc {
    Bytes b{0x80, 0x03};  // PROTO 3

    // Appends one opcode byte. Every helper returns *this, so a whole state reads as one chain of
    // calls.
    Enc &op(std::uint8_t o) {
        b.push_back(o);
        return *this;
    }
    // MARK sets the stack point that the next TUPLE, SETITEMS or APPENDS collects from.
    Enc &mark() { return op('('); }
    // BINUNICODE: the opcode, a 4-byte little-endian length, then the raw text. The key "d" takes
    // 6 bytes and "center" takes 11.
    Enc &key(std::string_view name) {
        op('X');
        const auto n = static_cast<std::uint32_t>(name.size());
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        b.insert(b.end(), name.begin(), name.end());
        return *this;
    }
    // BINFLOAT holds an 8-byte big-endian double. Widening a float to double is exact, so the
    // reader can narrow each finite or infinite value back to the same float.
    Enc &f(float v) {
        op('G');
        const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(v));
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    // NEWTRUE or NEWFALSE, one byte each.
    Enc &boolean(bool v) { return op(v ? 0x88 : 0x89); }
    // Four little-endian bytes of the two's complement taken through the unsigned cast; i(-2)
    // writes 0xFE, 0xFF, 0xFF, 0xFF.
    Enc &i(std::int32_t v) {  // BININT
        op('J');
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
        return *this;
    }
    // Same length layout as key but under BINBYTES, so the reader meets the field name as bytes
    // rather than text.
    Enc &bytes_key(std::string_view name) {  // BINBYTES
        op('B');
        const auto n = static_cast<std::uint32_t>(name.size());
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
        b.insert(b.end(), name.begin(), name.end());
        return *this;
    }
    // Appends bytes unchecked, for opcodes the helpers lack and for deliberately broken streams.
    Enc &raw(std::initializer_list<std::uint8_t> bytes) {
        b.insert(b.end(), bytes);
        return *this;
    }
    // A three-float tuple: MARK, three BINFLOATs and TUPLE, 29 bytes in all.
    Enc &vec(Vec3 v) { return mark().f(v.x).f(v.y).f(v.z).op('t'); }
    // A two-float tuple, 20 bytes.
    Enc &pt(Point2 p) { return mark().f(p[0]).f(p[1]).op('t'); }
    // EMPTY_DICT then MARK. The later SETITEMS from end_dict pops every key and value pushed since
    // that MARK into the dict.
    Enc &dict() { return op('}').mark(); }
    Enc &end_dict() { return op('u'); }
    // EMPTY_LIST; then, when not empty, MARK, the elements, APPENDS after every 1000th and at the end.
    template <class T, class F>
    Enc &list(const std::vector<T> &items, F &&item) {
        op(']');
        if (items.empty()) return *this;
        mark();
        for (std::size_t i = 0; i < items.size(); ++i) {
            item(items[i]);
            // After each full 1000 elements the batch is closed and the next one opened at once,
            // even when no elements remain. 2001 items thus give APPENDS after the 1000th and
            // 2000th, plus a final one over the single last item.
            if ((i + 1) % 1000 == 0) op('e').mark();
        }
        return op('e');
    }
    // STOP ends the stream. The encoder is not reset, so each Enc builds one state.
    Bytes stop() {
        op('.');
        return b;
    }
};

// Writes a cuboid dict without STOP, so it can stand alone or nest as the polytope's obb value.
// The fields are center, a tuple of three axis tuples, a tuple of three half extents, then the
// flag.
Enc &cuboid(Enc &e, const brisel::Cuboid &c) {
    e.dict().key("center").vec(c.center).key("axes").mark();
    for (const Vec3 &a : c.axes) e.vec(a);
    e.op('t').key("half_extents").mark().f(c.half_extents[0]).f(c.half_extents[1]).f(c.half_extents[2]).op('t');
    return e.key("axis_aligned").boolean(c.axis_aligned).end_dict();
}

// Expected polygon state in the field order the writer must use. Every array goes through list, so
// its batching must match the writer's as well.
Bytes polygon_bytes(const brisel::ConvexPolygon &p) {
    Enc e;
    e.dict().key("center").vec(p.center).key("normal").vec(p.normal).key("u_axis").vec(p.u_axis);
    e.key("v_axis").vec(p.v_axis).key("vertices_2d").list(p.vertices_2d, [&](Point2 q) { e.pt(q); });
    e.key("vertices_3d").list(p.vertices_3d, [&](Vec3 v) { e.vec(v); });
    e.key("edge_normals_2d").list(p.edge_normals_2d, [&](Point2 q) { e.pt(q); });
    e.key("edge_offsets_2d").list(p.edge_offsets_2d, [&](float f) { e.f(f); });
    return e.key("bounding_radius").f(p.bounding_radius).end_dict().stop();
}

// Each plane is a (normal, offset) tuple. The obb dict opens and closes inside the outer dict,
// whose SETITEMS then takes the planes, vertices and obb pairs.
Bytes polytope_bytes(const brisel::ConvexPolytope &p) {
    Enc e;
    e.dict().key("planes").list(p.planes,
                                [&](const brisel::HalfSpace &h) { e.mark().vec(h.normal).f(h.offset).op('t'); });
    e.key("vertices").list(p.vertices, [&](Vec3 v) { e.vec(v); });
    e.key("obb");
    cuboid(e, p.obb);
    return e.end_dict().stop();
}

// Shared edge values for the tests below: a quiet NaN, infinity, and `payload_nan`, whose bits are
// given directly.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const float payload_nan = std::bit_cast<float>(0xFFC12345u);

// ---- exact bytes -----------------------------------------------------------------------------------

TEST(RecordState, PlaneWorkedExample) {
    // Spelled out by hand rather than through Enc, so a mistake shared by Enc and the writer still
    // fails here. The 61 bytes are 4 for PROTO, EMPTY_DICT and MARK, 11 and 29 for the normal key
    // and tuple, 6 and 9 for d, and 2 for SETITEMS and STOP.
    const Bytes want{0x80, 0x03, 0x7D, 0x28, 0x58, 0x06, 0x00, 0x00, 0x00, 'n',  'o',  'r',  'm',  'a',  'l',  0x28,
                     0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x47, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x58, 0x01, 0x00, 0x00,
                     0x00, 'd',  0x47, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x75, 0x2E};
    ASSERT_EQ(want.size(), 61u);
    EXPECT_EQ(brisel::to_state(brisel::Plane{{0, 0, 1}, 2}), want);
}

TEST(RecordState, FixedSizeRecordsByteForByte) {
    // Sizes follow from Enc's parts. The sphere's 66 are 4 for PROTO, EMPTY_DICT and MARK, 11 and
    // 29 for center, 11 and 9 for radius, and 2 for SETITEMS and STOP.
    const brisel::Sphere s{{1, -0.0f, 0.1f}, inf};
    EXPECT_EQ(brisel::to_state(s),
              Enc().dict().key("center").vec(s.center).key("radius").f(s.radius).end_dict().stop());
    EXPECT_EQ(brisel::to_state(s).size(), 66u);

    const brisel::Plane pl{{NaN, 1e-45f, -3}, -inf};
    EXPECT_EQ(brisel::to_state(pl), Enc().dict().key("normal").vec(pl.normal).key("d").f(pl.d).end_dict().stop());

    const auto cap = brisel::Capsule::from_points({1, 2, 3}, {1, 2, 7}, 0.5f);
    // Capsule and cylinder share one field list, so one generic lambda describes both, at 131
    // bytes each.
    const auto axial = [](const auto &c) {
        return Enc()
            .dict()
            .key("p1")
            .vec(c.p1)
            .key("dir")
            .vec(c.dir)
            .key("radius")
            .f(c.radius)
            .key("rdv")
            .f(c.rdv)
            .key("z_aligned")
            .boolean(c.z_aligned)
            .end_dict()
            .stop();
    };
    EXPECT_EQ(brisel::to_state(cap), axial(cap));
    EXPECT_EQ(brisel::to_state(cap).size(), 131u);
    const auto cyl = brisel::Cylinder::from_points({1, 2, 3}, {4, 2, 7}, 0.5f);
    EXPECT_EQ(brisel::to_state(cyl), axial(cyl));
    EXPECT_EQ(brisel::to_state(cyl).size(), 131u);

    // Identity axes. The cuboid helper leaves the stream open, so stop is called on the reference
    // it returns.
    const auto box = brisel::Cuboid::from_axes({1, 2, 3}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0.5f, 1, 2});
    Enc eb;
    EXPECT_EQ(brisel::to_state(box), cuboid(eb, box).stop());
    EXPECT_EQ(brisel::to_state(box).size(), 208u);

    const wendle::Line line{{1, 2, 3}, {0, 0, -1}};
    const wendle::Ray ray{{1, 2, 3}, {payload_nan, 0, -1}};
    // Line and ray share the origin and dir fields, so they share one expected layout of 83 bytes.
    const auto linear = [](const auto &l) {
        return Enc().dict().key("origin").vec(l.origin).key("dir").vec(l.dir).end_dict().stop();
    };
    EXPECT_EQ(brisel::to_state(line), linear(line));
    EXPECT_EQ(brisel::to_state(ray), linear(ray));
    EXPECT_EQ(brisel::to_state(line).size(), 83u);
    EXPECT_EQ(brisel::to_state(ray).size(), 83u);

    const wendle::LineSegment seg{{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(brisel::to_state(seg),
              Enc().dict().key("start").vec(seg.start).key("end").vec(seg.end).end_dict().stop());
    // A segment is one byte shorter than a line: the "start" and "end" keys take 18 bytes, against
    // 19 for "origin" and "dir".
    EXPECT_EQ(brisel::to_state(seg).size(), 82u);
}

TEST(RecordState, FloatsAreWidenedExactly) {
    // 0.1f is written as the double 0.10000000149011612, big-endian.
    const Bytes s = brisel::to_state(brisel::Sphere{{0, 0, 0}, 0.1f});
    // Radius is the sphere's last field, so its BINFLOAT opcode, 8 data bytes, SETITEMS and STOP
    // are the final 11 bytes.
    const Bytes tail(s.end() - 11, s.end());
    EXPECT_EQ(tail, (Bytes{0x47, 0x3F, 0xB9, 0x99, 0x99, 0xA0, 0x00, 0x00, 0x00, 0x75, 0x2E}));
}

TEST(RecordState, PolygonListsAndBatches) {
    // Counts sit around the 1000-element batch: below, at, just past, at two batches and just past
    // two.
    for (std::size_t n : {0u, 1u, 3u, 999u, 1000u, 1001u, 2000u, 2001u}) {
        const auto p = brisel::ConvexPolygon::make({1, 2, 3}, {0, 0, 1}, ring(n));
        EXPECT_EQ(brisel::to_state(p), polygon_bytes(p)) << n << " vertices";
    }
    // An empty polygon: four bare EMPTY_LISTs.
    const Bytes empty = brisel::to_state(brisel::ConvexPolygon::make({}, {0, 0, 1}, {}));
    const std::string s(empty.begin(), empty.end());
    for (std::string_view k : {"vertices_2d", "vertices_3d", "edge_normals_2d", "edge_offsets_2d"}) {
        const auto at = s.find(k);
        ASSERT_NE(at, std::string::npos);
        // After each empty array the very next byte is the following key's BINUNICODE opcode, with
        // no MARK or APPENDS in between.
        EXPECT_EQ(s[at + k.size()], ']') << k;
        EXPECT_EQ(s[at + k.size() + 1], 'X') << k;
    }
    // 1000 elements: MARK, 1000 elements, APPENDS, MARK, APPENDS (the last batch is empty).
    const auto p = brisel::ConvexPolygon::make({}, {0, 0, 1}, ring(1000));
    const Bytes b = brisel::to_state(p);
    const std::string t(b.begin(), b.end());
    // 15 is the length of "edge_offsets_2d", so start points just past that key's text.
    const auto start = t.find("edge_offsets_2d") + 15;
    EXPECT_EQ(t.substr(start, 2), "](");
    // Each offset float takes 9 bytes, so the first APPENDS sits 2 + 9000 bytes past start. It is
    // followed by the empty batch and the next key's opcode.
    EXPECT_EQ(t.substr(start + 2 + 9 * 1000, 4), "e(eX");
}

TEST(RecordState, PolytopeByteForByte) {
    std::vector<Vec3> vs;
    // 1001 vertices force two APPENDS batches. The NaN plane offset must reach the stream through
    // the same float encoding.
    for (int i = 0; i < 1001; ++i) vs.push_back({float(i), float(i % 7), -float(i % 3)});
    const auto p = brisel::ConvexPolytope::make({{{1, 0, 0}, 1}, {{0, -1, 0}, NaN}}, vs);
    EXPECT_EQ(brisel::to_state(p), polytope_bytes(p));
    // An empty polytope still has an obb field, written from whatever make leaves there.
    const auto empty = brisel::ConvexPolytope::make({}, {});
    EXPECT_EQ(brisel::to_state(empty), polytope_bytes(empty));
}

// ---- round trips through our own reader ------------------------------------------------------------

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
// Like the float overload above, compares bit patterns, not values. A NaN matches only a NaN with
// the same bits, and -0.0 differs from 0.0; float == gives neither.
bool same_bits(Vec3 a, Vec3 b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z); }
bool same_bits(Point2 a, Point2 b) { return same_bits(a[0], b[0]) && same_bits(a[1], b[1]); }
bool same_bits(const brisel::HalfSpace &a, const brisel::HalfSpace &b) {
    return same_bits(a.normal, b.normal) && same_bits(a.offset, b.offset);
}
// Lengths must agree before any element is compared, so a dropped or extra element fails even when
// the rest match.
template <class T>
bool same_bits(const std::vector<T> &a, const std::vector<T> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}
bool same_bits(const brisel::Sphere &a, const brisel::Sphere &b) {
    return same_bits(a.center, b.center) && same_bits(a.radius, b.radius);
}
// Capsule and cylinder have the same fields, so one constrained template covers both, with the
// flags compared by ==.
template <class A>
    requires std::same_as<A, brisel::Capsule> || std::same_as<A, brisel::Cylinder>
bool same_bits(const A &a, const A &b) {
    return same_bits(a.p1, b.p1) && same_bits(a.dir, b.dir) && same_bits(a.radius, b.radius) &&
           same_bits(a.rdv, b.rdv) && a.z_aligned == b.z_aligned;
}
bool same_bits(const brisel::Cuboid &a, const brisel::Cuboid &b) {
    return same_bits(a.center, b.center) && same_bits(a.axes[0], b.axes[0]) && same_bits(a.axes[1], b.axes[1]) &&
           same_bits(a.axes[2], b.axes[2]) && same_bits(a.half_extents[0], b.half_extents[0]) &&
           same_bits(a.half_extents[1], b.half_extents[1]) && same_bits(a.half_extents[2], b.half_extents[2]) &&
           a.axis_aligned == b.axis_aligned;
}
bool same_bits(const brisel::Plane &a, const brisel::Plane &b) {
    return same_bits(a.normal, b.normal) && same_bits(a.d, b.d);
}
bool same_bits(const brisel::ConvexPolygon &a, const brisel::ConvexPolygon &b) {
    return same_bits(a.center, b.center) && same_bits(a.normal, b.normal) && same_bits(a.u_axis, b.u_axis) &&
           same_bits(a.v_axis, b.v_axis) && same_bits(a.vertices_2d, b.vertices_2d) &&
           same_bits(a.vertices_3d, b.vertices_3d) && same_bits(a.edge_normals_2d, b.edge_normals_2d) &&
           same_bits(a.edge_offsets_2d, b.edge_offsets_2d) && same_bits(a.bounding_radius, b.bounding_radius);
}
bool same_bits(const brisel::ConvexPolytope &a, const brisel::ConvexPolytope &b) {
    return same_bits(a.planes, b.planes) && same_bits(a.vertices, b.vertices) && same_bits(a.obb, b.obb);
}
template <class L>
    requires std::same_as<L, wendle::Line> || std::same_as<L, wendle::Ray>
bool same_bits(const L &a, const L &b) {
    return same_bits(a.origin, b.origin) && same_bits(a.dir, b.dir);
}
bool same_bits(const wendle::LineSegment &a, const wendle::LineSegment &b) {
    return same_bits(a.start, b.start) && same_bits(a.end, b.end);
}

// Writes v, reads it back as the same type, and demands identical bits. A read failure stops the
// check and prints the reader's message.
template <class T>
void expect_round_trip(const T &v) {
    const auto back = brisel::from_state<T>(brisel::to_state(v));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_TRUE(same_bits(*back, v));
}

TEST(RecordState, RoundTripsKeepEveryBit) {
    // Each odd value goes into every fixed-size record, in plain fields and derived ones alike.
    const float odd[] = {0.1f, -0.0f, inf, -inf, NaN, payload_nan, 1e-45f, 3.4028235e38f};
    for (float f : odd) {
        expect_round_trip(brisel::Sphere{{f, 1, -f}, f});
        expect_round_trip(brisel::Plane{{0, f, 1}, f});
        // Derived fields come back as stored, even when they do not match the rule.
        expect_round_trip(brisel::Capsule{{f, 0, 0}, {0, 0, f}, f, 123.0f, false});
        expect_round_trip(brisel::Cylinder{{1, 2, 3}, {f, f, f}, 2, f, true});
        expect_round_trip(brisel::Cuboid{{f, 0, 1}, {{{1, f, 0}, {0, 1, 0}, {f, 0, 1}}}, {f, 1, 2}, true});
        expect_round_trip(wendle::Line{{f, 0, 1}, {2, f, 3}});
        expect_round_trip(wendle::Ray{{1, 0, f}, {f, 2, 3}});
        expect_round_trip(wendle::LineSegment{{f, f, f}, {1, 2, 3}});
    }
    for (std::size_t n : {0u, 1u, 4u, 1000u, 1001u}) {
        auto poly = brisel::ConvexPolygon::make({1, 2, 3}, {0.6f, 0, 0.8f}, ring(n));
        // Only a non-empty polygon has an offset to overwrite with `payload_nan`.
        if (n > 0) poly.edge_offsets_2d[0] = payload_nan;
        expect_round_trip(poly);
        std::vector<Vec3> vs;
        for (const Point2 &p : ring(n)) vs.push_back({p[0], p[1], p[0] * p[1]});
        // The planes carry -0.0 and a NaN normal component, which only a bitwise comparison can
        // confirm came back unchanged.
        expect_round_trip(brisel::ConvexPolytope::make({{{1, 0, 0}, -0.0f}, {{NaN, 0, 0}, inf}}, vs));
    }
}

// ---- malformed states: one row per reading rule, with the exact text ------------------------------

template <class T>
std::string outcome(const Bytes &state) {
    // Collapses a read into one string, "ok" or the reader's error message, so cases for every
    // record type compare the same way.
    const auto r = brisel::from_state<T>(state);
    return r ? std::string("ok") : r.error().message();
}

// One table row: the case name, also used as the test name, the reader instantiated for the target
// type, the input bytes and the expected outcome text.
struct ReadCase {
    std::string name;
    std::string (*read)(const Bytes &);
    Bytes state;
    std::string want;
};

std::vector<ReadCase> read_cases() {
    const Vec3 c{1, 2, 3};
    // A well-formed sphere dict with center (1, 2, 3) and the given radius, 66 bytes long.
    const auto sphere = [&](auto &&radius) {
        return Enc().dict().key("center").vec(c).key("radius").f(radius).end_dict().stop();
    };
    std::vector<ReadCase> t;
    const auto add = [&](std::string name, auto read, Bytes state, std::string want) {
        t.push_back({std::move(name), read, std::move(state), std::move(want)});
    };
    const auto S = &outcome<brisel::Sphere>;
    add("sphere_ok", S, sphere(4.0f), "ok");
    // The sequence form gives fields by position, here center then radius.
    add("sphere_sequence_form", S, Enc().mark().vec(c).f(4).op('t').stop(), "ok");
    // A list longer than the field count still reads. Only a short sequence is an error, as the
    // tuple-of-one cases below show.
    add("sphere_list_form_extra_elements", S, Enc().op(']').mark().vec(c).f(4).f(5).op('e').stop(), "ok");
    // The unknown key's value is a list holding an integer and text, and the whole value is
    // skipped.
    add("sphere_unknown_key_skipped", S,
        Enc()
            .dict()
            .key("colour")
            .op(']')
            .mark()
            .i(1)
            .key("x")
            .op('e')
            .key("center")
            .vec(c)
            .key("radius")
            .f(4)
            .end_dict()
            .stop(),
        "ok");
    add("sphere_bytes_key", S, Enc().dict().bytes_key("center").vec(c).key("radius").f(4).end_dict().stop(), "ok");
    // An integer radius is converted to f32.
    add("sphere_integer_radius", S, Enc().dict().key("center").vec(c).key("radius").i(2).end_dict().stop(), "ok");
    // A fourth center component is ignored, while a center with only two components is an error
    // below.
    add("sphere_four_center_components", S,
        Enc().dict().key("center").mark().f(1).f(2).f(3).f(9).op('t').key("radius").f(4).end_dict().stop(), "ok");
    // The second radius is a list, yet the duplicate key is what gets reported.
    add("sphere_duplicate_radius", S,
        Enc().dict().key("center").vec(c).key("radius").f(4).key("radius").op(']').end_dict().stop(),
        "decoding error: duplicate field `radius`");
    // With no fields at all, the first field in order, center, is the one named.
    add("sphere_no_fields", S, Enc().dict().end_dict().stop(), "decoding error: missing field `center`");
    add("sphere_missing_center", S, Enc().dict().key("radius").f(1).end_dict().stop(),
        "decoding error: missing field `center`");
    add("sphere_missing_radius", S, Enc().dict().key("center").vec(c).end_dict().stop(),
        "decoding error: missing field `radius`");
    add("sphere_integer_key", S, Enc().dict().i(0).f(1).end_dict().stop(),
        "decoding error: invalid type: integer `0`, expected field identifier");
    add("sphere_boolean_radius", S, Enc().dict().key("center").vec(c).key("radius").boolean(true).end_dict().stop(),
        "decoding error: invalid type: boolean `true`, expected f32");
    add("sphere_list_radius", S, Enc().dict().key("center").vec(c).key("radius").op(']').end_dict().stop(),
        "decoding error: invalid type: sequence, expected f32");
    add("sphere_none_radius", S, Enc().dict().key("center").vec(c).key("radius").op('N').end_dict().stop(),
        "decoding error: invalid type: unit value, expected f32");
    // LONG1 with a 9-byte body. It is rejected as too large rather than converted like the integer
    // 2 above.
    add("sphere_huge_integer_radius", S,
        Enc().dict().key("center").vec(c).key("radius").raw({0x8A, 9, 0, 0, 0, 0, 0, 0, 0, 0, 1}).end_dict().stop(),
        "decoding error: invalid value: integer too large");
    // A lone float at top level is neither a dict nor a sequence, and the message prints its
    // value.
    add("sphere_bare_float", S, Enc().f(1.5f).stop(),
        "decoding error: invalid type: floating point `1.5`, expected struct Sphere");
    add("sphere_short_center", S,
        Enc().dict().key("center").mark().f(1).f(2).op('t').key("radius").f(1).end_dict().stop(),
        "decoding error: invalid length 2, expected a sequence of 3 f32 values");
    add("sphere_text_center", S, Enc().dict().key("center").key("abc").key("radius").f(1).end_dict().stop(),
        "decoding error: invalid type: string \"abc\", expected a sequence of 3 f32 values");
    {
        // One extra STOP after the end. 66 is the length of the valid stream, so the error points
        // at the first byte past it.
        Bytes trailing = sphere(4.0f);
        trailing.push_back('.');
        add("sphere_trailing_bytes", S, trailing, "eval error at offset 66: trailing bytes found");
    }
    // The BINUNICODE length claims far more bytes than follow. Offset 9 is where the text would
    // start, after PROTO (2 bytes), EMPTY_DICT, MARK, the opcode and 4 length bytes.
    add("sphere_lying_key_length", S, Enc().dict().raw({'X', 0xF0, 0xFF, 0xFF, 0xFF, 'c'}).stop(),
        "eval error at offset 9: EOF while parsing");
    {
        const Bytes full = sphere(4.0f);
        // Cut at 30 bytes, inside the second center float. That float's 8 data bytes start at
        // offset 26: 4 header bytes, 11 for the key, MARK, 9 for the first float, and its own
        // opcode.
        add("sphere_truncated", S, Bytes(full.begin(), full.begin() + 30),
            "eval error at offset 26: EOF while parsing");
    }

    const auto P = &outcome<brisel::Plane>;
    add("plane_tuple_form", P, Enc().mark().vec({0, 0, 1}).f(2).op('t').stop(), "ok");
    add("plane_tuple_of_one", P, Enc().mark().vec({0, 0, 1}).op('t').stop(),
        "decoding error: invalid length 1, expected struct Plane with 2 elements");

    // A capsule or cylinder dict up to the z_aligned key, left open for the flag value.
    const auto axial = [&] {
        return Enc().dict().key("p1").vec(c).key("dir").vec(c).key("radius").f(1).key("rdv").f(1).key("z_aligned");
    };
    // The flag accepts only booleans; neither integer 1 nor text converts.
    add("capsule_integer_flag", &outcome<brisel::Capsule>, axial().i(1).end_dict().stop(),
        "decoding error: invalid type: integer `1`, expected a boolean");
    add("cylinder_text_flag", &outcome<brisel::Cylinder>, axial().key("yes").end_dict().stop(),
        "decoding error: invalid type: string \"yes\", expected a boolean");
    add("capsule_short_sequence", &outcome<brisel::Capsule>, Enc().mark().vec(c).vec(c).f(1).f(1).op('t').stop(),
        "decoding error: invalid length 4, expected struct Capsule with 5 elements");
    add("cylinder_short_sequence", &outcome<brisel::Cylinder>, Enc().mark().op('t').stop(),
        "decoding error: invalid length 0, expected struct Cylinder with 5 elements");

    const auto C = &outcome<brisel::Cuboid>;
    // A cuboid dict up to the axes key. Each case then writes a wrong axes or half_extents value.
    const auto box_head = [&] { return Enc().dict().key("center").vec(c).key("axes"); };
    add("cuboid_two_axes", C, box_head().mark().vec(c).vec(c).op('t').end_dict().stop(),
        "decoding error: invalid length 2, expected an array of length 3");
    // All three axes are present, so the error comes from half_extents given as an empty dict.
    add("cuboid_map_half_extents", C,
        box_head().mark().vec(c).vec(c).vec(c).op('t').key("half_extents").dict().end_dict().end_dict().stop(),
        "decoding error: invalid type: map, expected an array of length 3");
    add("cuboid_sequence_short", C, Enc().mark().vec(c).op('t').stop(),
        "decoding error: invalid length 1, expected struct Cuboid with 4 elements");

    const auto T = &outcome<brisel::ConvexPolytope>;
    // The plane list's single element is a tuple holding only the normal, not the (normal, offset)
    // pair.
    add("polytope_plane_pair_of_one", T,
        Enc().dict().key("planes").op(']').mark().mark().vec(c).op('t').op('e').end_dict().stop(),
        "decoding error: invalid length 1, expected a tuple of size 2");
    add("polytope_missing_obb", T, Enc().dict().key("planes").op(']').key("vertices").op(']').end_dict().stop(),
        "decoding error: missing field `obb`");
    // An empty tuple for obb is read as the cuboid's sequence form with zero elements.
    add("polytope_obb_not_a_box", T,
        Enc().dict().key("planes").op(']').key("vertices").op(']').key("obb").mark().op('t').end_dict().stop(),
        "decoding error: invalid length 0, expected struct Cuboid with 4 elements");
    // A vertex list that contains itself (BINPUT 0 / BINGET 0).
    add("polytope_recursive_vertices", T,
        Enc()
            .dict()
            .key("planes")
            .op(']')
            .key("vertices")
            .op(']')
            .raw({'q', 0})
            .mark()
            .raw({'h', 0})
            .op('e')
            .end_dict()
            .stop(),
        "decoding error: recursive structure found");
    // Two empty lists stand for planes and vertices, but there is no obb.
    add("polytope_sequence_short", T, Enc().mark().op(']').op(']').op('t').stop(),
        "decoding error: invalid length 2, expected struct ConvexPolytope with 3 elements");

    // Polygons: the derived arrays are read as stored, but must match the vertex count.
    const auto G = &outcome<brisel::ConvexPolygon>;
    // Builds a complete polygon dict with the four arrays at independent lengths. Each length is
    // checked against the vertices_2d count n2.
    const auto polygon = [&](std::size_t n2, std::size_t n3, std::size_t nn, std::size_t no) {
        Enc e;
        e.dict().key("center").vec(c).key("normal").vec(c).key("u_axis").vec(c).key("v_axis").vec(c);
        e.key("vertices_2d").list(std::vector<Point2>(n2, Point2{1, 2}), [&](Point2 p) { e.pt(p); });
        e.key("vertices_3d").list(std::vector<Vec3>(n3, c), [&](Vec3 v) { e.vec(v); });
        e.key("edge_normals_2d").list(std::vector<Point2>(nn, Point2{0, 1}), [&](Point2 p) { e.pt(p); });
        e.key("edge_offsets_2d").list(std::vector<float>(no, 1.0f), [&](float f) { e.f(f); });
        return e.key("bounding_radius").f(2).end_dict().stop();
    };
    add("polygon_consistent", G, polygon(3, 3, 3, 3), "ok");
    add("polygon_empty", G, polygon(0, 0, 0, 0), "ok");
    add("polygon_short_vertices_3d", G, polygon(3, 2, 3, 3),
        "decoding error: invalid length 2, expected 3 elements in `vertices_3d`, one per vertex");
    add("polygon_long_edge_normals", G, polygon(3, 3, 4, 3),
        "decoding error: invalid length 4, expected 3 elements in `edge_normals_2d`, one per vertex");
    // 1001-element arrays cross a batch, and the missing offsets are still counted against all
    // 1001 vertices.
    add("polygon_missing_offsets", G, polygon(1001, 1001, 1001, 0),
        "decoding error: invalid length 0, expected 1001 elements in `edge_offsets_2d`, one per vertex");
    add("polygon_no_vertices_but_edges", G, polygon(0, 0, 1, 0),
        "decoding error: invalid length 1, expected 0 elements in `edge_normals_2d`, one per vertex");
    // Only vertices_2d is present, and its one-element point fails before any missing field is
    // reported.
    add("polygon_point_of_one", G,
        Enc().dict().key("vertices_2d").op(']').mark().mark().f(1).op('t').op('e').end_dict().stop(),
        "decoding error: invalid length 1, expected an array of length 2");
    // vertices_2d must be a sequence, so a float is refused there.
    add("polygon_float_vertices", G, Enc().dict().key("vertices_2d").f(1).end_dict().stop(),
        "decoding error: invalid type: floating point `1.0`, expected a sequence");
    add("polygon_missing_field", G, Enc().dict().end_dict().stop(), "decoding error: missing field `center`");
    add("polygon_sequence_short", G, Enc().mark().vec(c).vec(c).vec(c).op('t').stop(),
        "decoding error: invalid length 3, expected struct ConvexPolygon with 9 elements");

    // A line accepts a two-tuple of origin and dir.
    add("line_tuple_form", &outcome<wendle::Line>, Enc().mark().vec(c).vec(c).op('t').stop(), "ok");
    add("ray_tuple_of_one", &outcome<wendle::Ray>, Enc().mark().vec(c).op('t').stop(),
        "decoding error: invalid length 1, expected struct Ray with 2 elements");
    add("line_tuple_of_one", &outcome<wendle::Line>, Enc().mark().vec(c).op('t').stop(),
        "decoding error: invalid length 1, expected struct Line with 2 elements");
    add("segment_missing_end", &outcome<wendle::LineSegment>, Enc().dict().key("start").vec(c).end_dict().stop(),
        "decoding error: missing field `end`");
    add("segment_tuple_of_one", &outcome<wendle::LineSegment>, Enc().mark().vec(c).op('t').stop(),
        "decoding error: invalid length 1, expected struct LineSegment with 2 elements");
    return t;
}

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

// Each row runs its own reader and compares the outcome text exactly.
TEST_P(ReadTable, Outcome) { EXPECT_EQ(GetParam().read(GetParam().state), GetParam().want); }

// Names each instance after its row, so row names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(RecordState, ReadTable, ::testing::ValuesIn(read_cases()),
                         [](const auto &info) { return info.param.name; });

TEST(RecordState, AlternativeFormsReadAsTheSameValues) {
    // Tuple form with a BININT offset, which must give the same bits as the float 2.
    const auto plane = brisel::from_state<brisel::Plane>(Enc().mark().vec({0, 0, 1}).i(2).op('t').stop());
    ASSERT_TRUE(plane);
    EXPECT_TRUE(same_bits(*plane, brisel::Plane{{0, 0, 1}, 2}));
    // Radius comes first, then an unknown key holding an empty dict. Center arrives under a bytes
    // key with an integer component and a dropped fourth element.
    const auto sphere = brisel::from_state<brisel::Sphere>(Enc()
                                                               .dict()
                                                               .key("radius")
                                                               .i(2)
                                                               .key("junk")
                                                               .dict()
                                                               .end_dict()
                                                               .bytes_key("center")
                                                               .mark()
                                                               .f(1)
                                                               .i(-2)
                                                               .f(3)
                                                               .f(4)
                                                               .op('t')
                                                               .end_dict()
                                                               .stop());
    ASSERT_TRUE(sphere);
    EXPECT_TRUE(same_bits(*sphere, brisel::Sphere{{1, -2, 3}, 2}));
    // Doubles that are not floats round to the nearest float; too large ones become infinite.
    Enc e;
    e.dict()
        .key("center")
        .mark()
        .raw({'G', 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A})
        .raw({'G', 0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
        .f(0)
        .op('t');
    const auto narrowed = brisel::from_state<brisel::Sphere>(e.key("radius").f(0).end_dict().stop());
    ASSERT_TRUE(narrowed);
    // The expectation uses ==, so the rounded value must land exactly on 0.1f.
    EXPECT_EQ(narrowed->center.x, 0.1f);
    EXPECT_EQ(narrowed->center.y, inf);
}

}  // namespace

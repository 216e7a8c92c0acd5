// The conversion framework on well-formed input: what reads, and to which values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <pickle/fields.hpp>

#include "pickle_oracle.hpp"
#include "pickle_test_records.hpp"

namespace {

using testrec::V3;

// fbits and dbits compare by bit pattern, not by value. With == the two signed zeros would be
// equal and a NaN unequal to itself, and both cases matter in these tests.
std::uint32_t fbits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t dbits(double v) { return std::bit_cast<std::uint64_t>(v); }

// All three components are compared by bits, so a lost zero sign or NaN payload in any one of them
// fails the test.
void expect_same(const V3 &a, const V3 &b) {
    EXPECT_EQ(fbits(a.x), fbits(b.x));
    EXPECT_EQ(fbits(a.y), fbits(b.y));
    EXPECT_EQ(fbits(a.z), fbits(b.z));
}

// must decodes with the given reader and returns the value. On failure it marks the test failed
// and returns a default T, so the checks after it still run. gtest evaluates the streamed text
// only when the expectation fails, so error() is never called on a held value.
template <class T, class F>
T must(pickle::ByteView s, F read) {
    auto r = pickle::decode(s, read);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r ? *r : T{};
}

// The library's own writer gives the reference record. Each of four Python shapes, at every
// protocol from 0 to 5, must then read to the same bits.
TEST(PickleDecoder, PythonStatesReadLikeTheWritersOwn) {
    testrec::Sphere sphere{{1, 2, 3}, 0.5f};
    auto own = must<testrec::Sphere>(testrec::state(sphere), testrec::read_sphere);
    std::vector<std::pair<int, std::string>> exprs;
    for (int proto = 0; proto <= 5; ++proto) {
        exprs.emplace_back(proto, "{'center': (1.0, 2.0, 3.0), 'radius': 0.5}");
        // Bytes keys match like text keys and integers convert to f32. Unknown keys are skipped
        // unread, although set and 2**100 fail to convert when they appear as field values in
        // pickle_errors_test.cpp.
        exprs.emplace_back(proto, "{b'center': [1, 2, 3], 'radius': 0.5, 'extra': [set, 2**100, {'x': []}]}");
        // In the positional forms, a centre with a fourth element and a list with an unused third
        // entry both read. Extra trailing elements are therefore accepted here.
        exprs.emplace_back(proto, "((1.0, 2.0, 3.0, 4.0), 0.5)");
        exprs.emplace_back(proto, "[[1.0, 2.0, 3.0], 0.5, 'ignored']");
    }
    // One oracle call pickles all 24 expressions (6 protocols times 4 shapes). The size check
    // guards the indexing below.
    auto streams = oracle::dumps(exprs);
    ASSERT_EQ(streams.size(), exprs.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(std::format("protocol {}: {}", exprs[i].first, exprs[i].second));
        auto s = must<testrec::Sphere>(streams[i], testrec::read_sphere);
        expect_same(s.center, own.center);
        EXPECT_EQ(fbits(s.radius), fbits(own.radius));
    }
}

TEST(PickleDecoder, PlaneAsTupleReadsAsTheDict) {
    // Integers in the tuple form convert to floats, so both streams give the normal (0, 0, 1) and
    // d 2.
    auto streams = oracle::dumps({{3, "((0, 0, 1), 2)"}, {3, "{'normal': (0.0, 0.0, 1.0), 'd': 2.0}"}});
    auto a = must<testrec::Plane>(streams[0], testrec::read_plane);
    auto b = must<testrec::Plane>(streams[1], testrec::read_plane);
    expect_same(a.normal, V3{0, 0, 1});
    expect_same(b.normal, V3{0, 0, 1});
    EXPECT_EQ(a.d, 2.0f);
    EXPECT_EQ(b.d, 2.0f);
}

// Each row wraps a Python value as 'value' in a dict, pickles it at protocol 3 and reads it as
// f32. Comparison is by bits, so -0.0 must keep its sign and 1e-50 must land on +0.0.
TEST(PickleDecoder, FloatsNarrowByTheOneRule) {
    struct Row {
        std::string py;
        float expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {"0.1", 0.1f},
        {"2", 2.0f},
        {"-0.0", -0.0f},
        {"1e300", inf},
        {"-1e300", -inf},
        {"1e-50", 0.0f},
        {"3.4028235677973366e38", inf},                 // halfway above FLT_MAX rounds to infinity
        {"3.4028235677973362e38", 3.4028235e38f},       // just below it stays finite
        {"2**60 + 2**36 + 1", 1152921642045800448.0f},  // from the integer: one rounding, not two
        {"-2**63", -9223372036854775808.0f},
        {"2**63 - 1", 9223372036854775808.0f},
    };
    std::vector<std::pair<int, std::string>> exprs;
    for (const auto &r : rows) exprs.emplace_back(3, "{'value': " + r.py + "}");
    auto streams = oracle::dumps(exprs);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        auto s = must<testrec::Single>(streams[i], testrec::read_single);
        // Worked case for the integer row: f32 keeps 24 significant bits, so near 2^60 its step is
        // 2^37. 2^36 + 1 is just over half a step and rounds up to 2^60 + 2^37 =
        // 1152921642045800448. Going through double first, the +1 is lost (the step there is 2^8),
        // leaving an exact half step that ties to even at 2^60; the check after the loop shows
        // this.
        EXPECT_EQ(fbits(s.value), fbits(rows[i].expected)) << rows[i].py;
    }
    // Through double the integer would have rounded to 2^60.
    EXPECT_NE(static_cast<float>(static_cast<double>((std::int64_t{1} << 60) + (std::int64_t{1} << 36) + 1)),
              1152921642045800448.0f);
    // NaN stays NaN, its payload's top bits and sign kept.
    auto nan =
        oracle::dumps({{3, "{'value': __import__('struct').unpack('>d', bytes.fromhex('fff8000020000000'))[0]}"}});
    // 0xFFC00001 is the sign, the all-ones exponent and the source mantissa shifted right by 52 -
    // 23 = 29. The mantissa bit at 2^51 becomes 2^22 and the one at 2^29 becomes bit 0.
    auto s = must<testrec::Single>(nan[0], testrec::read_single);
    EXPECT_EQ(fbits(s.value), 0xFFC00001u);
}

// This is a writer-to-reader round trip of values compared by bits: -0.0, a NaN with a payload,
// both infinities, the smallest denormal 1e-45f and FLT_MAX.
TEST(PickleDecoder, RecordsRoundTripBitForBit) {
    const float nan = std::bit_cast<float>(0x7FC00123u), inf = std::numeric_limits<float>::infinity();
    testrec::Capsule cap{{-0.0f, nan, inf}, {1e-45f, -inf, 3.4028235e38f}, 0.1f, -0.0f, true};
    auto c = must<testrec::Capsule>(testrec::state(cap), testrec::read_capsule);
    expect_same(c.p1, cap.p1);
    expect_same(c.dir, cap.dir);
    EXPECT_EQ(fbits(c.radius), fbits(cap.radius));
    EXPECT_EQ(fbits(c.rdv), fbits(cap.rdv));
    EXPECT_TRUE(c.z_aligned);

    testrec::Polytope poly;
    // 2500 entries make long lists. Every vertex holds the NaN, so expect_same is what lets those
    // elements compare equal.
    for (int i = 0; i < 2500; ++i) {
        poly.planes.push_back({{float(i), 0.5f, -1}, float(i) * 0.25f});
        poly.vertices.push_back({float(-i), nan, 2});
    }
    poly.obb.axes = {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    poly.obb.half_extents = {1, 2, 3};
    auto p = must<testrec::Polytope>(testrec::state(poly), testrec::read_polytope);
    ASSERT_EQ(p.planes.size(), poly.planes.size());
    ASSERT_EQ(p.vertices.size(), poly.vertices.size());
    for (std::size_t i = 0; i < poly.planes.size(); ++i) {
        expect_same(p.planes[i].first, poly.planes[i].first);
        EXPECT_EQ(p.planes[i].second, poly.planes[i].second);
        expect_same(p.vertices[i], poly.vertices[i]);
    }
    expect_same(p.obb.axes[2], V3{0, 0, 1});
    EXPECT_EQ(p.obb.half_extents[2], 3.0f);

    // These are the integer edges: 0, the u32 top bit with the largest signed 64-bit size, and the
    // u32 maximum. Size stops at 2^63 - 1 because the error rows report 2^63 as too large.
    for (auto [n, size] : {std::pair<std::uint32_t, std::uint64_t>{0, 0},
                           {0x80000000u, 0x7FFFFFFFFFFFFFFFu},
                           {0xFFFFFFFFu, 0x80000000u}}) {
        auto r = must<testrec::Counts>(testrec::state(testrec::Counts{n, size}), testrec::read_counts);
        EXPECT_EQ(r.n, n);
        EXPECT_EQ(r.size, size);
    }
}

// A record with an optional last field, read and written through one field list.
struct Placed {
    float size = 0;
    std::optional<float> shift;
};
// One field list drives both read_fields and write_fields. It names the record Placed in messages
// such as "expected struct Placed with 2 elements", and marks shift optional, which is what lets a
// map leave it out.
constexpr auto kPlaced =
    pickle::Fields{"Placed", pickle::field("size", &Placed::size), pickle::optional_field("shift", &Placed::shift)};

// The reader starts from a copy of start. read_fields passes each given value with its member, and
// the generic lambda picks the conversion from the member's type at compile time. For size, f32 is
// used; for shift, None clears it and a number sets it.
std::expected<Placed, pickle::Error> read_placed(pickle::ByteView s, Placed start) {
    return pickle::decode(s, [&](pickle::Decoder &d, pickle::Node n) {
        Placed p = start;
        pickle::read_fields(d, n, kPlaced, p, [&](pickle::Node v, auto &member) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, float>) member = d.f32(v);
            else if (pickle::Decoder::is_none(v)) member.reset();
            else member = d.f32(v);
        });
        return p;
    });
}

// Every row is pickled at protocol 3 and read starting from size 5 and shift 7. Rows with error
// hold the whole expected message instead of a value.
TEST(PickleDecoder, AnOptionalFieldMayBeLeftOutOfAMapOnly) {
    struct Row {
        const char *python;
        std::optional<float> shift;  // when it reads
        const char *error;           // when it does not
    };
    // A map may omit shift or give it as None, and may order keys freely. The tuple form needs
    // both elements, and size is required in every form.
    const Row rows[] = {
        {"{'size': 1.0}", std::nullopt, nullptr},
        {"{'size': 1.0, 'shift': None}", std::nullopt, nullptr},
        {"{'shift': 2.0, 'size': 1.0}", 2.0f, nullptr},
        {"(1.0, 2.0)", 2.0f, nullptr},
        {"(1.0,)", std::nullopt, "decoding error: invalid length 1, expected struct Placed with 2 elements"},
        {"{'shift': 2.0}", std::nullopt, "decoding error: missing field `size`"},
        {"{}", std::nullopt, "decoding error: missing field `size`"},
    };
    std::vector<std::pair<int, std::string>> exprs;
    for (const Row &r : rows) exprs.emplace_back(3, r.python);
    const auto streams = oracle::dumps(exprs);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // A value held before the read never survives it: left out reads as absent.
        const auto p = read_placed(streams[i], Placed{5.0f, 7.0f});
        if (rows[i].error) {
            ASSERT_FALSE(p) << rows[i].python;
            EXPECT_EQ(p.error().message(), rows[i].error) << rows[i].python;
            continue;
        }
        ASSERT_TRUE(p) << rows[i].python << ": " << p.error().message();
        EXPECT_EQ(p->size, 1.0f) << rows[i].python;
        // Comparing optionals checks presence before value, so a leftover 7.0 would fail against
        // nullopt.
        EXPECT_EQ(p->shift, rows[i].shift) << rows[i].python;
    }
    // Given twice, it is a duplicate like any other field; written, it is always there.
    pickle::Writer w;
    // This record carries shift twice, which no Python dict can hold. The duplicate is reported
    // even though the first shift was None.
    w.record([&] {
        w.field("size"), w.f32(1);
        w.field("shift"), w.none();
        w.field("shift"), w.f32(2);
    });
    EXPECT_EQ(read_placed(std::move(w).finish(), {}).error().message(), "decoding error: duplicate field `shift`");
    // The writer always emits shift, as None when it is empty. The Python loader's view of each
    // state is compared as text, and the two texts differ only in the shift entry.
    for (const Placed &p : {Placed{1.0f, std::nullopt}, Placed{1.0f, 2.0f}}) {
        pickle::Writer out;
        pickle::write_fields(out, kPlaced, p, [&](const auto &v) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, float>) out.f32(v);
            else if (v) out.f32(*v);
            else out.none();
        });
        const pickle::Bytes state = std::move(out).finish();
        EXPECT_EQ(oracle::run("load", {oracle::to_hex(state)}).at(0),
                  p.shift ? "{u73697a65:f3ff0000000000000,u7368696674:f4000000000000000}"
                          : "{u73697a65:f3ff0000000000000,u7368696674:N}");
        // Reading the written state back restores the same presence, so a None written for an
        // empty shift reads as nullopt.
        EXPECT_EQ(read_placed(state, {})->shift, p.shift);
    }
}

// The tuple t is pickled once at protocol 4, and the later uses are memo references to it. Each
// reference reads as its own copy; only a container reaching itself is reported as recursive in
// pickle_errors_test.cpp.
TEST(PickleDecoder, SharedValuesReadEachTime) {
    // One tuple referenced by the memo three times is no cycle.
    auto streams =
        oracle::dumps({{4, "(lambda t: {'planes': [(t, 1.0)] * 2, 'vertices': [t] * 3, 'obb': {'center': t, "
                           "'axes': (t, t, t), 'half_extents': t, 'axis_aligned': False}})((1.0, 2.0, 3.0))"}});
    auto p = must<testrec::Polytope>(streams[0], testrec::read_polytope);
    ASSERT_EQ(p.vertices.size(), 3u);
    ASSERT_EQ(p.planes.size(), 2u);
    expect_same(p.vertices[2], V3{1, 2, 3});
    expect_same(p.obb.axes[1], V3{1, 2, 3});
}

// read_f64_tuple fills exactly three doubles. Tuples, integer lists and longer sequences all read,
// and entries past the third raise no error, so 'extra' and None pass.
TEST(PickleDecoder, MathStates) {
    std::vector<std::pair<int, std::string>> exprs;
    for (int proto = 0; proto <= 5; ++proto) {
        exprs.emplace_back(proto, "(1.0, 2.0, 3.0)");
        exprs.emplace_back(proto, "[1, 2, 3, 4]");
        exprs.emplace_back(proto, "(1.0, 2, 3.0, 'extra', None)");
    }
    auto streams = oracle::dumps(exprs);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        double out[3];
        auto r = pickle::read_f64_tuple(streams[i], out);
        ASSERT_TRUE(r) << exprs[i].second << ": " << r.error().message();
        EXPECT_EQ(out[0], 1.0);
        EXPECT_EQ(out[1], 2.0);
        EXPECT_EQ(out[2], 3.0);
    }
    // A Vec4 state read as a Vec3 keeps the first three; special bits survive.
    const double v4[] = {-0.0, std::bit_cast<double>(0x7FF0000000000001ull), 1e-310, 4};
    double out[3];
    // The library's own writer supplies a four-value state, and only the first three are read into
    // out.
    ASSERT_TRUE(pickle::read_f64_tuple(pickle::write_f64_tuple(v4), out));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dbits(out[i]), dbits(v4[i]));
}

TEST(PickleDecoder, FastPathMatchesTheMachine) {
    // The same stream with PROTO 2 instead of 3 takes the general path: values and messages must
    // not differ.
    for (std::size_t written = 0; written <= 5; ++written) {
        std::vector<double> values;
        for (std::size_t i = 0; i < written; ++i)
            values.push_back(std::bit_cast<double>(0x7FF8000000000000ull + i) * (i % 2 ? 1 : -1));
        pickle::Bytes fast = pickle::write_f64_tuple(values), slow = fast;
        slow[1] = 2;
        for (std::size_t wanted = 0; wanted <= 5; ++wanted) {
            std::vector<double> a(wanted), b(wanted);
            auto ra = pickle::read_f64_tuple(fast, a);
            auto rb = pickle::read_f64_tuple(slow, b);
            // Both paths must agree on success. When they fail they give the same text, naming the
            // count written and the count wanted; for example, written 2 and wanted 3 give
            // "invalid length 2, expected a sequence of 3 f64 values".
            ASSERT_EQ(ra.has_value(), rb.has_value()) << written << " " << wanted;
            if (!ra) {
                EXPECT_EQ(ra.error().message(), rb.error().message());
                EXPECT_EQ(ra.error().message(),
                          std::format("decoding error: invalid length {}, expected a sequence of {} f64 values",
                                      written, wanted));
            }
            // ra && ends the loop at once when the read failed, since a and b then hold nothing
            // read.
            for (std::size_t i = 0; ra && i < wanted; ++i) EXPECT_EQ(dbits(a[i]), dbits(b[i]));
        }
    }
}

}  // namespace

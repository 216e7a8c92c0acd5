// The writers: their exact bytes, and Python's own pickle.loads reading them back bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pickle_oracle.hpp"
#include "pickle_test_records.hpp"

namespace {

using pickle::Bytes;

// Turns a spaced hex listing into bytes. Only spaces are dropped, so any other separator reaches
// from_hex.
Bytes hex(std::string_view h) {
    std::string s;
    for (char c : h)
        if (c != ' ') s += c;
    return oracle::from_hex(s);
}

// Reinterprets a 64-bit pattern as a double, so tests can build exact NaN payloads and other
// special values.
double bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// Canonical forms (pickle_oracle.py) built from the values, not from the writer.
std::string f(double v) { return std::format("f{:016x}", std::bit_cast<std::uint64_t>(v)); }
// Widens to double first, because a float field is expected as the 64-bit value of that float;
// 0.1f gives the bits of 0.10000000149011612.
std::string f(float v) { return f(static_cast<double>(v)); }
// A string is expected as "u" followed by the hex of its bytes.
std::string u(std::string_view s) { return "u" + oracle::to_hex(oracle::bytes_of(s)); }
// A vector is expected as a tuple of its three widened coordinates.
std::string v3(const testrec::V3 &v) { return "(" + f(v.x) + "," + f(v.y) + "," + f(v.z) + ")"; }

TEST(PickleWriter, MathStateLayout) {
    const double v[] = {1, 2, 3};
    EXPECT_EQ(pickle::write_f64_tuple(v),
              hex("80 03 28 47 3F F0 00 00 00 00 00 00 47 40 00 00 00 00 00 00 00 47 40 08 00 00 00 00 00 00 74 2E"));
    // Each pair is a value count and its stream size. The sizes grow by 9 bytes per value over a
    // fixed 5, so 5 + 9*2 = 23 and 5 + 9*16 = 149.
    const std::pair<std::size_t, std::size_t> sizes[] = {{2, 23}, {3, 32}, {4, 41}, {9, 86}, {12, 113}, {16, 149}};
    for (auto [n, size] : sizes) {
        std::vector<double> values(n, 0.5);
        EXPECT_EQ(pickle::f64_tuple_size(n), size);
        Bytes out = pickle::write_f64_tuple(values);
        EXPECT_EQ(out.size(), size);
        // Capacity equal to size shows that the output is allocated once, at its exact final
        // length.
        EXPECT_EQ(out.capacity(), size);
    }
    // Into a buffer of the caller's.
    Bytes buffer(pickle::f64_tuple_size(3));
    // The overload taking a buffer writes into one sized by f64_tuple_size and must give the same
    // bytes as the overload that returns a new stream.
    pickle::write_f64_tuple(v, buffer);
    EXPECT_EQ(buffer, pickle::write_f64_tuple(v));
}

// Misuse is our own fault; it throws (the bindings raise it) instead of writing a broken stream or
// ending the process, with or without NDEBUG.
TEST(PickleWriter, MisuseThrows) {
    const double v[] = {1, 2, 3};
    // The buffer is one byte too small, so the buffer overload must throw instead of writing.
    Bytes short_buffer(pickle::f64_tuple_size(3) - 1);
    EXPECT_THROW(pickle::write_f64_tuple(v, short_buffer), std::logic_error);
    {
        pickle::Writer w;
        // A field name outside any record is rejected.
        EXPECT_THROW(w.field("x"), std::logic_error);
    }
    {
        pickle::Writer w;
        // While a tuple is open, closing a list or a record, naming a field, and finishing each
        // throw.
        w.begin_tuple();
        EXPECT_THROW(w.end_list(), std::logic_error);
        EXPECT_THROW(w.end_record(), std::logic_error);
        EXPECT_THROW(w.field("x"), std::logic_error);
        EXPECT_THROW(std::move(w).finish(), std::logic_error);
    }
    {
        pickle::Writer w;
        w.begin_list();
        // After the mismatched end_tuple is rejected, the writer still accepts the correct
        // end_list and finishes normally.
        EXPECT_THROW(w.end_tuple(), std::logic_error);
        w.end_list();
        EXPECT_NO_THROW(std::move(w).finish());
    }
}

TEST(PickleWriter, PlaneExample) {
    // Normal (0, 0, 1) and d = 2. The expected bytes are written out in full, so any change to the
    // layout shows up here.
    testrec::Plane p{{0, 0, 1}, 2};
    EXPECT_EQ(testrec::state(p),
              hex("80 03 7D 28 58 06 00 00 00 6E 6F 72 6D 61 6C 28"
                  " 47 00 00 00 00 00 00 00 00 47 00 00 00 00 00 00 00 00 47 3F F0 00 00 00 00 00 00 74"
                  " 58 01 00 00 00 64 47 40 00 00 00 00 00 00 00 75 2E"));
}

TEST(PickleWriter, RecordStateSizes) {
    // Writes a record of two vectors under the given field names and returns the stream's size.
    auto two_vectors = [](std::string_view a, std::string_view b) {
        pickle::Writer w;
        w.record([&] {
            w.field(a);
            testrec::write_v3(w, {1, 2, 3});
            w.field(b);
            testrec::write_v3(w, {4, 5, 6});
        });
        return std::move(w).finish().size();
    };
    EXPECT_EQ(testrec::state(testrec::Sphere{}).size(), 66u);
    EXPECT_EQ(testrec::state(testrec::Plane{}).size(), 61u);
    EXPECT_EQ(testrec::state(testrec::Capsule{}).size(), 131u);
    EXPECT_EQ(testrec::state(testrec::Cuboid{}).size(), 208u);
    // The two layouts differ only in name length, 6 + 3 = 9 characters against 5 + 3 = 8, and
    // their sizes differ by that one byte.
    EXPECT_EQ(two_vectors("origin", "dir"), 83u);
    EXPECT_EQ(two_vectors("start", "end"), 82u);
}

TEST(PickleWriter, ListsBatchByThousand) {
    // Writes a list of n true values and returns the finished stream.
    auto list_of = [](std::size_t n) {
        pickle::Writer w;
        std::vector<bool> items(n, true);
        w.list(items, [&](bool b) { w.boolean(b); });
        return std::move(w).finish();
    };
    // Builds the expected stream by hand: a MARK before each element whose index is a multiple of
    // 1000, and an APPENDS after each element whose index ends in 999. Any nonempty list then gets
    // a final APPENDS, preceded by a fresh MARK when n is an exact multiple of 1000. For n = 2500
    // that gives batches of 1000, 1000 and 500.
    auto expect = [](std::size_t n) {
        Bytes b = {0x80, 3, ']'};
        for (std::size_t i = 0; i < n; ++i) {
            if (i % 1000 == 0) b.push_back('(');
            b.push_back(0x88);
            if (i % 1000 == 999) b.push_back('e');
        }
        if (n > 0) {
            if (n % 1000 == 0) b.push_back('(');  // the last MARK closes an empty batch
            b.push_back('e');
        }
        b.push_back('.');
        return b;
    };
    // An empty list has no MARK and no APPENDS at all.
    EXPECT_EQ(list_of(0), hex("80 03 5D 2E"));
    EXPECT_EQ(list_of(1), hex("80 03 5D 28 88 65 2E"));
    // The counts cover just under, at and just over one batch, two exact batches, and a partial
    // third batch.
    for (std::size_t n : {999u, 1000u, 1001u, 2000u, 2500u}) EXPECT_EQ(list_of(n), expect(n)) << n;
    // The 1000th element closes with APPENDS and MARK, the end with APPENDS.
    Bytes thousand = list_of(1000);
    EXPECT_EQ(Bytes(thousand.end() - 4, thousand.end()), hex("65 28 65 2E"));
}

TEST(PickleWriter, Scalars) {
    // Drops the first two bytes and the last byte that each finished stream here carries, leaving
    // only the bytes of the value written.
    auto one = [](auto write) {
        pickle::Writer w;
        write(w);
        Bytes b = std::move(w).finish();
        return Bytes(b.begin() + 2, b.end() - 1);
    };
    EXPECT_EQ(one([](auto &w) { w.u32(0); }), hex("4A 00 00 00 00"));
    // u32 values up to 0x7FFFFFFF take the 5-byte form. From 0x80000000 on, the form carries a
    // byte count of 5 and a trailing zero byte, as the next two cases show.
    EXPECT_EQ(one([](auto &w) { w.u32(0x7FFFFFFF); }), hex("4A FF FF FF 7F"));
    EXPECT_EQ(one([](auto &w) { w.u32(0x80000000u); }), hex("8A 05 00 00 00 80 00"));
    EXPECT_EQ(one([](auto &w) { w.u32(0xFFFFFFFFu); }), hex("8A 05 FF FF FF FF 00"));
    EXPECT_EQ(one([](auto &w) { w.usize(5); }), hex("4A 05 00 00 00"));
    // usize uses the same short form for small values and a byte count of 9 past 0x7FFFFFFF, up to
    // the all-ones maximum.
    EXPECT_EQ(one([](auto &w) { w.usize(0x80000000u); }), hex("8A 09 00 00 00 80 00 00 00 00 00"));
    EXPECT_EQ(one([](auto &w) { w.usize(~std::uint64_t{0}); }), hex("8A 09 FF FF FF FF FF FF FF FF 00"));
    EXPECT_EQ(one([](auto &w) { w.boolean(true); }), hex("88"));
    EXPECT_EQ(one([](auto &w) { w.boolean(false); }), hex("89"));
    EXPECT_EQ(one([](auto &w) { w.none(); }), hex("4E"));
    // A 32-bit float is the 64-bit value of the nearest float: 0.10000000149011612.
    EXPECT_EQ(one([](auto &w) { w.f32(0.1f); }), hex("47 3F B9 99 99 A0 00 00 00"));
    // Negative zero keeps its sign bit.
    EXPECT_EQ(one([](auto &w) { w.f64(-0.0); }), hex("47 80 00 00 00 00 00 00 00"));
    // An empty record and an empty tuple still write their opening and closing bytes.
    EXPECT_EQ(one([](auto &w) { w.record([] {}); }), hex("7D 28 75"));
    EXPECT_EQ(one([](auto &w) { w.tuple([] {}); }), hex("28 74"));
}

TEST(PickleWriter, PythonReadsItBitForBit) {
    std::vector<Bytes> streams;
    std::vector<std::string> expected;
    // Adds a double-tuple stream and its expected canonical text: the values joined by commas
    // inside parentheses.
    auto math = [&](std::vector<double> v) {
        streams.push_back(pickle::write_f64_tuple(v));
        std::string c = "(";
        for (std::size_t i = 0; i < v.size(); ++i) c += (i ? "," : "") + f(v[i]);
        expected.push_back(c + ")");
    };
    math({1, 2, 3});
    // Negative zero and three NaN bit patterns with different payloads must come back with
    // identical bits.
    math({-0.0, bits(0x7FF8000000000001), bits(0xFFF8000000000123), bits(0x7FF0000000000001)});
    // Covers both infinities, the smallest subnormal, and a value near the top of the range.
    math({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 5e-324, 1e308});
    // Sixteen values and an empty tuple cover the longest and shortest tuples here.
    math(std::vector<double>(16, 0.1));
    math({});

    // NaN and -0 in float fields check that widening keeps them intact through the round trip.
    testrec::Sphere sphere{{1, -0.0f, std::numeric_limits<float>::quiet_NaN()}, 0.1f};
    streams.push_back(testrec::state(sphere));
    expected.push_back("{" + u("center") + ":" + v3(sphere.center) + "," + u("radius") + ":" + f(sphere.radius) + "}");

    testrec::Capsule cap{{0, 0, 0}, {0, 0, 2}, 1.5f, 0.25f, true};
    streams.push_back(testrec::state(cap));
    expected.push_back("{" + u("p1") + ":" + v3(cap.p1) + "," + u("dir") + ":" + v3(cap.dir) + "," + u("radius") + ":" +
                       f(cap.radius) + "," + u("rdv") + ":" + f(cap.rdv) + "," + u("z_aligned") + ":T}");

    testrec::Polytope poly;
    // 1001 planes force one full batch of 1000 appends, plus a second batch holding one.
    for (int i = 0; i < 1001; ++i) poly.planes.push_back({{float(i), 0, 1}, float(-i)});
    poly.obb.axes = {testrec::V3{1, 0, 0}, testrec::V3{0, 1, 0}, testrec::V3{0, 0, 1}};
    poly.obb.axis_aligned = true;
    streams.push_back(testrec::state(poly));
    std::string planes = "[";
    for (std::size_t i = 0; i < poly.planes.size(); ++i)
        planes += (i ? "," : "") + std::string("(") + v3(poly.planes[i].first) + "," + f(poly.planes[i].second) + ")";
    planes += "]";
    const auto &o = poly.obb;
    std::string obb = "{" + u("center") + ":" + v3(o.center) + "," + u("axes") + ":(" + v3(o.axes[0]) + "," +
                      v3(o.axes[1]) + "," + v3(o.axes[2]) + ")," + u("half_extents") + ":(" + f(o.half_extents[0]) +
                      "," + f(o.half_extents[1]) + "," + f(o.half_extents[2]) + ")," + u("axis_aligned") + ":T}";
    expected.push_back("{" + u("planes") + ":" + planes + "," + u("vertices") + ":[]," + u("obb") + ":" + obb + "}");

    // Each pair sits at a boundary of the integer forms: 2^31 - 1, 2^31, 2^32 - 1, 2^63 and 2^64 -
    // 1.
    for (auto [n, size] : {std::pair<std::uint32_t, std::uint64_t>{0x7FFFFFFF, 0x80000000u},
                           {0x80000000u, ~std::uint64_t{0}},
                           {0xFFFFFFFFu, std::uint64_t{1} << 63}}) {
        streams.push_back(testrec::state(testrec::Counts{n, size}));
        expected.push_back("{" + u("n") + ":i" + std::to_string(n) + "," + u("size") + ":i" + std::to_string(size) +
                           "}");
    }

    pickle::Writer w;
    // A tuple mixing None, a 3000-element list that fills three batches, and an empty list.
    w.tuple([&] {
        w.none();
        w.list(std::vector<int>(3000, 7), [&](int x) { w.u32(static_cast<std::uint32_t>(x)); });
        w.list(std::vector<int>{}, [&](int) {});
    });
    streams.push_back(std::move(w).finish());
    std::string sevens = "[";
    for (int i = 0; i < 3000; ++i) sevens += i ? ",i7" : "i7";
    expected.push_back("(N," + sevens + "],[])");

    std::vector<std::string> hexes;
    for (const auto &s : streams) hexes.push_back(oracle::to_hex(s));
    // All streams go to the Python oracle in one run, and each answer is compared in order with
    // its expected text. The size check comes first so the loop cannot index past either vector.
    auto got = oracle::run("load", hexes);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
}

}  // namespace

// Record states against Python's own pickle: Python reads every state as the tree our reader
// sees, and whatever Python writes back from it at protocols 0 to 5 reads as the same record.
#include <brisel/serde.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <expected>
#include <format>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "brisel_collide_gen.hpp"
#include "pickle_oracle.hpp"

namespace {

using brisel::Point2;
using brisel::Vec3;
using gen::ring;
using Bytes = pickle::Bytes;

// One record to check against Python: a name for trace messages, the bytes our writer produced for
// it, and a reader bound to its type.
struct Sample {
    std::string name;
    Bytes state;
    // Reads a state as the sample's kind and writes the value again.
    std::function<std::expected<Bytes, std::string>(const Bytes &)> reread;
};

// Captures T inside the lambda so that samples of different record types can share one vector.
// reread turns a read failure into the reader's message text instead of a value.
template <class T>
Sample sample(std::string name, const T &value) {
    return {std::move(name), brisel::to_state(value), [](const Bytes &b) -> std::expected<Bytes, std::string> {
                const auto r = brisel::from_state<T>(b);
                if (!r) return std::unexpected(r.error().message());
                return brisel::to_state(*r);
            }};
}

// Covers every record type with signed zero, infinities, subnormals such as 1e-45f and 5e-40f, the
// largest float, and quiet and `payload` NaNs. capsule_stale carries derived fields that do not
// match its points.
std::vector<Sample> samples() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float payload = std::bit_cast<float>(0xFFC12345u);
    std::vector<Sample> s;
    s.push_back(sample("sphere", brisel::Sphere{{1, -0.0f, 0.1f}, 2.5f}));
    s.push_back(sample("sphere_odd", brisel::Sphere{{inf, -inf, 1e-45f}, payload}));
    s.push_back(sample("capsule", brisel::Capsule::from_points({1, 2, 3}, {1, 2, -4}, 0.5f)));
    s.push_back(sample("capsule_stale", brisel::Capsule{{0, 0, 0}, {1, 1, 1}, nan, 7.0f, true}));
    s.push_back(sample("cylinder", brisel::Cylinder::from_points({1, 2, 3}, {4, 5, 6}, 3.4028235e38f)));
    s.push_back(sample("cuboid", brisel::Cuboid::from_axes(
                                     {0.3f, 0, -1}, {{{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}}}, {1, 2, 3})));
    s.push_back(sample("plane", brisel::Plane{{0, 0, 1}, 2}));
    s.push_back(sample("plane_nan", brisel::Plane{{nan, -0.0f, 1}, -inf}));
    // Counts 0 and 1 give empty and one-element lists. 1000 and 1001 land at, and just past, the
    // 1000-element batch after which the writer emits APPENDS.
    for (std::size_t n : {0u, 1u, 5u, 1000u, 1001u}) {
        auto p = brisel::ConvexPolygon::make({1, 2, 3}, {0.6f, 0, 0.8f}, ring(n));
        s.push_back(sample(std::format("polygon_{}", n), p));
        std::vector<Vec3> vs;
        std::vector<brisel::HalfSpace> planes;
        // Polytope vertices and planes come from the same ring, so both lists have n entries.
        for (const Point2 &q : ring(n)) {
            vs.push_back({q[0], q[1], q[0] * q[1]});
            planes.push_back({{q[0], q[1], 0}, 1});
        }
        s.push_back(sample(std::format("polytope_{}", n), brisel::ConvexPolytope::make(planes, vs)));
    }
    s.push_back(sample("line", wendle::Line{{1, 2, 3}, {0, 0, -1}}));
    s.push_back(sample("ray", wendle::Ray{{1, 2, 3}, {nan, 0.1f, -1}}));
    s.push_back(sample("segment", wendle::LineSegment{{1, 2, 3}, {-4, 5e-40f, 6}}));
    return s;
}

// The tree of a state with every NaN written alike: Python's protocol-0 text form of a float has
// a single NaN, so payload and sign cannot survive it.
std::string without_nan_bits(pickle::Node n) {
    using pickle::Kind;
    // Each child's tree is followed by a comma, so empty tuples, lists and dicts still print as
    // their brackets and nesting stays visible.
    auto seq = [&](char open, char close) {
        std::string out(1, open);
        for (std::size_t i = 0; i < n.size(); ++i) out += without_nan_bits(n[i]) + ",";
        return out + close;
    };
    switch (n.kind()) {
    case Kind::real: {
        // A float prints as the hex of its double bits, so -0.0, infinities and subnormals stay
        // exact. Every NaN collapses to the same text.
        const double v = n.real();
        return std::isnan(v) ? std::string("nan") : std::format("{:016x}", std::bit_cast<std::uint64_t>(v));
    }
    case Kind::tuple: return seq('(', ')');
    case Kind::list: return seq('[', ']');
    case Kind::dict: {
        std::string out = "{";
        for (std::size_t i = 0; i < n.size(); ++i)
            out += without_nan_bits(n.key(i)) + ":" + without_nan_bits(n.value(i)) + ",";
        return out + "}";
    }
    // Other kinds, such as text, integers and booleans, fall back to the oracle's canonical form.
    default: return oracle::canon(n);
    }
}

// A state the parser rejects becomes a text holding its error, so the test shows a mismatch
// instead of failing inside this helper.
std::string without_nan_bits(const Bytes &state) {
    const auto doc = pickle::parse(state);
    return doc ? without_nan_bits(doc->root()) : "unreadable: " + doc.error().message();
}

TEST(RecordStatePython, PythonReadsTheTreeWeRead) {
    const auto all = samples();
    std::vector<std::string> hex;
    for (const Sample &s : all) hex.push_back(oracle::to_hex(s.state));
    // All samples go to one Python run as hex strings. The size check confirms one result per
    // state before indexing by sample position.
    const auto python = oracle::run("load", hex);
    ASSERT_EQ(python.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto doc = pickle::parse(all[i].state);
        ASSERT_TRUE(doc) << all[i].name;
        // Our own parse of the same bytes must produce the very text Python produced, so the two
        // readers agree on every node.
        EXPECT_EQ(python[i], oracle::canon(doc->root())) << all[i].name;
        // Records are dicts keyed by text: the first key Python sees is the first field.
        EXPECT_EQ(python[i].substr(0, 2), "{u") << all[i].name;
    }
}

TEST(RecordStatePython, WhatPythonWritesBackReadsAsTheSameRecord) {
    const auto all = samples();
    // Each sample adds six expressions for protocols 0 through 5 in order, so the stream for
    // sample i at protocol p sits at index i * 6 + p.
    std::vector<std::pair<int, std::string>> exprs;
    for (const Sample &s : all)
        for (int proto = 0; proto <= 5; ++proto)
            exprs.emplace_back(proto,
                               std::format("__import__('pickle').loads(bytes.fromhex('{}'))", oracle::to_hex(s.state)));
    const auto repickled = oracle::dumps(exprs);
    ASSERT_EQ(repickled.size(), exprs.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (int proto = 0; proto <= 5; ++proto) {
            SCOPED_TRACE(std::format("{} at protocol {}", all[i].name, proto));
            const Bytes &stream = repickled[i * 6 + proto];
            // The stream Python wrote is read back as the sample's type and written again by our
            // writer. The comparison is therefore between our own bytes, not Python's.
            const auto again = all[i].reread(stream);
            ASSERT_TRUE(again) << again.error();
            // At protocol 0 only the NaN-erased trees must match. The binary protocols keep float
            // bits and must reproduce the state exactly.
            if (proto == 0) EXPECT_EQ(without_nan_bits(*again), without_nan_bits(all[i].state));
            else EXPECT_EQ(*again, all[i].state);  // every bit, NaN payloads included
        }
    }
}

}  // namespace

// The conversion framework: reads a parsed value tree into C++ values with the system's error
// texts. Every error is a decoding-stage error ("decoding error: {}").
//
// A `Decoder` keeps the first failure and stops there: after it, every reading function returns at
// once (zero, false, nothing) and calls no callback, so reader code can be written straight
// through and checked once at the end. `decode` does that check:
//
//     inline constexpr std::string_view kSphereFields[] = {"center", "radius"};
//     inline constexpr pickle::Record kSphere{"Sphere", kSphereFields};
//
//     Sphere read_sphere(pickle::Decoder &d, pickle::Node n) {
//         Sphere s{};
//         d.record(n, kSphere, [&](std::size_t field, pickle::Node v) {
//             if (field == 0) {
//                 float c[3] = {};
//                 d.f32s(v, c, "a sequence of 3 f32 values");
//                 s.center = {c[0], c[1], c[2]};
//             } else {
//                 s.radius = d.f32(v);
//             }
//         });
//         return s;
//     }
//     std::expected<Sphere, pickle::Error> r = pickle::decode(state, read_sphere);
//
// Names in errors ("expected {}") are given by the caller for sequences and fixed by the scalar
// readers: "f32", "f64", "a boolean", "u32", "usize"; records add "struct " before their name.
//
// Shared subtrees: the tree may reference one container many times (memo, DUP) and even contain
// itself. Converting a container that is already being converted further up fails with "recursive
// structure found"; and the elements, pairs and fields visited by one decoder are counted against a
// budget proportional to the stream's length, so that a short stream cannot make a reader allocate
// or loop without bound. Exceeding it fails with "memo references expand beyond {} values".
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <linal/narrow.hpp>

#include "pickle/error.hpp"
#include "pickle/reader.hpp"
#include "pickle/value.hpp"

namespace pickle {

using linal::narrow_f32;  // the project's one narrowing of a 64-bit float to 32 bits

// A record's shape: its name for error texts and its field names in declared order.
struct Record {
    std::string_view name;                     // "Sphere": errors say "struct Sphere"
    std::span<const std::string_view> fields;  // at most 64
    std::uint64_t optional = 0;                // bit i: a map may leave field i out
};

class Decoder {
public:
    explicit Decoder(const Document &doc);

    bool ok() const noexcept { return !error_.has_value(); }
    // The first failure. Only when !ok().
    const Error &error() const noexcept { return *error_; }
    Error take_error() && { return std::move(*error_); }

    // Failing (the first failure wins). `fail` takes the whole text, for messages of a record's
    // own ("expected array of correct length"); the others build the standard texts.
    void fail(std::string text);
    // "invalid type: {description of found}, expected {expected}" (a too large integer gives
    // "invalid value: integer too large", a global "unresolved global reference" instead).
    void invalid_type(Node found, std::string_view expected);
    void invalid_length(std::size_t length, std::string_view expected);     // "invalid length {}, expected {}"
    void invalid_value(std::string_view found, std::string_view expected);  // "invalid value: {}, expected {}"

    // Scalars. Each returns 0 / false after a failure.
    float f32(Node n);            // float, or integer (i64), rounded to nearest; "f32"
    double f64(Node n);           // float, or integer (i64) to nearest; "f64"
    bool boolean(Node n);         // True / False only; "a boolean"
    std::uint32_t u32(Node n);    // integer 0..4294967295; "u32"
    std::uint64_t usize(Node n);  // integer 0..2^63-1; "usize"
    static bool is_none(Node n) noexcept { return n.kind() == Kind::none; }

    // A fixed-size value held as a sequence (list, tuple, set or frozenset) of at least n
    // elements: calls element(i, Node) for i = 0 .. n-1 in order; further elements are ignored.
    // Fewer elements fail with "invalid length {k}, expected {expected}". Returns ok().
    template <class F>
    bool sequence(Node n, std::size_t count, std::string_view expected, F &&element) {
        View v;
        if (!enter_sequence(n, count, expected, v)) return false;
        for (std::size_t i = 0; i < count && ok(); ++i) {
            if (i == v.size) {  // found short only when the missing element is wanted
                invalid_length(v.size, expected);
                break;
            }
            std::invoke(element, i, v[i]);
        }
        leave();
        return ok();
    }
    // The same for numbers: out.size() of them by the f32 / f64 rule.
    bool f32s(Node n, std::span<float> out, std::string_view expected);
    bool f64s(Node n, std::span<double> out, std::string_view expected);

    // A growable array: a sequence of any length, element(Node) called for each in order.
    // Anything else fails with the expected name "a sequence". Returns ok().
    template <class F>
    bool list(Node n, F &&element) {
        View v;
        if (!enter_sequence(n, all, "a sequence", v)) return false;
        for (std::size_t i = 0; i < v.size && ok(); ++i) std::invoke(element, v[i]);
        leave();
        return ok();
    }
    // The same, collecting read(Node) -> T into a vector sized once (within the budget).
    template <class T, class F>
    std::vector<T> vector(Node n, F &&read) {
        std::vector<T> out;
        View v;
        if (!enter_sequence(n, all, "a sequence", v)) return out;
        out.reserve(v.size);
        for (std::size_t i = 0; i < v.size && ok(); ++i) out.push_back(std::invoke(read, v[i]));
        leave();
        if (!ok()) out.clear();
        return out;
    }

    // A growable array of floats by the f32 rule, written straight where the caller keeps them:
    // room(count), called once with the sequence's length, returns where to write that many.
    // Anything else fails as `list` does. Returns ok(), all of them written then. A list that the
    // reader packed as floats is copied as one block.
    template <class Room>
    bool f32_list(Node n, Room &&room) {
        View v;
        if (!enter_sequence(n, all, "a sequence", v)) return false;
        read_f32s(v, std::invoke(room, v.size));
        leave();
        return ok();
    }

    // A record: a dict keyed by field name (text or bytes, exact match), or a sequence holding the
    // fields in declared order. field(index, value) is called for each field found, in stream
    // order; unknown keys are skipped with their values; a key seen twice fails with "duplicate
    // field `{}`" before its value is looked at; after the pairs, the first field never seen that
    // is not optional fails with "missing field `{}`". A sequence shorter than the record fails with "invalid length
    // {}, expected struct {name} with {n} elements". Returns ok().
    template <class F>
    bool record(Node n, const Record &shape, F &&field) {
        RecordWalk w;
        if (!enter_record(n, shape, w)) return false;
        while (ok()) {
            std::size_t index;
            Node value;
            if (!next_field(shape, w, index, value)) break;
            std::invoke(field, index, value);
        }
        if (ok()) finish_record(shape, w);
        leave();
        return ok();
    }

private:
    static constexpr std::size_t all = ~std::size_t{0};
    struct View {
        Node node;
        std::size_t size = 0;
        Node operator[](std::size_t i) const noexcept { return node[i]; }
    };
    struct RecordWalk {
        Node node;
        bool map = false;
        std::size_t size = 0;  // pairs of a dict, elements of a sequence
        std::size_t next = 0;
        std::uint64_t seen = 0;
    };

    bool check_container(Node n);  // cycle test, before the kind is looked at
    void read_f32s(const View &v, float *out);
    bool charge(std::size_t count);
    bool enter_sequence(Node n, std::size_t want, std::string_view expected, View &v);
    bool enter_record(Node n, const Record &shape, RecordWalk &w);
    bool next_field(const Record &shape, RecordWalk &w, std::size_t &index, Node &value);
    void finish_record(const Record &shape, const RecordWalk &w);
    void leave() noexcept { path_.pop_back(); }

    const Document *doc_;
    std::optional<Error> error_;
    std::size_t budget_;
    std::vector<std::size_t> path_;  // containers being converted, outermost first
};

// Parses `stream` (reader.hpp), runs convert(Decoder &, Node root), then checks that nothing
// follows the STOP; returns the converted value, or the first error of the three steps.
template <class F>
auto decode(ByteView stream, F &&convert)
    -> std::expected<std::remove_cvref_t<std::invoke_result_t<F, Decoder &, Node>>, Error> {
    auto doc = parse_prefix(stream);
    if (!doc) return std::unexpected(std::move(doc.error()));
    Decoder d(*doc);
    auto value = std::invoke(convert, d, doc->root());
    if (!d.ok()) return std::unexpected(std::move(d).take_error());
    if (auto done = check_consumed(*doc); !done) return std::unexpected(std::move(done.error()));
    return value;
}

}  // namespace pickle

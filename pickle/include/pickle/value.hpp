// The value tree that the reader builds from a pickle stream.
//
// A `Document` owns every value of one parsed stream in flat arrays (no per-value ownership, no
// recursive destruction, so any nesting depth is safe); a `Node` is a cheap handle into it.
// Containers are shared exactly as the stream shares them: a memo reference (or DUP) yields the
// same node again, so the tree is really a graph and can contain cycles. Code that walks it should
// go through `Decoder` (decoder.hpp), which detects cycles and bounds the work a shared subtree can
// cause.
//
// A list of plain numbers is held packed: the reader moves the numbers of each batch it appends
// into one block per list (single-precision values when every one widens back to itself exactly,
// as the library's own states write them; else doubles; integers apart), so that a long lane of
// numbers costs its values alone and no node per number. Its elements are still nodes to every
// reader: `operator[]` hands out a handle whose id names the packed value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pickle {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class Kind : std::uint8_t {
    none,
    boolean,
    integer,      // fits a signed 64-bit integer
    big_integer,  // any larger magnitude (held as little-endian two's complement bytes)
    real,         // 64-bit float
    bytes,
    text,  // valid UTF-8
    list,
    tuple,
    set,
    frozenset,
    dict,    // key/value pairs in stream order, duplicates kept
    global,  // a class or callable the reader knows but does not turn into data, or an
             // object made from one; converting it fails with "unresolved global reference"
};

class Document;

namespace detail {
// How a list holds its elements: as node ids in a container slot (none), or as one run of packed
// numbers in the block of their kind. A node id whose top two bits are a run kind names the packed
// value at the rest of the id in that kind's block.
enum class Run : std::uint8_t { none, f32, f64, i64 };
inline constexpr unsigned run_shift = 62;
}  // namespace detail

class Node {
public:
    Node() = default;

    Kind kind() const noexcept;
    // List, tuple, set or frozenset: the kinds every sequence conversion accepts.
    bool is_sequence() const noexcept;
    bool is_container() const noexcept;

    bool boolean() const noexcept;          // Kind::boolean
    std::int64_t integer() const noexcept;  // Kind::integer
    double real() const noexcept;           // Kind::real
    // Kind::text (UTF-8), Kind::bytes, or the two's complement bytes of Kind::big_integer.
    std::string_view data() const noexcept;

    // Sequences: the number of elements; dicts: the number of pairs; 0 otherwise.
    std::size_t size() const noexcept;
    Node operator[](std::size_t i) const noexcept;  // sequence element i < size()
    Node key(std::size_t i) const noexcept;         // dict pair i < size()
    Node value(std::size_t i) const noexcept;
    // A list packed as single-precision values: all of them, in order. Empty for anything else
    // (compare with size() to tell an empty list).
    std::span<const float> f32_block() const noexcept;

    // Distinct values have distinct ids; a container keeps its id wherever it is named again.
    std::size_t id() const noexcept { return id_; }
    friend bool operator==(Node a, Node b) noexcept { return a.doc_ == b.doc_ && a.id_ == b.id_; }

private:
    friend class Document;
    friend class Parser;
    Node(const Document *doc, std::size_t id) : doc_(doc), id_(id) {}
    // A packed value's run kind (none for a node of its own) and its place in that kind's block.
    detail::Run run() const noexcept { return static_cast<detail::Run>(id_ >> detail::run_shift); }
    std::size_t index() const noexcept { return id_ & ((std::size_t{1} << detail::run_shift) - 1); }
    const Document *doc_ = nullptr;
    std::size_t id_ = 0;
};

class Document {
public:
    Document() = default;
    Document(Document &&) noexcept = default;
    Document &operator=(Document &&) noexcept = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    Node root() const noexcept { return Node(this, root_); }
    // Length of the stream it was parsed from; bounds the conversion work (decoder.hpp).
    std::size_t source_size() const noexcept { return source_size_; }
    // Offset just past the STOP that ended the pickle: below source_size() when bytes follow it.
    std::size_t end() const noexcept { return end_; }

private:
    friend class Node;
    friend class Parser;

    using Run = detail::Run;

    struct Entry {
        Kind kind;
        bool hashable;        // what Python would accept as a dict key or set item
        Run run = Run::none;  // a list's packed run (a new list is an empty run)
        std::uint64_t a = 0;  // data offset / container slot / tuple item offset / first of a run
        std::uint64_t b = 0;  // data length / tuple item count / length of a run
        union {
            std::int64_t i;
            double f;
        } v{};
    };

    std::vector<Entry> nodes_;
    std::vector<std::size_t> tuple_items_;              // elements of tuples and frozensets
    std::vector<std::vector<std::size_t>> containers_;  // lists, sets, dicts (dicts flat k, v, k, v)
    std::vector<float> f32s_;                           // the blocks of packed lists, by run kind
    std::vector<double> f64s_;
    std::vector<std::int64_t> i64s_;
    std::string data_;
    std::size_t root_ = 0;
    std::size_t source_size_ = 0;
    std::size_t end_ = 0;
};

}  // namespace pickle

// The pickle reader: runs a stream of Python's pickle protocols 0 to 5 and builds one value tree.
//
// Any byte string is acceptable input. The reader never reads outside it, never recurses, sizes
// every allocation by bytes actually present (a length prefix larger than what remains is "EOF
// while parsing", before anything is allocated; the copies that REDUCE makes of an argument named
// again through the memo are bounded by a budget of the stream's length), and leaves nothing
// behind on failure.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "pickle/error.hpp"
#include "pickle/value.hpp"

namespace pickle {

// Parses exactly one pickle: bytes after its STOP fail with "trailing bytes found". Failures are
// eval-stage errors (error.hpp). Nodes of the result refer to the Document object itself: keep it
// in place (do not move it) while they are in use.
std::expected<Document, Error> parse(ByteView stream);

// A reader that converts the value does it in this order: parse up to the STOP, convert, and only
// then fail on bytes after the STOP, so that a value that does not fit is reported before trailing
// bytes. parse_prefix stops at the STOP without looking further; check_consumed then gives the
// "trailing bytes found" error (at the offset just past STOP) when bytes follow it.
std::expected<Document, Error> parse_prefix(ByteView stream);
std::expected<void, Error> check_consumed(const Document &doc);

// The state of a double-precision math class: a sequence (tuple, list, set or frozenset) of at
// least `out.size()` numbers, ints accepted as floats; the first out.size() are stored in `out`,
// further items ignored. A shorter sequence fails with "decoding error: invalid length {k},
// expected a sequence of {n} f64 values"; a class whose messages name the value otherwise passes
// its own `expecting` ("a sequence of 9 f64values"). The 5 + 9n-byte layout the math writer
// produces is read without building a tree; every other stream goes through the machine like `decode` does, with
// identical results and messages. `out` is unspecified after a failure.
std::expected<void, Error> read_f64_tuple(ByteView state, std::span<double> out, std::string_view expecting = {});

}  // namespace pickle

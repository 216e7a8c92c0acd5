#include "pickle/decoder.hpp"

#include <algorithm>
#include <format>
#include <limits>

#include "budget.hpp"
#include "text.hpp"

namespace pickle {

Decoder::Decoder(const Document &doc) : doc_(&doc), budget_(budget::of(doc.source_size())) {}

void Decoder::fail(std::string text) {
    if (!error_) error_ = Error::decoding(std::move(text));
}

void Decoder::invalid_type(Node found, std::string_view expected) {
    if (found.kind() == Kind::big_integer) return fail("invalid value: integer too large");
    if (found.kind() == Kind::global) return fail("unresolved global reference");
    fail(std::format("invalid type: {}, expected {}", text::describe(found), expected));
}

void Decoder::invalid_length(std::size_t length, std::string_view expected) {
    fail(std::format("invalid length {}, expected {}", length, expected));
}

void Decoder::invalid_value(std::string_view found, std::string_view expected) {
    fail(std::format("invalid value: {}, expected {}", found, expected));
}

bool Decoder::check_container(Node n) {
    if (!n.is_container()) return true;
    for (std::size_t id : path_)
        if (id == n.id()) {
            fail("recursive structure found");
            return false;
        }
    return true;
}

bool Decoder::charge(std::size_t count) {
    if (count <= budget_) {
        budget_ -= count;
        return true;
    }
    fail(budget::exceeded(doc_->source_size()));
    return false;
}

float Decoder::f32(Node n) {
    if (!ok()) return 0;
    if (n.kind() == Kind::real) return narrow_f32(n.real());
    // Straight from the 64-bit integer: one rounding, never through double.
    if (n.kind() == Kind::integer) return static_cast<float>(n.integer());
    if (check_container(n)) invalid_type(n, "f32");
    return 0;
}

double Decoder::f64(Node n) {
    if (!ok()) return 0;
    if (n.kind() == Kind::real) return n.real();
    if (n.kind() == Kind::integer) return static_cast<double>(n.integer());
    if (check_container(n)) invalid_type(n, "f64");
    return 0;
}

bool Decoder::boolean(Node n) {
    if (!ok()) return false;
    if (n.kind() == Kind::boolean) return n.boolean();
    if (check_container(n)) invalid_type(n, "a boolean");
    return false;
}

std::uint32_t Decoder::u32(Node n) {
    if (!ok()) return 0;
    if (n.kind() == Kind::integer) {
        std::int64_t v = n.integer();
        if (v >= 0 && v <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(v);
        invalid_value(std::format("integer `{}`", v), "u32");
        return 0;
    }
    if (check_container(n)) invalid_type(n, "u32");
    return 0;
}

std::uint64_t Decoder::usize(Node n) {
    if (!ok()) return 0;
    if (n.kind() == Kind::integer) {
        std::int64_t v = n.integer();
        if (v >= 0) return static_cast<std::uint64_t>(v);
        invalid_value(std::format("integer `{}`", v), "usize");
        return 0;
    }
    if (check_container(n)) invalid_type(n, "usize");
    return 0;
}

bool Decoder::f32s(Node n, std::span<float> out, std::string_view expected) {
    return sequence(n, out.size(), expected, [&](std::size_t i, Node v) { out[i] = f32(v); });
}

bool Decoder::f64s(Node n, std::span<double> out, std::string_view expected) {
    return sequence(n, out.size(), expected, [&](std::size_t i, Node v) { out[i] = f64(v); });
}

void Decoder::read_f32s(const View &v, float *out) {
    if (const std::span<const float> block = v.node.f32_block(); block.size() == v.size) {
        std::copy(block.begin(), block.end(), out);  // each one widens back exactly: no rounding
        return;
    }
    for (std::size_t i = 0; i < v.size && ok(); ++i) out[i] = f32(v[i]);
}

bool Decoder::enter_sequence(Node n, std::size_t want, std::string_view expected, View &v) {
    if (!ok() || !check_container(n)) return false;
    if (!n.is_sequence()) {
        invalid_type(n, expected);
        return false;
    }
    v.node = n;
    v.size = n.size();
    if (!charge(std::min(v.size, want))) return false;
    path_.push_back(n.id());
    return true;
}

bool Decoder::enter_record(Node n, const Record &shape, RecordWalk &w) {
    if (!ok() || !check_container(n)) return false;
    if (shape.fields.size() > 64) {
        fail(std::format("struct {} has more than 64 fields", shape.name));
        return false;
    }
    w.map = n.kind() == Kind::dict;
    if (!w.map && !n.is_sequence()) {
        invalid_type(n, std::format("struct {}", shape.name));
        return false;
    }
    w.node = n;
    w.size = n.size();
    if (!charge(w.map ? n.size() : std::min(n.size(), shape.fields.size()))) return false;
    path_.push_back(n.id());
    return true;
}

bool Decoder::next_field(const Record &shape, RecordWalk &w, std::size_t &index, Node &value) {
    if (!w.map) {
        if (w.next >= shape.fields.size()) return false;
        if (w.next >= w.size) {
            std::size_t count = shape.fields.size();
            invalid_length(w.size,
                           std::format("struct {} with {} element{}", shape.name, count, count == 1 ? "" : "s"));
            return false;
        }
        index = w.next;
        value = w.node[w.next++];
        return true;
    }
    while (w.next < w.size) {
        Node key = w.node.key(w.next);
        Node val = w.node.value(w.next);
        ++w.next;
        if (!check_container(key)) return false;
        if (key.kind() != Kind::text && key.kind() != Kind::bytes) {
            invalid_type(key, "field identifier");
            return false;
        }
        std::string_view name = key.data();
        std::size_t i = 0;
        while (i < shape.fields.size() && shape.fields[i] != name) ++i;
        if (i == shape.fields.size()) continue;  // not a field: skipped with its value
        if (w.seen & (std::uint64_t{1} << i)) {
            fail(std::format("duplicate field `{}`", shape.fields[i]));
            return false;
        }
        w.seen |= std::uint64_t{1} << i;
        index = i;
        value = val;
        return true;
    }
    return false;
}

void Decoder::finish_record(const Record &shape, const RecordWalk &w) {
    if (!w.map) return;
    for (std::size_t i = 0; i < shape.fields.size(); ++i)
        if (!((w.seen | shape.optional) & (std::uint64_t{1} << i)))
            return fail(std::format("missing field `{}`", shape.fields[i]));
}

}  // namespace pickle

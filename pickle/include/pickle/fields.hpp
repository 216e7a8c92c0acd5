// A record's field list: the record's name (for error texts) and, in declared order, each field's
// key and the member that holds it. One list drives both directions, so a record's writer and
// reader cannot drift apart:
//
//     struct Span { float lo; float hi; };
//     inline constexpr auto kSpanFields =
//         pickle::Fields{"Span", pickle::field("lo", &Span::lo), pickle::field("hi", &Span::hi)};
//
//     void write(pickle::Writer &w, const Span &s) {
//         pickle::write_fields(w, kSpanFields, s, [&](float v) { w.f32(v); });
//     }
//     void read(pickle::Decoder &d, pickle::Node n, Span &s) {
//         pickle::read_fields(d, n, kSpanFields, s, [&](pickle::Node v, float &out) { out = d.f32(v); });
//     }
//
// The callbacks convert one field value; a library passes a generic lambda that calls its own
// overload set (`write(w, value)`, `read(d, node, value)`) for every member type it uses.
//
// A field made by `optional_field` (a member of std::optional type) may be left out of a map: it
// then reads as absent. It is written like any other field, and the sequence form still holds it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "pickle/decoder.hpp"
#include "pickle/value.hpp"
#include "pickle/writer.hpp"

namespace pickle {

// One field: its key in the serialized map and the member of T that holds it.
template <class T, class M>
struct Field {
    std::string_view name;
    M T::*member;
    bool optional = false;  // a map may leave it out
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
    return {name, member};
}

template <class T, class M>
constexpr Field<T, std::optional<M>> optional_field(std::string_view name, std::optional<M> T::*member) {
    return {name, member, true};
}

// The fields of a record T in declared order.
template <class T, class... M>
struct Fields {
    std::string_view record;  // "Capsule": errors say "struct Capsule"
    std::tuple<Field<T, M>...> fields;
    std::array<std::string_view, sizeof...(M)> names;  // the keys, for the decoder
    std::uint64_t optional;                            // bit i: field i is optional

    constexpr Fields(std::string_view record_, Field<T, M>... f)
        : record(record_), fields(f...), names{f.name...}, optional(optional_mask(f...)) {}

    // The shape the decoder checks a map or sequence against.
    constexpr Record shape() const { return {record, names, optional}; }

private:
    static constexpr std::uint64_t optional_mask(const Field<T, M> &...f) {
        std::uint64_t mask = 0, bit = 1;
        ((mask |= f.optional ? bit : 0, bit <<= 1), ...);
        return mask;
    }
};

template <class T, class... M>
Fields(std::string_view, Field<T, M>...) -> Fields<T, M...>;

// Writes `value` as a record: for each field in declared order its key, then put(member value).
template <class T, class... M, class Put>
void write_fields(Writer &w, const Fields<T, M...> &f, const T &value, Put &&put) {
    w.record([&] {
        std::apply([&](const auto &...each) { ((w.field(each.name), put(value.*each.member)), ...); }, f.fields);
    });
}

// Reads a record (a map keyed by field name or a sequence in declared order, with the decoder's
// rules and errors) into `out`: get(value node, member of out) for each field found, and an
// optional field left out made absent. Fields not found keep their value only when the read
// fails. Returns d.ok().
template <class T, class... M, class Get>
bool read_fields(Decoder &d, Node n, const Fields<T, M...> &f, T &out, Get &&get) {
    std::uint64_t seen = 0;
    d.record(n, f.shape(), [&](std::size_t index, Node v) {
        seen |= std::uint64_t{1} << index;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((index == I ? (get(v, out.*std::get<I>(f.fields).member), true) : false) || ...);
        }(std::index_sequence_for<M...>{});
    });
    if (!d.ok()) return false;
    const std::uint64_t left_out = f.optional & ~seen;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((left_out >> I & 1 ? void(out.*std::get<I>(f.fields).member = {}) : void()), ...);
    }(std::index_sequence_for<M...>{});
    return true;
}

}  // namespace pickle

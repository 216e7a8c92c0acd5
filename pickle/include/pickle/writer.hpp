// The pickle writers: protocol 3 streams that Python's own `pickle.loads` reads.
//
// `Writer` is the generic one for library records: a record is a dict of its fields in declared
// order, fixed-size vectors and pairs are tuples, growable arrays are lists (batched by 1000),
// floats are widened exactly to 64 bits. It never emits memo opcodes, FRAME or short forms, so the
// same value always gives the same bytes. `write_f64_tuple` is the math classes' direct form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pickle/value.hpp"

namespace pickle {

// Size of the math classes' state holding n doubles: PROTO 3, MARK, n BINFLOATs, TUPLE, STOP.
constexpr std::size_t f64_tuple_size(std::size_t n) noexcept { return 5 + 9 * n; }

// Writes that state into `out`, which must be exactly f64_tuple_size(values.size()) bytes (for
// example the buffer of a freshly made Python bytes object). The bits of each double are copied
// unchanged: NaN payloads and the sign of zero survive. A buffer of another size throws
// std::logic_error.
void write_f64_tuple(std::span<const double> values, std::span<std::uint8_t> out);
// The same state in one allocation of exactly f64_tuple_size(values.size()) bytes.
Bytes write_f64_tuple(std::span<const double> values);

class Writer {
public:
    Writer();  // the stream starts with PROTO 3

    // Scalars.
    void f32(float v);                         // BINFLOAT of the value widened exactly
    void f64(double v);                        // BINFLOAT, bits unchanged
    void boolean(bool v);                      // NEWTRUE / NEWFALSE
    void u32(std::uint32_t v);                 // BININT up to 0x7FFFFFFF, else LONG1 of 5 bytes
    void usize(std::uint64_t v);               // BININT up to 0x7FFFFFFF, else LONG1 of 9 bytes
    void none();                               // NONE: an absent optional value
    void f32_tuple(std::span<const float> v);  // a 3-vector, 2-D point, array of floats

    // Containers, by scope. Inside `record`, alternate `field(name)` and the field's value.
    template <class F>
    void record(F &&fields) {
        begin_record();
        fields();
        end_record();
    }
    template <class F>
    void tuple(F &&elements) {
        begin_tuple();
        elements();
        end_tuple();
    }
    // Each item of `items` written by write_item(item), batched by 1000 with APPENDS.
    template <class Range, class F>
    void list(const Range &items, F &&write_item) {
        begin_list();
        for (const auto &item : items) write_item(item);
        end_list();
    }
    void field(std::string_view name);  // a record key (BINUNICODE)

    // The same containers by explicit brackets, for writers that cannot use a scope.
    void begin_record();
    void end_record();
    void begin_tuple();
    void end_tuple();
    void begin_list();
    void end_list();

    // Appends STOP and hands the stream over. Every container must be closed.
    Bytes finish() &&;
    // Misuse (a field outside a record, a bracket closed that was not opened, finish with a
    // container open) throws std::logic_error.

private:
    enum class Frame : std::uint8_t { record, tuple, list };
    struct Open {
        Frame frame;
        std::uint32_t count;  // values completed in the current batch (lists, records)
        bool marked;          // a list writes its first MARK only when it gets an element
    };
    bool inside(Frame f) const noexcept { return !open_.empty() && open_.back().frame == f; }
    void value_begins();
    void value_ends();
    void put(std::uint8_t op) { out_.push_back(op); }
    Bytes out_;
    std::vector<Open> open_;
};

}  // namespace pickle

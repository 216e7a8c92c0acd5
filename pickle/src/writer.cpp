#include "pickle/writer.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace pickle {

namespace {

constexpr std::uint8_t PROTO = 0x80, MARK = '(', STOP = '.', BINFLOAT = 'G', TUPLE = 't', EMPTY_DICT = '}',
                       SETITEMS = 'u', EMPTY_LIST = ']', APPENDS = 'e', BININT = 'J', LONG1 = 0x8A, NEWTRUE = 0x88,
                       NEWFALSE = 0x89, NONE = 'N', BINUNICODE = 'X';
// Python's own pickler batches APPENDS and SETITEMS by this many items; so do we.
constexpr std::uint32_t batch = 1000;

// BINFLOAT argument: the bits of the double, most significant byte first.
inline void store_be(std::uint8_t *p, double v) noexcept {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if constexpr (std::endian::native == std::endian::little) bits = std::byteswap(bits);
    std::memcpy(p, &bits, 8);
}

// A writer used out of order is a fault of ours, not of the value written. It throws, so that the
// binding's guard raises it in Python instead of ending the interpreter.
void require(bool ok, const char *what) {
    if (!ok) throw std::logic_error(what);
}

}  // namespace

void write_f64_tuple(std::span<const double> values, std::span<std::uint8_t> out) {
    require(out.size() == f64_tuple_size(values.size()), "pickle writer: buffer of the wrong size");
    std::uint8_t *p = out.data();
    *p++ = PROTO;
    *p++ = 3;
    *p++ = MARK;
    for (double v : values) {
        *p++ = BINFLOAT;
        store_be(p, v);
        p += 8;
    }
    *p++ = TUPLE;
    *p = STOP;
}

Bytes write_f64_tuple(std::span<const double> values) {
    Bytes out(f64_tuple_size(values.size()));
    write_f64_tuple(values, out);
    return out;
}

Writer::Writer() {
    out_.reserve(256);
    put(PROTO);
    put(3);
}

void Writer::value_begins() {
    if (open_.empty()) return;
    Open &o = open_.back();
    if (o.frame == Frame::list && !o.marked) {  // an empty list is EMPTY_LIST alone
        put(MARK);
        o.marked = true;
    }
}

void Writer::value_ends() {
    if (open_.empty()) return;
    Open &o = open_.back();
    if (o.frame == Frame::tuple) return;
    if (++o.count == batch) {
        put(o.frame == Frame::list ? APPENDS : SETITEMS);
        put(MARK);
        o.count = 0;
    }
}

void Writer::f32(float v) { f64(static_cast<double>(v)); }

void Writer::f64(double v) {
    value_begins();
    put(BINFLOAT);
    std::size_t at = out_.size();
    out_.resize(at + 8);
    store_be(out_.data() + at, v);
    value_ends();
}

void Writer::boolean(bool v) {
    value_begins();
    put(v ? NEWTRUE : NEWFALSE);
    value_ends();
}

void Writer::none() {
    value_begins();
    put(NONE);
    value_ends();
}

namespace {
void put_le(Bytes &out, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i, v >>= 8) out.push_back(static_cast<std::uint8_t>(v));
}
// BININT when it fits a positive 32-bit int; else LONG1 with the field's bytes and a zero byte
// that keeps the value positive.
void unsigned_int(Bytes &out, std::uint64_t v, std::size_t width) {
    if (v <= 0x7FFFFFFF) {
        out.push_back(BININT);
        put_le(out, v, 4);
        return;
    }
    out.push_back(LONG1);
    out.push_back(static_cast<std::uint8_t>(width + 1));
    put_le(out, v, width);
    out.push_back(0);
}
}  // namespace

void Writer::u32(std::uint32_t v) {
    value_begins();
    unsigned_int(out_, v, 4);
    value_ends();
}

void Writer::usize(std::uint64_t v) {
    value_begins();
    unsigned_int(out_, v, 8);
    value_ends();
}

void Writer::f32_tuple(std::span<const float> v) {
    begin_tuple();
    for (float x : v) f32(x);
    end_tuple();
}

void Writer::field(std::string_view name) {
    require(inside(Frame::record), "pickle writer: field outside a record");
    put(BINUNICODE);
    auto n = static_cast<std::uint32_t>(name.size());
    for (int i = 0; i < 4; ++i, n >>= 8) put(static_cast<std::uint8_t>(n));
    out_.insert(out_.end(), name.begin(), name.end());
}

void Writer::begin_record() {
    value_begins();
    put(EMPTY_DICT);
    put(MARK);
    open_.push_back({Frame::record, 0, true});
}

void Writer::end_record() {
    require(inside(Frame::record), "pickle writer: end_record without its begin");
    open_.pop_back();
    put(SETITEMS);
    value_ends();
}

void Writer::begin_tuple() {
    value_begins();
    put(MARK);
    open_.push_back({Frame::tuple, 0, true});
}

void Writer::end_tuple() {
    require(inside(Frame::tuple), "pickle writer: end_tuple without its begin");
    open_.pop_back();
    put(TUPLE);
    value_ends();
}

void Writer::begin_list() {
    value_begins();
    put(EMPTY_LIST);
    open_.push_back({Frame::list, 0, false});
}

void Writer::end_list() {
    require(inside(Frame::list), "pickle writer: end_list without its begin");
    bool marked = open_.back().marked;
    open_.pop_back();
    if (marked) put(APPENDS);
    value_ends();
}

Bytes Writer::finish() && {
    require(open_.empty(), "pickle writer: finished with a container open");
    put(STOP);
    return std::move(out_);
}

}  // namespace pickle

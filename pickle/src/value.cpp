/*
 * Implements Node's accessors over the document's shared arrays, and the message text of Error. A
 * Node is a document pointer plus an id. run() tells whether that id names an entry in nodes_ or
 * an element of a packed run of i64s_, f32s_ or f64s_, and index() gives its slot there. A nodes_
 * entry keeps a scalar in v, or two fields a and b whose meaning depends on the kind: a byte range
 * in data_, a start and count, or an index into containers_.
 */
#include "pickle/value.hpp"

#include <format>

#include "pickle/error.hpp"

namespace pickle {

std::string Error::message() const {
    // Only eval errors carry an offset, and every other stage prints as a decoding error.
    if (stage_ == Stage::eval) return std::format("eval error at offset {}: {}", offset_, text_);
    return std::format("decoding error: {}", text_);
}

Kind Node::kind() const noexcept {
    switch (run()) {
    // Run members have no nodes_ entry, so their kind comes from the run type: i64 means integer
    // and any other run means real.
    case detail::Run::none: return doc_->nodes_[id_].kind;
    case detail::Run::i64: return Kind::integer;
    default: return Kind::real;
    }
}

bool Node::is_sequence() const noexcept {
    Kind k = kind();
    return k == Kind::list || k == Kind::tuple || k == Kind::set || k == Kind::frozenset;
}

bool Node::is_container() const noexcept { return is_sequence() || kind() == Kind::dict; }

// An element of a run is never a boolean, so it reads as false.
bool Node::boolean() const noexcept { return run() == detail::Run::none && doc_->nodes_[id_].v.i != 0; }

std::int64_t Node::integer() const noexcept {
    if (run() == detail::Run::i64) return doc_->i64s_[index()];
    return doc_->nodes_[id_].v.i;
}

double Node::real() const noexcept {
    switch (run()) {
    case detail::Run::f32: return doc_->f32s_[index()];
    case detail::Run::f64: return doc_->f64s_[index()];
    default: return doc_->nodes_[id_].v.f;
    }
}

std::string_view Node::data() const noexcept {
    if (run() != detail::Run::none) return {};
    const auto &e = doc_->nodes_[id_];
    if (e.kind != Kind::text && e.kind != Kind::bytes && e.kind != Kind::big_integer) return {};
    // a is the byte offset and b the length, so a=10 and b=3 views bytes 10 to 12 of data_.
    return std::string_view(doc_->data_).substr(e.a, e.b);
}

std::size_t Node::size() const noexcept {
    if (run() != detail::Run::none) return 0;
    const auto &e = doc_->nodes_[id_];
    switch (e.kind) {
    case Kind::tuple:
    case Kind::frozenset: return e.b;
    // A list backed by a run stores its length in b, while other lists count their containers_
    // entry. A dict's entry alternates key and value, so six ids make three pairs.
    case Kind::list: return e.run != detail::Run::none ? e.b : doc_->containers_[e.a].size();
    case Kind::set: return doc_->containers_[e.a].size();
    case Kind::dict: return doc_->containers_[e.a].size() / 2;
    default: return 0;
    }
}

Node Node::operator[](std::size_t i) const noexcept {
    const auto &e = doc_->nodes_[id_];
    if (e.kind == Kind::tuple || e.kind == Kind::frozenset) return Node(doc_, doc_->tuple_items_[e.a + i]);
    // Item i of a run-backed list gets an id with the run type above run_shift and the slot e.a+i
    // below it.
    if (e.run != detail::Run::none) return Node(doc_, static_cast<std::size_t>(e.run) << detail::run_shift | (e.a + i));
    return Node(doc_, doc_->containers_[e.a][i]);
}

// Keys sit at the even slots and values at the odd slots of the dict's container entry.
Node Node::key(std::size_t i) const noexcept { return Node(doc_, doc_->containers_[doc_->nodes_[id_].a][2 * i]); }

Node Node::value(std::size_t i) const noexcept { return Node(doc_, doc_->containers_[doc_->nodes_[id_].a][2 * i + 1]); }

std::span<const float> Node::f32_block() const noexcept {
    if (run() != detail::Run::none) return {};
    const auto &e = doc_->nodes_[id_];
    if (e.kind != Kind::list || e.run != detail::Run::f32) return {};
    // Only a list packed as an f32 run has a contiguous float block, and any other node gives an
    // empty span.
    return std::span<const float>(doc_->f32s_).subspan(e.a, e.b);
}

}  // namespace pickle

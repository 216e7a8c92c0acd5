#include "pickle/value.hpp"

#include <format>

#include "pickle/error.hpp"

namespace pickle {

std::string Error::message() const {
    if (stage_ == Stage::eval) return std::format("eval error at offset {}: {}", offset_, text_);
    return std::format("decoding error: {}", text_);
}

Kind Node::kind() const noexcept { return doc_->nodes_[id_].kind; }

bool Node::is_sequence() const noexcept {
    Kind k = kind();
    return k == Kind::list || k == Kind::tuple || k == Kind::set || k == Kind::frozenset;
}

bool Node::is_container() const noexcept { return is_sequence() || kind() == Kind::dict; }

bool Node::boolean() const noexcept { return doc_->nodes_[id_].v.i != 0; }
std::int64_t Node::integer() const noexcept { return doc_->nodes_[id_].v.i; }
double Node::real() const noexcept { return doc_->nodes_[id_].v.f; }

std::string_view Node::data() const noexcept {
    const auto &e = doc_->nodes_[id_];
    if (e.kind != Kind::text && e.kind != Kind::bytes && e.kind != Kind::big_integer) return {};
    return std::string_view(doc_->data_).substr(e.a, e.b);
}

std::size_t Node::size() const noexcept {
    const auto &e = doc_->nodes_[id_];
    switch (e.kind) {
    case Kind::tuple:
    case Kind::frozenset: return e.b;
    case Kind::list:
    case Kind::set: return doc_->containers_[e.a].size();
    case Kind::dict: return doc_->containers_[e.a].size() / 2;
    default: return 0;
    }
}

Node Node::operator[](std::size_t i) const noexcept {
    const auto &e = doc_->nodes_[id_];
    if (e.kind == Kind::tuple || e.kind == Kind::frozenset)
        return Node(doc_, doc_->tuple_items_[e.a + i]);
    return Node(doc_, doc_->containers_[e.a][i]);
}

Node Node::key(std::size_t i) const noexcept {
    return Node(doc_, doc_->containers_[doc_->nodes_[id_].a][2 * i]);
}

Node Node::value(std::size_t i) const noexcept {
    return Node(doc_, doc_->containers_[doc_->nodes_[id_].a][2 * i + 1]);
}

}  // namespace pickle

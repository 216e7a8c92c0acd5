// libFuzzer target of the pickle machine: any bytes through the reader, the conversion framework
// and the math reader. No input may crash, read astray, leak or run away; the math reader's fast
// path must agree with the machine it short-cuts.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <format>
#include <optional>
#include <set>
#include <vector>

#include <pickle/pickle.hpp>

#include "../cpp/pickle_test_records.hpp"

namespace {

// Touches every reachable value once (shared and cyclic containers once each), without recursion.
void walk(pickle::Node root) {
    std::vector<pickle::Node> todo{root};
    std::set<std::size_t> seen;
    std::size_t chars = 0;
    double sum = 0;
    while (!todo.empty()) {
        pickle::Node n = todo.back();
        todo.pop_back();
        if (n.kind() == pickle::Kind::real) sum += n.real();
        if (n.kind() == pickle::Kind::integer) sum += static_cast<double>(n.integer());
        if (n.is_container() && !seen.insert(n.id()).second) continue;
        chars += n.data().size();
        if (n.kind() == pickle::Kind::dict) {
            for (std::size_t i = 0; i < n.size(); ++i) {
                todo.push_back(n.key(i));
                todo.push_back(n.value(i));
            }
        } else if (n.is_sequence()) {
            for (std::size_t i = 0; i < n.size(); ++i) todo.push_back(n[i]);
        }
    }
    // Never true; it keeps every text and number read, so that a stray id would read astray.
    if (chars == ~std::size_t{0} && sum == 0) std::abort();
}

template <class F>
void convert(pickle::ByteView s, F read) {
    auto r = pickle::decode(s, read);
    if (!r && r.error().message().empty()) std::abort();
}

void math(pickle::ByteView s, std::size_t n) {
    std::vector<double> fast(n), slow(n);
    auto a = pickle::read_f64_tuple(s, fast);
    std::optional<pickle::Error> b;
    if (auto doc = pickle::parse_prefix(s)) {
        pickle::Decoder d(*doc);
        d.f64s(doc->root(), slow, std::format("a sequence of {} f64 values", n));
        if (!d.ok()) b = d.error();
        else if (auto done = pickle::check_consumed(*doc); !done) b = done.error();
    } else {
        b = doc.error();
    }
    if (a.has_value() != !b.has_value()) std::abort();
    if (!a && a.error() != *b) std::abort();
    for (std::size_t i = 0; a && i < n; ++i)
        if (std::bit_cast<std::uint64_t>(fast[i]) != std::bit_cast<std::uint64_t>(slow[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    pickle::ByteView s(data, size);
    if (auto doc = pickle::parse(s)) {
        walk(doc->root());
    } else if (doc.error().message().empty()) {
        std::abort();
    }
    convert(s, testrec::read_sphere);
    convert(s, testrec::read_capsule);
    convert(s, testrec::read_polytope);
    convert(s, testrec::read_counts);
    convert(s, testrec::read_rows);
    math(s, 3);
    math(s, 16);
    return 0;
}

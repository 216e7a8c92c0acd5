// Point trees compared as a state or a query reads them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "brisel/capt.hpp"

namespace capt_check {

// Bit for bit: every array a query or a state reads, and the point radius.
inline bool same_tree(const brisel::Capt &a, const brisel::Capt &b) {
    // (An empty array may have no storage: memcmp is not given its null pointer.)
    const auto same = [](auto x, auto y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size_bytes()) == 0);
    };
    return same(a.tests(), b.tests()) && same(a.aabbs(), b.aabbs()) && same(a.starts(), b.starts()) &&
           same(a.afforded(0), b.afforded(0)) && same(a.afforded(1), b.afforded(1)) &&
           same(a.afforded(2), b.afforded(2)) &&
           std::bit_cast<std::uint32_t>(a.r_point()) == std::bit_cast<std::uint32_t>(b.r_point());
}

}  // namespace capt_check

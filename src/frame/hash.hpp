// SipHash-1-3 under a zero key: the hash of the math classes, over their components' bit patterns.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

namespace verodavi {

namespace siphash_detail {

struct State {
    std::uint64_t v0 = 0x736f6d6570736575ULL;  // key halves are zero: the constants stand alone
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    constexpr void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    constexpr void compress(std::uint64_t m) noexcept {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

}  // namespace siphash_detail

// SipHash-1-3 with a zero key over the message made of `words`, each taken as 8 bytes least
// significant first. Allocates nothing.
constexpr std::uint64_t siphash13_words(std::span<const std::uint64_t> words) noexcept {
    siphash_detail::State s;
    for (std::uint64_t m : words) s.compress(m);
    // The last block holds the message length in its top byte; every message here is whole words.
    s.compress(static_cast<std::uint64_t>(words.size() * 8) << 56);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The hash of a math value: SipHash-1-3 over its components' bit patterns, read as signed, with -1
// (the interpreter's error value) replaced by -2.
constexpr std::int64_t hash_words(std::span<const std::uint64_t> words) noexcept {
    const auto h = static_cast<std::int64_t>(siphash13_words(words));
    return h == -1 ? -2 : h;
}

template <std::size_t N>
constexpr std::int64_t hash_components(const std::array<double, N> &components) noexcept {
    return hash_words(std::bit_cast<std::array<std::uint64_t, N>>(components));
}

}  // namespace verodavi

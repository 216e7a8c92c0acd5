// How much work memo references may make a stream cause. A value in the memo costs two bytes to
// name again, so a short stream can name one large value many times: the reader bounds the copies
// its REDUCE calls make of their arguments, and the decoder the elements, pairs and fields it
// visits, each by this budget. It is far above what a stream without such repetition needs (a value
// costs at least one byte) and low enough that no stream expands into gigabytes.
#pragma once

#include <cstddef>
#include <format>
#include <string>

namespace pickle::budget {

constexpr std::size_t base = std::size_t{1} << 22;
constexpr std::size_t per_byte = 16;

constexpr std::size_t of(std::size_t source_size) noexcept { return base + per_byte * source_size; }

inline std::string exceeded(std::size_t source_size) {
    return std::format("memo references expand beyond {} values", of(source_size));
}

}  // namespace pickle::budget

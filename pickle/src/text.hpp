// Texts shared by the reader and the decoder: how values are described in error messages, and the
// UTF-8 steps both use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pickle/value.hpp"

namespace pickle::text {

// Appends the UTF-8 encoding of code point c (at most U+10FFFF).
inline void append_utf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the UTF-8 sequence starting at s[i] (i < s.size()) into c; returns its length, 0 when it
// is not valid UTF-8 (overlong forms, surrogates and code points above U+10FFFF are not).
inline std::size_t utf8_at(std::string_view s, std::size_t i, char32_t &c) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = b(i);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

// A 64-bit float as the shortest digits that read back to it, laid out positionally (never an
// exponent); "NaN", "inf", "-inf", "-0" (linal::append_positional, as repr and str lay it out).
std::string shortest(double v);
// A byte as a quoted character with escapes: 'a', '\'', '\n', '\u{80}'.
std::string quoted_char(std::uint8_t byte);
// UTF-8 text in double quotes with escapes: "a\"b\n".
std::string quoted_str(std::string_view utf8);
// Bytes as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// A little-endian two's complement integer in decimal.
std::string decimal(std::string_view twos_complement);
// "unit value", "boolean `true`", "integer `5`", "floating point `1.0`", "string \"a\"",
// "byte array", "sequence", "map", "global reference".
std::string describe(Node n);

}  // namespace pickle::text

// Texts shared by the reader and the decoder: how values are described in error messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pickle/value.hpp"

namespace pickle::text {

// A 64-bit float as the shortest digits that read back to it, laid out positionally (never an
// exponent); "NaN", "inf", "-inf", "-0".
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

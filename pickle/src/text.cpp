#include "text.hpp"

#include <cmath>
#include <cstddef>
#include <format>
#include <string>
#include <vector>

#include <linal/digits.hpp>

namespace pickle::text {

// Starts from an empty string, so the result is only what linal::append_positional writes for v.
std::string shortest(double v) {
    std::string out;
    linal::append_positional(out, v);
    return out;
}

namespace {

// Characters shown as \u{..} escapes: controls, format characters, separators other than the
// blank, private use, noncharacters and the common combining marks. (The full Unicode property
// tables are not worth carrying for error texts; this covers Latin-1 exactly.)
bool escaped(char32_t c) {
    // Everything below U+0300 is decided here: C0 controls, DEL through U+00A0, and U+00AD are
    // escaped, while the blank U+0020 passes.
    if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return true;
    if (c < 0x300) return false;
    struct Range {
        char32_t lo, hi;
    };
    static constexpr Range ranges[] = {
        {0x300, 0x36F},   {0x483, 0x489},   {0x591, 0x5BD},   {0x600, 0x605},   {0x61C, 0x61C},     {0x6DD, 0x6DD},
        {0x70F, 0x70F},   {0x180E, 0x180E}, {0x1680, 0x1680}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x2000, 0x200F},
        {0x2028, 0x202F}, {0x205F, 0x206F}, {0x20D0, 0x20F0}, {0x3000, 0x3000}, {0xD800, 0xF8FF},   {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
    };
    // Ranges are inclusive on both ends and are checked one by one, so their order does not change
    // the answer.
    for (auto r : ranges)
        if (c >= r.lo && c <= r.hi) return true;
    return false;
}

void append_escaped(std::string &out, char32_t c, bool in_str) {
    switch (c) {
    case U'\0': out += "\\0"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\\': out += "\\\\"; return;
    // Only the quote that closes the current literal is escaped, so a string keeps a bare
    // apostrophe and a char keeps a bare double quote.
    case U'"': out += in_str ? "\\\"" : "\""; return;
    case U'\'': out += in_str ? "'" : "\\'"; return;
    default: break;
    }
    if (escaped(c)) out += std::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    else append_utf8(out, c);
}

}  // namespace

std::string quoted_char(std::uint8_t byte) {
    std::string out = "'";
    // The byte is taken as the code point of the same value, not as UTF-8, so byte 0xE9 prints as
    // 'é' (U+00E9).
    append_escaped(out, byte, false);
    out += '\'';
    return out;
}

std::string quoted_str(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        std::size_t n = utf8_at(utf8, i, c);
        // The walk then moves on by one byte, so each bad byte gets its own U+FFFD, which is
        // itself never escaped.
        if (n == 0) c = 0xFFFD, n = 1;  // text nodes are valid UTF-8; stay safe regardless
        append_escaped(out, c, true);
        i += n;
    }
    out += '"';
    return out;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        std::size_t n = utf8_at(bytes, i, c);
        // An invalid lead byte or a broken sequence costs one byte and one U+FFFD, and the scan
        // starts again at the next byte.
        if (n == 0) {
            append_utf8(out, 0xFFFD);
            ++i;
        } else {
            // Valid sequences are copied byte for byte, not decoded and encoded again.
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string decimal(std::string_view twos) {
    // Magnitude as base-2^32 limbs, most significant first, then repeated division by 10^9.
    bool negative = !twos.empty() && (static_cast<unsigned char>(twos.back()) & 0x80);
    // The sign is the top bit of the last, most significant byte, and empty input counts as
    // non-negative.
    std::vector<std::uint8_t> mag(twos.begin(), twos.end());
    // Inverting every byte and adding one gives the magnitude, read unsigned. For example FF FF
    // (-1) becomes 01 00 (1), and 80 (-128) stays 80 (128).
    if (negative) {  // two's complement negate
        unsigned carry = 1;
        for (auto &b : mag) {
            unsigned v = static_cast<unsigned>(static_cast<std::uint8_t>(~b)) + carry;
            b = static_cast<std::uint8_t>(v);
            carry = v >> 8;
        }
    }
    // Byte i goes into limb i/4 counted from the end, at bit 8*(i%4). For example bytes 01 02 03
    // 04 05 give the limbs {0x05, 0x04030201}.
    std::vector<std::uint32_t> limbs((mag.size() + 3) / 4, 0);
    for (std::size_t i = 0; i < mag.size(); ++i)
        limbs[limbs.size() - 1 - i / 4] |= static_cast<std::uint32_t>(mag[i]) << (8 * (i % 4));
    std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
    std::size_t start = 0;
    // Each pass divides the whole number by 10^9 in place and keeps the remainder as the next
    // chunk. start skips limbs that have become zero, so later passes are shorter.
    while (start < limbs.size()) {
        std::uint64_t rem = 0;
        for (std::size_t i = start; i < limbs.size(); ++i) {
            // rem is below 10^9, so shifting it left by 32 and adding a limb stays under 2^62 and
            // fits in 64 bits.
            std::uint64_t cur = (rem << 32) | limbs[i];
            limbs[i] = static_cast<std::uint32_t>(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        chunks.push_back(static_cast<std::uint32_t>(rem));
        while (start < limbs.size() && limbs[start] == 0) ++start;
    }
    std::string out = negative ? "-" : "";
    // Only empty input gets here with no chunks, because a zero-valued field still makes one pass
    // and yields the chunk 0.
    if (chunks.empty()) return "0";
    out += std::to_string(chunks.back());
    // Lower chunks are padded to nine digits and the top chunk is not, so the chunks {5, 1} give
    // "1000000005".
    for (std::size_t i = chunks.size() - 1; i-- > 0;) out += std::format("{:09}", chunks[i]);
    return out;
}

std::string describe(Node n) {
    switch (n.kind()) {
    case Kind::none: return "unit value";
    case Kind::boolean: return n.boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::integer: return std::format("integer `{}`", n.integer());
    case Kind::big_integer:
        // Python itself refuses to print integers this long; so do we.
        if (n.data().size() > 1800) return "integer";
        return std::format("integer `{}`", decimal(n.data()));
    case Kind::real: {
        std::string s = shortest(n.real());
        // Whole finite values get ".0", so 2 reads "2.0". NaN and the infinities are left as
        // shortest writes them.
        if (std::isfinite(n.real()) && s.find('.') == std::string::npos) s += ".0";
        return std::format("floating point `{}`", s);
    }
    case Kind::text: return "string " + quoted_str(n.data());
    case Kind::bytes: return "byte array";
    case Kind::list:
    case Kind::tuple:
    case Kind::set:
    case Kind::frozenset: return "sequence";
    case Kind::dict: return "map";
    case Kind::global: return "global reference";
    }
    return "value";
}

}  // namespace pickle::text

// The JSON exchange form of the math values: one flat array of numbers.
//
// The writer prints each double as the shortest text that reads back to it (positional for decimal
// exponents -5 to 15, an integral value keeping ".0", scientific outside that range, non-finite
// values as null). The reader accepts exactly one array of n numbers, with nothing but whitespace
// around it, and reports every failure the way a strict JSON parser does: a message followed by
// " at line {} column {}", the column counting bytes since the last newline.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <linal/digits.hpp>

namespace verodavi::json {

using linal::Digits;
using linal::shortest_digits;

// Appends v in the number layout of the exchange form. `exponent_plus` writes "e+16" rather than
// "e16" (the writer wants it; the reader's messages quote numbers without it).
inline void append_number(std::string &out, double v, bool exponent_plus = true) {
    // Every non-finite value, NaN and both infinities, becomes null before the sign is looked at,
    // so no "-null" appears.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The sign bit is written first, so -0.0 prints "-0.0" through the zero case below.
    if (std::signbit(v)) out += '-';
    if (v == 0) {
        out += "0.0";
        return;
    }
    const Digits d = shortest_digits(v);
    const std::string_view digits = d.view();
    const int e = d.exp10;
    // Digits "15" with exp10 2 are padded to "150.0"; "12345" with exp10 1 are split to "12.345".
    if (e >= 0 && e <= 15) {
        const std::size_t int_len = std::size_t(e) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, int_len);
            out += '.';
            out += digits.substr(int_len);
        }
    } else if (e < 0 && e >= -5) {
        out += "0.";
        out.append(std::size_t(-e - 1), '0');
        out += digits;
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        if (e < 0) out += '-';
        else if (exponent_plus) out += '+';
        // The magnitude of a double's decimal exponent has at most three digits, which fits in the
        // eight bytes.
        char eb[8];
        auto r = std::to_chars(eb, eb + sizeof eb, e < 0 ? -e : e);
        out.append(eb, r.ptr);
    }
}

// "[a,b,c]" without blanks.
inline std::string write_array(std::span<const double> values) {
    std::string out;
    out.reserve(2 + values.size() * 24);
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        append_number(out, values[i]);
    }
    out += ']';
    return out;
}

namespace detail {

// One pass over the text; every failure is a message with the position already appended.
class Reader {
public:
    // The Reader views the text without copying it, and each Number's text views into it, so the
    // text must outlive the Reader.
    explicit Reader(std::string_view text) : s_(text) {}

    using Result = std::expected<void, std::string>;

    // Fails as soon as the input departs from one array of exactly out.size() numbers; elements
    // read before a failure stay written in out.
    Result read_array(std::span<double> out, std::string_view expecting) {
        skip_ws();
        if (eof()) return fail_peek("EOF while parsing a value");
        // A top-level value that is not an array is named by invalid_type, for example "invalid
        // type: map, expected " followed by the caller's text.
        if (s_[i_] != '[') return invalid_type(expecting);
        ++i_;
        bool first = true;
        // Each pass reads one element: the first needs no comma, later ones need one, and a comma
        // followed by ']' is a trailing comma.
        for (std::size_t count = 0; count < out.size(); ++count) {
            skip_ws();
            if (eof()) return fail_peek("EOF while parsing a list");
            char c = s_[i_];
            if (c == ']') {
                // The array ended early; the position is reported after its closing bracket.
                ++i_;
                return fail_here("invalid length " + std::to_string(count) + ", expected " + std::string(expecting));
            }
            if (c == ',' && !first) {
                ++i_;
                skip_ws();
                if (eof()) return fail_peek("EOF while parsing a value");
                if (s_[i_] == ']') return fail_peek("trailing comma");
            } else if (first) {
                first = false;
            } else {
                return fail_peek("expected `,` or `]`");
            }
            auto v = read_f64();
            if (!v) return std::unexpected(std::move(v.error()));
            out[count] = *v;
        }
        // All the numbers have been read; only whitespace, then ']', then whitespace to the end
        // may follow. An extra element after a comma reports trailing characters, and a bare comma
        // before ']' reports a trailing comma.
        skip_ws();
        if (eof()) return fail_peek("EOF while parsing a list");
        if (s_[i_] == ',') {
            ++i_;
            skip_ws();
            if (!eof() && s_[i_] == ']') return fail_peek("trailing comma");
            return fail_peek("trailing characters");
        }
        if (s_[i_] != ']') return fail_peek("trailing characters");
        ++i_;
        skip_ws();
        if (!eof()) return fail_peek("trailing characters");
        return {};
    }

private:
    // kind tells integer texts from float texts for the messages; value is the parsed double, and
    // text is the slice of the input with its sign.
    struct Number {
        enum Kind { unsigned_int, signed_int, floating } kind;
        double value;
        std::string_view text;
    };

    std::string_view s_;
    std::size_t i_ = 0;

    bool eof() const { return i_ >= s_.size(); }
    // Returning -1 at the end makes every comparison and is_digit false, so callers need no
    // separate bounds check; bytes are widened as unsigned so high bytes stay positive.
    int peek() const { return eof() ? -1 : static_cast<unsigned char>(s_[i_]); }
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    // Only the four JSON whitespace bytes are skipped; a form feed or any other byte stops here.
    void skip_ws() {
        while (!eof() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }

    // Lines count from 1, and columns are the bytes since the last newline, so the column of a
    // byte is its 1-based index on its line.
    std::string position(std::size_t upto) const {
        std::size_t line = 1, column = 0;
        for (std::size_t k = 0; k < upto; ++k) {
            if (s_[k] == '\n') ++line, column = 0;
            else ++column;
        }
        return " at line " + std::to_string(line) + " column " + std::to_string(column);
    }
    // At the last byte consumed.
    std::unexpected<std::string> fail_here(std::string msg) const { return std::unexpected(msg + position(i_)); }
    // At the byte looked at but not consumed.
    std::unexpected<std::string> fail_peek(std::string msg) const {
        // The position is capped at the text's size: at the end, the column is that of the last
        // byte, the same as fail_here gives.
        return std::unexpected(msg + position(i_ + 1 < s_.size() ? i_ + 1 : s_.size()));
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, starting at the first digit (a '-' already eaten).
    std::expected<Number, std::string> read_number(bool negative) {
        // i_ is already past a leading '-', so start steps back one to keep the sign in text for
        // from_chars.
        const std::size_t start = negative ? i_ - 1 : i_;
        bool is_float = false;
        if (eof()) return fail_here("EOF while parsing a value");
        char c = s_[i_++];
        // A leading zero may not be followed by another digit, so "01" fails, while "0", "0.5" and
        // "0e1" go on.
        if (c == '0') {
            if (is_digit(peek())) return fail_peek("invalid number");
        } else if (is_digit(c)) {
            while (is_digit(peek())) ++i_;
        } else {
            return fail_here("invalid number");
        }
        // A point needs at least one digit after it: "1." at the end reports EOF, and "1.x"
        // reports an invalid number.
        if (peek() == '.') {
            is_float = true;
            ++i_;
            if (!is_digit(peek())) return fail_peek(eof() ? "EOF while parsing a value" : "invalid number");
            while (is_digit(peek())) ++i_;
        }
        // The exponent takes an optional sign and then at least one digit, which decimal_exponent
        // relies on when it reads past the 'e'.
        if (peek() == 'e' || peek() == 'E') {
            is_float = true;
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (eof()) return fail_here("EOF while parsing a value");
            if (!is_digit(s_[i_++])) return fail_here("invalid number");
            while (is_digit(peek())) ++i_;
        }
        const std::string_view text = s_.substr(start, i_ - start);
        double value = 0;
        auto res = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars reports overflow and underflow alike as out of range; decimal_exponent tells
        // them apart, so "1e400" fails while "-1e-400" reads as -0.0.
        if (res.ec == std::errc::result_out_of_range) {
            if (decimal_exponent(text) >= 0) return fail_here("number out of range");
            value = negative ? -0.0 : 0.0;  // underflow reads as zero
        }
        // Integers that fit 64 bits are integers to the message texts; "-0" and longer ones are floats.
        Number::Kind kind = Number::floating;
        // Only texts without a point or an exponent can be integers. Non-negative ones that fit 64
        // bits are unsigned, and negative ones down to -2^63 are signed. "-0" and anything wider
        // stay floating, so "-0" is quoted as floating point `-0.0`.
        if (!is_float) {
            std::uint64_t u = 0;
            auto digits = text.substr(negative ? 1 : 0);
            auto ur = std::from_chars(digits.data(), digits.data() + digits.size(), u);
            if (ur.ec == std::errc{}) {
                if (!negative) kind = Number::unsigned_int;
                else if (u != 0 && u <= std::uint64_t(1) << 63) kind = Number::signed_int;
            }
        }
        return Number{kind, value, text};
    }

    // Decimal exponent of the first non-zero digit of a number text (for telling overflow from underflow).
    static long decimal_exponent(std::string_view text) {
        // The exponent of the leading non-zero digit is the written exponent plus its distance
        // from the point: "0.05e-400" has int_len 1, lead 2 and exp -400, giving -402, as for
        // 5e-402.
        std::size_t k = text[0] == '-' ? 1 : 0;
        long int_len = 0, lead = -1, pos = 0;
        bool in_frac = false;
        long exp = 0;
        for (; k < text.size(); ++k) {
            char c = text[k];
            if (c == '.') {
                in_frac = true;
                continue;
            }
            if (c == 'e' || c == 'E') {
                // from_chars for long takes no '+', so it is skipped; an exponent too long for a
                // long becomes plus or minus a million, beyond any double.
                auto r = std::from_chars(text.data() + k + 1 + (text[k + 1] == '+'), text.data() + text.size(), exp);
                if (r.ec == std::errc::result_out_of_range) exp = text[k + 1] == '-' ? -1000000 : 1000000;
                break;
            }
            if (!in_frac) ++int_len;
            if (lead < 0 && c != '0') lead = pos;
            ++pos;
        }
        if (lead < 0) return 0;
        return exp + (int_len - 1 - lead);
    }

    std::expected<double, std::string> read_f64() {
        int c = peek();
        if (c == '-') {
            ++i_;
            auto n = read_number(true);
            if (!n) return std::unexpected(std::move(n.error()));
            return n->value;
        }
        if (is_digit(c)) {
            auto n = read_number(false);
            if (!n) return std::unexpected(std::move(n.error()));
            return n->value;
        }
        return invalid_type("f64");
    }

    std::unexpected<std::string> invalid_type_msg(std::string_view what, std::string_view expecting) const {
        return fail_here("invalid type: " + std::string(what) + ", expected " + std::string(expecting));
    }

    // Matches the rest of null, true or false, and an empty result means a match; "nul" ends at
    // EOF, and "nope" fails with expected ident.
    std::optional<std::unexpected<std::string>> read_ident(std::string_view rest) {
        for (char want : rest) {
            if (eof()) return fail_here("EOF while parsing a value");
            if (s_[i_++] != want) return fail_here("expected ident");
        }
        return std::nullopt;
    }

    // The value at the cursor is of the wrong kind: name what it is.
    std::unexpected<std::string> invalid_type(std::string_view expecting) {
        // Literals and strings are read to their end before the message, whose position then
        // follows them; '[' and '{' are not consumed, so "{}" as the whole text reports column 0.
        switch (peek()) {
        case 'n':
            ++i_;
            if (auto e = read_ident("ull")) return *e;
            return invalid_type_msg("null", expecting);
        case 't':
            ++i_;
            if (auto e = read_ident("rue")) return *e;
            return invalid_type_msg("boolean `true`", expecting);
        case 'f':
            ++i_;
            if (auto e = read_ident("alse")) return *e;
            return invalid_type_msg("boolean `false`", expecting);
        case '"': {
            ++i_;
            auto str = read_string();
            if (!str) return std::unexpected(std::move(str.error()));
            return invalid_type_msg("string " + *str, expecting);
        }
        case '[': return invalid_type_msg("sequence", expecting);
        case '{': return invalid_type_msg("map", expecting);
        default: break;
        }
        // Numbers arrive here only from read_array's top-level test, since read_f64 takes them
        // itself. Integers are quoted as written and floats are reprinted without '+', so "1e20"
        // reads "floating point `1e20`".
        int c = peek();
        if (c == '-' || is_digit(c)) {
            bool negative = c == '-';
            if (negative) ++i_;
            auto n = read_number(negative);
            if (!n) return std::unexpected(std::move(n.error()));
            std::string what;
            if (n->kind == Number::floating) {
                what = "floating point `";
                append_number(what, n->value, false);
            } else {
                what = "integer `";
                what += n->text;
            }
            what += '`';
            return invalid_type_msg(what, expecting);
        }
        // Anything else, such as ']' or a stray letter, reports expected value at that byte
        // itself.
        return fail_peek("expected value");
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::expected<std::uint32_t, std::string> read_hex4() {
        // With fewer than four bytes left, the cursor jumps to the end, so the EOF message points
        // at the text's last byte.
        if (s_.size() - i_ < 4) {
            i_ = s_.size();
            return fail_here("EOF while parsing a string");
        }
        std::uint32_t v = 0;
        bool ok = true;
        // All four bytes are consumed even when one is not hex, so an invalid escape is reported
        // at the fourth.
        for (int k = 0; k < 4; ++k) {
            int h = hex_value(s_[i_ + k]);
            if (h < 0) ok = false;
            v = v * 16 + std::uint32_t(h < 0 ? 0 : h);
        }
        i_ += 4;
        if (!ok) return fail_here("invalid escape");
        return v;
    }

    // Standard UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, else four.
    static void append_utf8(std::string &out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Quotes a decoded character for a message: the usual escapes, control characters as \u{..}.
    static void append_quoted(std::string &out, std::uint32_t cp) {
        switch (cp) {
        // 0 is handled here because the hex loop below would print no digits for it.
        case 0: out += "\\0"; return;
        case '\t': out += "\\t"; return;
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case '\\': out += "\\\\"; return;
        case '"': out += "\\\""; return;
        default: break;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            static constexpr char hex[] = "0123456789abcdef";
            std::string h;
            for (std::uint32_t v = cp; v; v >>= 4) h.insert(h.begin(), hex[v & 15]);
            out += "\\u{" + h + "}";
            return;
        }
        append_utf8(out, cp);
    }

    // Decodes one UTF-8 sequence (the text comes from a valid Python str; a cut sequence stops at
    // the end of the text).
    std::uint32_t next_code_point() {
        // The lead byte fixes the continuation count, and 0x3F >> more keeps its 5, 4 or 3 payload
        // bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        unsigned char c = static_cast<unsigned char>(s_[i_++]);
        if (c < 0x80) return c;
        std::size_t more = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        std::uint32_t cp = c & (0x3F >> more);
        for (; more && !eof(); --more) cp = (cp << 6) | (static_cast<unsigned char>(s_[i_++]) & 0x3F);
        return cp;
    }

    // After the opening quote: the string's contents, quoted for a message.
    std::expected<std::string, std::string> read_string() {
        // The result keeps both quotes because the message shows the string as a quoted literal.
        std::string out = "\"";
        for (;;) {
            if (eof()) return fail_here("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                out += '"';
                return out;
            }
            // Raw control bytes are never allowed inside a JSON string; the error points at the
            // offending byte.
            if (c < 0x20) {
                ++i_;
                return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (c != '\\') {
                append_quoted(out, next_code_point());
                continue;
            }
            ++i_;
            if (eof()) return fail_here("EOF while parsing a string");
            char e = s_[i_++];
            std::uint32_t cp;
            switch (e) {
            case '"': cp = '"'; break;
            case '\\': cp = '\\'; break;
            case '/': cp = '/'; break;
            case 'b': cp = 0x08; break;
            case 'f': cp = 0x0C; break;
            case 'n': cp = '\n'; break;
            case 'r': cp = '\r'; break;
            case 't': cp = '\t'; break;
            case 'u': {
                auto n1 = read_hex4();
                if (!n1) return std::unexpected(std::move(n1.error()));
                cp = *n1;
                // A low surrogate without a preceding high one is rejected, with the same wording
                // as an unpaired high one.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    for (char want : {'\\', 'u'}) {
                        if (eof()) return fail_here("EOF while parsing a string");
                        if (s_[i_++] != want) return fail_here("unexpected end of hex escape");
                    }
                    auto n2 = read_hex4();
                    if (!n2) return std::unexpected(std::move(n2.error()));
                    if (*n2 < 0xDC00 || *n2 > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
                    // The pair combines to a code point from 0x10000 up: D83D and DE00 give (0x3D
                    // << 10 | 0x200) + 0x10000 = 0x1F600.
                    cp = (((cp - 0xD800) << 10) | (*n2 - 0xDC00)) + 0x10000;
                }
                break;
            }
            default: return fail_here("invalid escape");
            }
            append_quoted(out, cp);
        }
    }
};

}  // namespace detail

// Reads one JSON array of exactly out.size() numbers into out. `expecting` names the whole value
// in messages (for example "a sequence of 3 f64 values"). The error is the complete message.
inline std::expected<void, std::string> read_array(std::string_view text, std::span<double> out,
                                                   std::string_view expecting) {
    // A fresh Reader starts at the first byte; the error string already carries its position.
    return detail::Reader(text).read_array(out, expecting);
}

}  // namespace verodavi::json

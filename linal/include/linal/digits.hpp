// The shortest decimal digits that read back to a number of the same type (a double for the math
// classes, a float for the shape and curve classes): the one digit source of every number text (the
// JSON form, repr and str, the debug form, the pickle reader's messages); each lays the digits out
// its own way, and the positional layout below is shared by repr, str and the messages.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace linal {

// The shortest round-trip digits of a finite, non-zero |v| and the decimal exponent of the first:
// 1234.5 gives "12345" and 3. The digits read back to v in v's own type: 0.1f gives "1" and -1,
// where the same value widened to a double needs "100000001490116119384765625".
struct Digits {
    char buf[32];
    std::size_t n = 0;
    int exp10 = 0;

    std::string_view view() const noexcept { return {buf, n}; }
};

template <class T>
    requires std::is_same_v<T, double> || std::is_same_v<T, float>
inline Digits shortest_digits(T v) {
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific);
    Digits d;
    const char *p = sci;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') d.buf[d.n++] = *p;
    int e = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, e);
    d.exp10 = e;
    return d;
}

// Appends v as its shortest digits laid out positionally (never an exponent), without a trailing
// ".0": "NaN", "inf", "-inf", "-0", "0.001", "1500".
template <class T>
    requires std::is_same_v<T, double> || std::is_same_v<T, float>
inline void append_positional(std::string &out, T v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::signbit(v)) out += '-';
    if (std::isinf(v)) {
        out += "inf";
        return;
    }
    if (v == T(0)) {
        out += '0';
        return;
    }
    const Digits d = shortest_digits(v);
    const std::string_view digits = d.view();
    const int n = static_cast<int>(digits.size());
    const int point = d.exp10 + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
}

}  // namespace linal

// The shortest decimal digits that read back to a double: the one digit source of every number
// text (the JSON form, repr and str, the debug form); each lays the digits out its own way.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace linal {

// The shortest round-trip digits of a finite, non-zero |v| and the decimal exponent of the first:
// 1234.5 gives "12345" and 3.
struct Digits {
    char buf[32];
    std::size_t n = 0;
    int exp10 = 0;

    std::string_view view() const noexcept { return {buf, n}; }
};

inline Digits shortest_digits(double v) {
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

}  // namespace linal

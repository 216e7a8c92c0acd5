#include "frame/number_text.hpp"

#include <cmath>
#include <string_view>

#include <linal/digits.hpp>

namespace verodavi {

void append_number(std::string &out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::signbit(value)) out += '-';
    if (std::isinf(value)) {
        out += "inf";
        return;
    }
    if (value == 0.0) {
        out += '0';
        return;
    }
    // Shortest round-trip digits, laid out positionally.
    const linal::Digits d = linal::shortest_digits(value);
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

}  // namespace verodavi

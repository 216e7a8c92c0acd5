// The number text of repr and str: the shortest digits that read back to the same double, laid
// out positionally (never an exponent), no trailing ".0"; "NaN", "inf", "-inf", "-0". The layout is
// linal's append_positional, which the pickle reader's messages use too.
#pragma once

#include <string>

namespace verodavi {

void append_number(std::string &out, double value);

inline std::string number_text(double value) {
    std::string s;
    append_number(s, value);
    return s;
}

}  // namespace verodavi

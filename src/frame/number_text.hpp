// The number text of repr and str: the shortest digits that read back to the same number, laid out
// positionally (never an exponent), no trailing ".0"; "NaN", "inf", "-inf", "-0". The math classes
// print doubles; the shape and curve classes print their single-precision values as floats, whose
// shortest digits are those of the float ("0.1", not the widened double's
// "0.10000000149011612"). The layout is linal's append_positional, which the pickle reader's
// messages use too.
#pragma once

#include <string>

namespace verodavi {

void append_number(std::string &out, double value);
void append_number(std::string &out, float value);

template <class T>
std::string number_text(T value) {
    std::string s;
    append_number(s, value);
    return s;
}

}  // namespace verodavi

/*
 * Forwards both the double and the float overloads to linal's append_positional, appending the
 * number's text to out.
 */
#include "frame/number_text.hpp"

#include <linal/digits.hpp>

namespace verodavi {

void append_number(std::string &out, double value) { linal::append_positional(out, value); }
void append_number(std::string &out, float value) { linal::append_positional(out, value); }

}  // namespace verodavi

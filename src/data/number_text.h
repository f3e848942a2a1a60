#pragma once

#include <string_view>

namespace wxp {

// A decimal number held in text, as JavaScript's Number() reads it (blanks around it and a
// leading "+" allowed); 0 for anything else. Replies carry some numbers as strings.
double NumberInText(std::string_view text);

}  // namespace wxp

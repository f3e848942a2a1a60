#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace wxp {

// Internal to the data layer (it is what JsonDocument::ToText uses).
// Compact JSON text of a value, written the way the service's own JavaScript writer does:
// no white space; strings escape ", \, \b \t \n \f \r and, as \u with lower-case hex, the
// remaining C0 and C1 controls and the invisible format characters (U+00AD, U+0600-0604,
// U+070F, U+17B4-17B5, U+200C-200F, U+2028-202F, U+2060-206F, U+FEFF, U+FFF0-FFFF); every
// other character (the slash and all non-ASCII included) as it is. Numbers as ECMAScript
// writes them; non-finite numbers as null. Absent (discarded) members are left out; absent
// array elements are written as null.
std::string WriteJson(const nlohmann::ordered_json& value);

// A double as ECMAScript's Number-to-String writes it (shortest round-trip digits; plain
// digits for whole numbers below 10^21; exponent form beyond).
std::string EcmaNumberText(double value);

}  // namespace wxp

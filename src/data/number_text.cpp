/*
 * Converts trimmed text to a double, returning 0 when any character is left unread or the text
 * cannot be parsed.
 */
#include "data/number_text.h"

#include <charconv>
#include <system_error>

namespace wxp {

double NumberInText(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // std::from_chars rejects a leading '+', so it is stripped here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Requiring a digit, '-' or '.' first keeps from_chars from accepting words such as "inf" or
    // "nan".
    if (s.empty() ||
        !(s.front() == '-' || s.front() == '.' || (s.front() >= '0' && s.front() <= '9')))
        return 0;
    double result = 0;
    const auto r =
        std::from_chars(s.data(), s.data() + s.size(), result, std::chars_format::general);
    // A parse error, including a value too large for a double, gives 0, and so does any trailing
    // character.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
    return result;
}

}  // namespace wxp

#include "data/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace wxp {
namespace {

using Json = nlohmann::ordered_json;

// Receives a BMP code point, or 0x10000 for any four-byte character, so nothing above U+FFFF is
// ever selected.
bool EscapedAsHex(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x600 && cp <= 0x604) ||
           cp == 0x70F || cp == 0x17B4 || cp == 0x17B5 || (cp >= 0x200C && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF0 && cp <= 0xFFFF);
}

// Only four hex digits are written, which is enough because EscapedAsHex accepts no code point
// above 0xFFFF.
void AppendHexEscape(std::string& out, uint32_t cp) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {
        '\\',          'u', kHex[(cp >> 12) & 0xF], kHex[(cp >> 8) & 0xF], kHex[(cp >> 4) & 0xF],
        kHex[cp & 0xF]};
    out.append(escape, 6);
}

// Strings held by a document are valid UTF-8 (parsed or validated on the way in), so a lead
// byte is always followed by its continuation bytes.
void WriteString(std::string& out, const std::string& s) {
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    // Characters that need no escape are not copied one by one; they are appended in one piece
    // when an escape or the end is reached.
    size_t run = 0;  // start of the pending stretch written unchanged
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t len = 1;
        uint32_t cp = c;
        // Decodes the character's code point from its lead and continuation bytes only far enough
        // to test it against the escape tables.
        if (c >= 0x80) {
            if (c >= 0xF0) {
                len = 4;
                cp = 0x10000;  // beyond the BMP: never escaped
            } else if (c >= 0xE0) {
                len = 3;
                // The bounds check keeps the decode inside the string; a cut-off sequence keeps
                // its lead byte as cp.
                if (i + 2 < n)
                    cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            } else {
                len = 2;
                if (i + 1 < n) cp = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            }
        }
        const char* named = nullptr;
        switch (cp) {
            case '"':
                named = "\\\"";
                break;
            case '\\':
                named = "\\\\";
                break;
            case '\b':
                named = "\\b";
                break;
            case '\t':
                named = "\\t";
                break;
            case '\n':
                named = "\\n";
                break;
            case '\f':
                named = "\\f";
                break;
            case '\r':
                named = "\\r";
                break;
            default:
                break;
        }
        if (named || EscapedAsHex(cp)) {
            // Flushes the unchanged stretch before the escape so output order matches input order.
            out.append(s, run, i - run);
            if (named) {
                out.append(named);
            } else {
                AppendHexEscape(out, cp);
            }
            // The escaped character's bytes are skipped by starting the next stretch after them.
            run = i + len;
        }
        i += len;
    }
    out.append(s, run, std::string::npos);
    out.push_back('"');
}

void Write(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Discarded members are skipped before the comma is decided, so none leaves a
                // stray or doubled comma.
                if (it.value().is_discarded()) continue;
                if (!first) out.push_back(',');
                first = false;
                WriteString(out, it.key());
                out.push_back(':');
                Write(out, it.value());
            }
            out.push_back('}');
            break;
        }
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& element : v) {
                if (!first) out.push_back(',');
                first = false;
                Write(out, element);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::string:
            WriteString(out, v.get_ref<const std::string&>());
            break;
        case Json::value_t::boolean:
            out.append(v.get<bool>() ? "true" : "false");
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // Integer and unsigned values are also converted to double, so 5 and 5.0 both come out
            // as "5".
            out.append(EcmaNumberText(v.get<double>()));
            break;
        default:
            out.append("null");
            break;  // null, and absent elements of arrays
    }
}

}  // namespace

std::string EcmaNumberText(double value) {
    if (!std::isfinite(value)) return "null";
    // Negative zero compares equal to 0, so it is written as "0" without a sign.
    if (value == 0) return "0";  // also -0
    std::string out;
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    // Shortest round-trip digits in the form d.ddde±x give the digits and the exponent.
    char buffer[64];
    // Scientific format with no precision gives the shortest digits that read back to the same
    // double, e.g. 1.5 gives "1.5e+00" and 0.001 gives "1e-03".
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<size_t>(r.ptr - buffer));
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    // atoi accepts the sign that to_chars writes, so "+02" reads as 2 and "-03" as -3.
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // the decimal point stands after n digits
    // Whole numbers: 123 gives digits "123" with n = 3 and prints "123"; 1e20 gives digits "1"
    // with n = 21 and 20 zeros are appended.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

// Builds the text into a single string that the recursive writers append to.
std::string WriteJson(const Json& value) {
    std::string out;
    Write(out, value);
    return out;
}

}  // namespace wxp

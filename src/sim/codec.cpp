/*
 * Text and byte helpers for a simulated web service: Base64 and MD5-hex encoding, HTML escaping,
 * percent decoding and encoding, and splitting of query strings and Cookie headers into ordered
 * name/value pairs. ParseQuery leans on PercentDecode, and Lookup searches the Pairs that either
 * parser returns. The functions hold no state.
 */
#include "sim/codec.h"

#include <openssl/evp.h>

namespace wxp::sim {

std::string Base64(std::string_view bytes) {
    // EVP_EncodeBlock writes 4 characters for each started 3-byte group plus a closing NUL, so 5
    // bytes need 4*((5+2)/3)+1 = 9 chars. The resize to the returned length, 8 here, drops that
    // NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // On a failed digest the result is an empty string, not 32 digits, so callers can tell failure
    // apart.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // Each digest byte becomes two digits, high nibble first: 0xA7 gives "a7".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string HtmlEscape(std::string_view text, Quotes quotes) {
    std::string out;
    // Only a lower bound, since each escaped character grows to an entity.
    out.reserve(text.size());
    // One pass over the input, so an '&' written as part of an entity is never escaped a second
    // time.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                // With Quotes::Kept the quote passes through unchanged, which is enough for text
                // between tags.
                out += quotes == Quotes::Escaped ? "&quot;" : "\"";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// Returns -1 for anything that is not a hex digit; PercentDecode tests for this before using the
// value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips only spaces, not tabs or other whitespace.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist and be hex; otherwise the '%' is copied literally, so "%4G" and a
        // trailing "%4" stay as they are, while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps c >> 4 in 0..15 for bytes above 0x7F; '+' (0x2B) becomes
    // "%2B" and a space "%20".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Pairs ParseQuery(std::string_view query) {
    Pairs out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        // Splitting on '&' before decoding means an encoded "%26" inside a value does not start a
        // new pair.
        std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Empty items such as the one in "a=1&&b=2" are skipped.
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            // A bare name gets an empty value; only the first '=' splits, so "a=b=c" yields {a,
            // b=c}.
            out.emplace_back(PercentDecode(item), std::string{});
        } else {
            out.emplace_back(PercentDecode(item.substr(0, eq)), PercentDecode(item.substr(eq + 1)));
        }
    }
    return out;
}

Pairs ParseCookieHeader(std::string_view header) {
    Pairs out;
    while (!header.empty()) {
        const auto semi = header.find(';');
        // The item is trimmed at both ends and the name again before '=', but spaces after '='
        // stay, so " a = 1" yields {"a", " 1"}.
        std::string_view item = Trim(header.substr(0, semi));
        header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            out.emplace_back(std::string(item), std::string{});
        } else {
            out.emplace_back(std::string(Trim(item.substr(0, eq))),
                             std::string(item.substr(eq + 1)));
        }
    }
    return out;
}

std::string Lookup(const Pairs& pairs, std::string_view key, bool* found) {
    // Linear scan; with duplicate keys the first pair wins.
    for (const auto& [k, v] : pairs) {
        if (k == key) {
            if (found) *found = true;
            return v;
        }
    }
    if (found) *found = false;
    return {};
}

}  // namespace wxp::sim

/*
 * Turns text into percent-encoded bytes and back. UrlEncode and UrlEncodeUtf8 choose a
 * keep-predicate, may first pass the text through ReplaceInvalidUtf8, and then hand both to
 * PercentEncode, which walks the bytes once. UrlDecode reverses this and can check the decoded
 * bytes as UTF-8 again.
 */
#include "data/url_encoding.h"

#include "data/encoding.h"

namespace wxp {
namespace {

bool IsAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsUnreserved(unsigned char c) {
    return IsAlnum(c) || c == '-' || c == '.';
}

bool KeepNone(unsigned char) {
    return false;
}

}  // namespace

std::string PercentEncode(std::string_view bytes, KeptByte keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Reserves room for the worst case, in which every byte becomes three characters.
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (keep(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high nibble comes first, so byte 0x2F gives "%", "2", "F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string UrlEncode(std::string_view text, bool keepUnreserved, bool viaUtf8) {
    if (text.empty()) return {};
    const std::string bytes = viaUtf8 ? ReplaceInvalidUtf8(text) : std::string(text);
    return PercentEncode(bytes, keepUnreserved ? IsUnreserved : KeepNone);
}

std::string UrlEncodeUtf8(std::string_view text) {
    if (text.empty()) return {};
    return PercentEncode(ReplaceInvalidUtf8(text), IsAlnum);
}

std::string UrlDecode(std::string_view text, bool fromUtf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" needs two characters after it, so index i + 2 must exist; a "%4" at the very end
        // is copied unchanged.
        const int high = (text[i] == '%' && i + 2 < text.size()) ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            // For example, "%2f" and "%2F" both give byte 0x2F, and the two digits consumed are
            // then skipped.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return fromUtf8 ? ReplaceInvalidUtf8(out) : out;
}

}  // namespace wxp

#include "data/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace wxp {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when ill-formed; in that
// case `*subpart` receives the length of the maximal ill-formed subpart to replace (>= 1).
size_t SequenceLength(std::string_view s, size_t* subpart) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        *subpart = 1;
        return 0;
    }
    size_t i = 1;
    for (; i < need && i < s.size(); ++i) {
        const unsigned char lower = i == 1 ? lo : 0x80;
        const unsigned char upper = i == 1 ? hi : 0xBF;
        if (b(i) < lower || b(i) > upper) break;
    }
    if (i == need) return need;
    *subpart = i;
    return 0;
}

std::string Validate(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t runStart = 0;  // start of the pending run of good bytes, copied in one go
    size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t bad = 0;
        const size_t len = SequenceLength(text.substr(i), &bad);
        if (len) {
            i += len;
            continue;
        }
        out.append(text.substr(runStart, i - runStart));
        out.append(kReplacement);
        i += bad;
        runStart = i;
    }
    out.append(text.substr(runStart));
    return out;
}

}  // namespace

std::string ReplaceInvalidUtf8(std::string_view bytes) {
    return Validate(bytes);
}

std::size_t Utf8CharLength(std::string_view text) {
    if (text.empty()) return 0;
    size_t bad = 0;
    return SequenceLength(text, &bad);
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8CharLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

long GbkByteLength(std::string_view text) {
    long n = 0;
    for (unsigned char c : text) {
        if (c < 0x80) {
            n += 1;
        } else if ((c & 0xC0) != 0x80) {
            n += 2;  // a lead byte starts one non-ASCII character
        }
    }
    return n;
}

std::string Utf8ToGbk(std::string_view text) {
    const std::string valid = Validate(text);
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    out.reserve(valid.size());
    char buffer[256];
    char* in = const_cast<char*>(valid.data());
    size_t inLeft = valid.size();
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1) && errno == EILSEQ) {
            // The input is valid UTF-8, so this is a character GBK lacks: skip it whole.
            size_t bad = 0;
            const size_t len = SequenceLength(std::string_view(in, inLeft), &bad);
            const size_t skip = len ? len : bad;
            out.push_back('?');
            in += skip;
            inLeft -= skip;
        } else if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            break;  // EINVAL cannot happen on validated input; stop rather than spin
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace wxp

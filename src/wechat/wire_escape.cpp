#include "wechat/wire_escape.h"

#include <nlohmann/json.hpp>

#include "data/encoding.h"
#include "data/json_writer.h"
#include "data/url_encoding.h"

namespace wxp::wechat {

namespace {

bool KeptInQuery(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '@':
        case '_':
        case '+':
        case '/':
        case '=':
        case '%':
        case '-':
        case '.':
        case '~':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string JsonStringText(std::string_view value) {
    // The project's writer escapes exactly as the service's own client does; only the quotes
    // around the string are not wanted here.
    // The writer expects valid UTF-8; a broken sequence becomes U+FFFD instead of reaching it.
    const std::string quoted = WriteJson(nlohmann::ordered_json(ReplaceInvalidUtf8(value)));
    if (quoted.size() < 2) return {};
    return quoted.substr(1, quoted.size() - 2);
}

std::string QueryValueText(std::string_view value) {
    return PercentEncode(value, KeptInQuery);
}

std::string UinNumberText(std::string_view uin) {
    if (uin.empty() || uin.size() > 19) return "0";
    for (char c : uin) {
        if (c < '0' || c > '9') return "0";
    }
    return std::string(uin);
}

}  // namespace wxp::wechat

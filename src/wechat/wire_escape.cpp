/*
 * Percent-encodes reply values for use in queries, passing KeptInQuery to PercentEncode as the
 * test of which bytes stay.
 */
#include "wechat/wire_escape.h"

#include "data/url_encoding.h"

namespace wxp::wechat {

namespace {

// Bytes from 0x80 up reach the default branch and are encoded.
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

std::string QueryValueText(std::string_view value) {
    return PercentEncode(value, KeptInQuery);
}

}  // namespace wxp::wechat

/*
 * Produces the request header text of the service's own browser client. One function completes a
 * caller's block with the common lines it lacks; the other builds the fixed block for JSON
 * requests.
 */
#include "wechat/client_headers.h"

#include "data/text.h"

namespace wxp::wechat {
namespace {

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.63 Safari/537.36";

}  // namespace

std::string ClientHeaderBlock(std::string_view block, std::string_view address) {
    std::string full(block);
    // An empty block starts directly with the Accept line, so it gets no leading "\r\n"; a
    // non-empty block has each missing line appended after a "\r\n".
    if (full.empty()) {
        full = "Accept: */*";
    } else if (!ContainsText(full, "Accept:")) {
        full += "\r\nAccept: */*";
    }
    if (!ContainsText(full, "Referer:")) {
        full += "\r\nReferer: ";
        full += address;
    }
    if (!ContainsText(full, "Accept-Language:")) {
        full += "\r\nAccept-Language: zh-cn";
    }
    if (!ContainsText(full, "User-Agent:")) {
        full += "\r\nUser-Agent: ";
        full += kUserAgent;
    }
    if (!ContainsText(full, "Content-Type:")) {
        full += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return full;
}

std::string JsonHeaderBlock(std::string_view webHost) {
    const std::string host(webHost);
    std::string block = "Host: " + host +
                        "\r\nConnection: keep-alive"
                        "\r\nAccept: application/json, text/plain, */*"
                        "\r\nUser-Agent: ";
    block += kUserAgent;
    // The Referer is the web host's root over https, and Content-Type names UTF-8 JSON.
    block += "\r\nContent-Type: application/json;charset=UTF-8\r\nReferer: https://" + host + "/";
    return block;
}

}  // namespace wxp::wechat

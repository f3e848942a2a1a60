#pragma once
// The header lines the service expects from its own web page, for the request builder.

#include <string>
#include <string_view>

namespace wxp::wechat {

// The header lines of the service's own web client in a desktop browser, which is what the
// service expects to talk to: `block` (lines joined by "\r\n") completed with the Accept,
// Referer (`address`), Accept-Language, User-Agent and Content-Type lines it lacks, in that
// order. A line counts as present when its name and colon appear as written.
std::string ClientHeaderBlock(std::string_view block, std::string_view address);

// The six header lines of the JSON requests (webwxinit, webwxsendmsg).
std::string JsonHeaderBlock(std::string_view webHost);

}  // namespace wxp::wechat

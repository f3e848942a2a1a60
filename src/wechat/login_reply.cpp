#include "wechat/login_reply.h"

#include "data/text.h"

namespace wxp::wechat {

bool PlainUuid(std::string_view uuid) {
    if (uuid.empty() || uuid.size() > 64) return false;
    for (char c : uuid) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '_' && c != '=') return false;
    }
    return true;
}

std::string UuidFromJsLogin(std::string_view reply) {
    std::string uuid = ExtractBetween(reply, "gin.uuid = \"", "\"");
    if (!PlainUuid(uuid)) return {};
    return uuid;
}

namespace {

// The codes the caller acts on (see LoginPollReply) pass; anything else becomes "0". An expired
// code ("400": scanned but never confirmed in time, or simply too old) is kept apart so that
// the caller offers a fresh one, as for a time-out.
std::string KnownPollCode(std::string code) {
    if (code == "201" || code == "200" || code == "408" || code == "400") return code;
    return "0";
}

}  // namespace

LoginPollReply ReadLoginPollReply(std::string_view reply) {
    LoginPollReply read;
    read.code = KnownPollCode(ExtractBetween(reply, "window.code=", ";"));
    if (read.code == "201") {
        read.avatar = ExtractBetween(reply, "base64,", "'");
    } else if (read.code == "200") {
        read.redirect = ExtractBetween(reply, "redirect_uri=\"", "\"");
    }
    return read;
}

bool RedirectTrusted(const Endpoints& endpoints, std::string_view redirect) {
    return FindText(redirect, "https://", 1, true) == 1 &&
           HostAllowed(endpoints, WebHostFromRedirect(redirect));
}

}  // namespace wxp::wechat

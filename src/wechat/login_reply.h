#pragma once
// Reading the QR login's replies, apart from the exchanges: the code request's uuid and what a
// login-state poll answers.

#include <string>
#include <string_view>

#include "wechat/endpoints.h"

namespace wxp::wechat {

// True for a uuid made only of the characters the service's own uuids are made of (letters,
// digits, "-", "_", "="), at most 64 of them: one that may go into an address, a prompt line
// and a program's arguments as it is.
bool PlainUuid(std::string_view uuid);

// The uuid of a jslogin reply; empty when it holds none or one that is not plain.
std::string UuidFromJsLogin(std::string_view reply);

struct LoginPollReply {
    // "408" (not used, a new code is wanted), "400" (expired), "201" (scanned), "200"
    // (confirmed), "0" for anything else.
    std::string code;
    std::string avatar;    // with "201": the Base64 text of the phone owner's avatar
    std::string redirect;  // with "200": the redirect address as the reply gives it, unjudged
};

LoginPollReply ReadLoginPollReply(std::string_view reply);

// True when a confirmed login's redirect leads over HTTPS to the service's own hosts. The
// credential page, every session request and the cookie jar would follow it.
bool RedirectTrusted(const Endpoints& endpoints, std::string_view redirect);

}  // namespace wxp::wechat

// The QR login's replies read as the login reads them: the code request's uuid and the
// login-state poll (code, avatar, redirect), then the redirect judged and stored through the
// session exactly as a confirmed poll does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/base64.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "wechat/endpoints.h"
#include "wechat/login_reply.h"
#include "wechat/web_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using wxp::fuzz::Require;
    const std::string reply = wxp::fuzz::ReplyText(data, size);

    wxp::wechat::WebSession session;
    session.SetUuid(wxp::wechat::UuidFromJsLogin(reply));
    const wxp::wechat::LoginPollReply read = wxp::wechat::ReadLoginPollReply(reply);
    Require(read.code == "408" || read.code == "400" || read.code == "201" || read.code == "200" ||
                read.code == "0",
            "the poll's code is one the login knows");
    Require(read.avatar.empty() || read.code == "201", "an avatar only with a scan");
    Require(read.redirect.empty() || read.code == "200", "a redirect only with a confirmation");
    Require(wxp::Base64Decode(read.avatar).size() <= reply.size(),
            "the avatar comes out of the reply");

    static const wxp::wechat::Endpoints endpoints{"login.wx.localhost", "login.weixin.localhost",
                                                  "wx.localhost", "webpush.", "file."};
    const bool trusted = wxp::wechat::RedirectTrusted(endpoints, read.redirect);
    session.SetLoginRedirect(trusted ? read.redirect : std::string(), endpoints);
    Require(session.WebHost().find('/') == std::string::npos, "a web host holds no slash");
    Require(session.PushHost().starts_with(endpoints.PushHostPrefix), "a push host is prefixed");
    return 0;
}

// The QR login's replies: the code request (uuid) and the login-state poll (code, avatar,
// redirect and the hosts taken from it). The exchanges themselves live in PollLoginState and
// RequestQrCode; this reads a reply with the same helpers and markers, then stores the redirect
// through the session exactly as a confirmed poll does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/base64.h"
#include "data/encoding.h"
#include "data/text.h"
#include "fuzz_support.h"
#include "wechat/endpoints.h"
#include "wechat/web_session.h"

namespace {

using wxp::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply =
        wxp::Utf8BytesToLocal(std::string(reinterpret_cast<const char*>(data), size));

    const std::string uuid = wxp::ExtractBetween(reply, "gin.uuid = \"", "\"");
    const std::string code = wxp::ExtractBetween(reply, "window.code=", ";");
    const std::string avatar = wxp::Base64Decode(wxp::ExtractBetween(reply, "base64,", "'"));
    Require(avatar.size() <= reply.size(), "the avatar comes out of the reply");

    static const wxp::wechat::Endpoints endpoints{"login.wx.localhost", "login.weixin.localhost",
                                                  "wx.localhost", "webpush.", "file."};
    const std::string redirect = wxp::ExtractBetween(reply, "redirect_uri=\"", "\"");
    wxp::wechat::WebSession session;
    session.SetUuid(uuid);
    session.SetLoginRedirect(redirect, endpoints);
    Require(session.WebHost().find('/') == std::string::npos, "a web host holds no slash");
    Require(session.PushHost().starts_with(endpoints.PushHostPrefix), "a push host is prefixed");
    (void)code;
    return 0;
}

#include "data/encoding.h"
#include "data/json_document.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

int SetRemarkName(WeChatContext& ctx, std::string_view userName, std::string_view remarkName) {
    WebSession& session = ctx.session;
    const SessionCredentials cred = session.Credentials();

    JsonDocument body;
    detail::SetVerbatim(body, "UserName", userName);
    body.SetNumber("CmdId", 2);  // change the remark name
    detail::SetVerbatim(body, "RemarkName", remarkName);
    detail::SetBaseRequest(body, cred, detail::NewDeviceId());

    // The only action address without a pass_ticket.
    net::HttpRequest request;
    request.Open("POST", "https://" + session.WebHost() + "/cgi-bin/mmwebwx-bin/webwxoplog");
    request.SetHeadersWithDefaults();
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body.ToText());
    return detail::IsAccepted(Utf8BytesToLocal(request.ResponseBody())) ? 1 : 0;
}

}  // namespace wxp::wechat

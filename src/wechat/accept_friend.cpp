#include "data/encoding.h"
#include "data/json_document.h"
#include "data/time_stamp.h"
#include "data/url_encoding.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

int AcceptFriend(WeChatContext& ctx, std::string_view userName, std::string_view ticket) {
    WebSession& session = ctx.session;
    const SessionCredentials cred = session.Credentials();

    JsonDocument body;
    detail::SetBaseRequest(body, cred, detail::NewDeviceId());
    body.SetNumber("Opcode", 3);  // accept a request
    body.SetNumber("VerifyUserListSize", 1);
    body.Set("VerifyContent", "");
    body.SetNumber("SceneListCount", 1);
    detail::SetVerbatim(body, "skey", cred.Skey);
    body.Set("SceneList", "[33]", true);  // the web client's own scene
    JsonDocument entry;
    detail::SetVerbatim(entry, "Value", userName);
    detail::SetVerbatim(entry, "VerifyUserTicket", ticket);
    body.Set("VerifyUserList", "[]", true);
    body.Push(entry.ToText(), "VerifyUserList", true);

    // This address, unlike the send requests', carries the pass ticket percent-encoded.
    net::HttpRequest request;
    request.Open("POST", "https://" + session.WebHost() +
                             "/cgi-bin/mmwebwx-bin/webwxverifyuser?r=" +
                             TimestampText(false, ctx.GetClock()) +
                             "&pass_ticket=" + UrlEncode(cred.PassTicket, true, true));
    request.SetHeadersWithDefaults();
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body.ToText());
    return detail::IsAccepted(Utf8BytesToLocal(request.ResponseBody())) ? 1 : 0;
}

}  // namespace wxp::wechat

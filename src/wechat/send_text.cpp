#include "data/json_document.h"
#include "data/text.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

int SendText(WeChatContext& ctx, std::string& text, std::string_view fromUserName,
             std::string_view toUserName) {
    WebSession& session = ctx.session;
    const SessionCredentials cred = session.Credentials();
    const std::string webHost = session.WebHost();

    // The receiver gets the text exactly as typed, backslashes included; line breaks travel as
    // the JSON escapes \r and \n. The caller gets back the one-line form it shows in the event
    // log, with each line break written as a backslash sequence.
    const std::string content = text;
    text = ReplaceAll(ReplaceAll(text, "\r", "\\r"), "\n", "\\n");

    JsonDocument body;
    detail::SetBaseRequest(body, cred, detail::NewDeviceId());
    detail::SetOutgoingMessage(body, ctx.GetClock(), 1, "Content", content, fromUserName,
                               toUserName);

    net::HttpRequest request;
    request.Open("POST", "https://" + webHost +
                             "/cgi-bin/mmwebwx-bin/webwxsendmsg?pass_ticket=" + cred.PassTicket);
    request.SetHeaders(JsonHeaderBlock(webHost));
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body.ToText());
    session.CookieJar().Merge(request.ResponseCookies());
    return detail::IsAccepted(request.ResponseText()) ? 1 : 0;
}

}  // namespace wxp::wechat

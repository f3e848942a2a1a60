#include "wechat/action_exchange.h"

#include <string>

#include "data/time_stamp.h"
#include "data/url_encoding.h"
#include "wechat/action_support.h"
#include "wechat/client_headers.h"
#include "wechat/sign_out.h"
#include "wechat/wire_escape.h"

namespace wxp::wechat::detail {

namespace {

enum class PassTicketForm {
    None,     // no pass_ticket in the address
    AsGiven,  // as the login gave it (already percent-encoded), only query syntax escaped
    Encoded,  // percent-encoded once more
};

enum class HeaderForm {
    JsonBlock,  // the six lines of JsonHeaderBlock
    Defaults,   // the request object's default lines
};

struct Route {
    JsonAction action;
    std::string_view path;  // after the web host, with any fixed query
    bool stampFirst;        // "r=" and the millisecond time stamp before the pass ticket
    PassTicketForm passTicket;
    HeaderForm headers;
    bool mergeReplyCookies;
};

// Every JSON action's address and request form. The last column says whose reply cookies are
// merged into the session's jar: only the two message sends merge (the service may renew the
// session's cookies on them); accepting a friend, inviting into a group and setting a remark
// leave the jar as it is.
constexpr Route kRoutes[] = {
    {JsonAction::SendText, "/cgi-bin/mmwebwx-bin/webwxsendmsg", false, PassTicketForm::AsGiven,
     HeaderForm::JsonBlock, true},
    {JsonAction::AcceptFriend, "/cgi-bin/mmwebwx-bin/webwxverifyuser", true,
     PassTicketForm::Encoded, HeaderForm::Defaults, false},
    {JsonAction::SendImageMessage, "/cgi-bin/mmwebwx-bin/webwxsendmsgimg?fun=async&f=json", false,
     PassTicketForm::AsGiven, HeaderForm::Defaults, true},
    {JsonAction::InviteMember, "/cgi-bin/mmwebwx-bin/webwxupdatechatroom?fun=invitemember", false,
     PassTicketForm::AsGiven, HeaderForm::Defaults, false},
    {JsonAction::SetRemarkName, "/cgi-bin/mmwebwx-bin/webwxoplog", false, PassTicketForm::None,
     HeaderForm::Defaults, false},
};

const Route& RouteOf(JsonAction action) {
    for (const Route& route : kRoutes) {
        if (route.action == action) return route;
    }
    return kRoutes[0];  // every action has its row
}

std::string Address(const Route& route, const std::string& webHost, const SessionCredentials& cred,
                    Clock& clock) {
    std::string address = "https://" + webHost + std::string(route.path);
    auto addParameter = [&address](const std::string& parameter) {
        address += address.find('?') == std::string::npos ? "?" : "&";
        address += parameter;
    };
    if (route.stampFirst) addParameter("r=" + TimestampText(false, clock));
    switch (route.passTicket) {
        case PassTicketForm::None:
            break;
        case PassTicketForm::AsGiven:
            addParameter("pass_ticket=" + QueryValueText(cred.PassTicket));
            break;
        case PassTicketForm::Encoded:
            addParameter("pass_ticket=" + UrlEncode(cred.PassTicket, true, true));
            break;
    }
    return address;
}

}  // namespace

ExchangeResult NotSentSessionEnded() {
    return ExchangeResult{Outcome::SignedOut};
}

ExchangeResult FinishJsonExchange(WeChatContext& ctx, const net::HttpRequest& request,
                                  JsonDocument* reply) {
    return ConfirmSignOut(ctx, NoteExchange(ctx, JudgeJsonReply(request, reply)));
}

ActionRequest::ActionRequest(WeChatContext& ctx, JsonAction action)
    : ctx_(ctx), action_(action), cred_(ctx.session.Credentials()) {}

void ActionRequest::AddBaseRequest(std::string_view deviceId) {
    SetBaseRequest(body_, cred_, deviceId);
}

ExchangeResult ActionRequest::Send(JsonDocument* reply) {
    net::HttpRequest request(ctx_.session.Transfers());
    return Send(request, reply);
}

ExchangeResult ActionRequest::Send(net::HttpRequest& request, JsonDocument* reply) {
    if (reply != nullptr) reply->Parse("null");
    WebSession& session = ctx_.session;
    if (session.SessionEnded) return NotSentSessionEnded();

    const Route& route = RouteOf(action_);
    const std::string webHost = session.WebHost();
    request.Open("POST", Address(route, webHost, cred_, ctx_.GetClock()));
    if (route.headers == HeaderForm::JsonBlock) {
        request.SetHeaders(JsonHeaderBlock(webHost));
    } else {
        SetClientHeaders(request);
    }
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body_.ToText());
    // Whatever the outcome: a refusal may still renew a cookie.
    if (route.mergeReplyCookies) session.CookieJar().Merge(request.ResponseCookies());
    return FinishJsonExchange(ctx_, request, reply);
}

}  // namespace wxp::wechat::detail

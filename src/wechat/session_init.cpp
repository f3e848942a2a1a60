#include "wechat/session_init.h"

#include <utility>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/text.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/client_headers.h"
#include "wechat/init_replies.h"
#include "wechat/outcome.h"
#include "wechat/session_retry.h"
#include "wechat/wire_escape.h"

namespace wxp::wechat {

namespace {

// The service answers webwxinit only for this fixed r; it is not a nonce.
constexpr const char* kInitR = "1985536057";

// The credential page of the redirect address. The redirect's ticket serves one login: a page
// that answered is not asked for again, whatever it held.
ExchangeResult FetchCredentials(WeChatContext& ctx, const std::string& redirect,
                                SessionCredentials& cred) {
    WebSession& session = ctx.session;
    net::HttpRequest request(ctx.session.Transfers());
    request.Open("GET", redirect + "&fun=new&version=v2&lang=zh_CN");
    SetClientHeaders(request);
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody();
    const std::string credentialXml = request.ResponseText();
    session.CookieJar().Merge(request.ResponseCookies());

    cred = CredentialsFromPage(credentialXml, session.CookieJar().Text());
    return NoteExchange(ctx, JudgeCredentialPage(JudgeTransport(request), credentialXml, cred));
}

// One webwxinit. `reply` receives the reply text and `doc` the parsed reply; a reply without a
// sync key is no usable session, however its Ret reads.
ExchangeResult Initialise(WeChatContext& ctx, const SessionCredentials& cred,
                          const std::string& webHost, std::string& reply, JsonDocument& doc) {
    WebSession& session = ctx.session;
    // The template's plain substitution, in its order; each value escaped as a JSON string so
    // that what the service sent cannot add members of its own (its usual values go out as
    // they came).
    std::string body =
        R"({"BaseRequest":{"Uin":"[wxuin]","Sid":"[wxsid]","Skey":"[skey]","DeviceID":"[deviceid]"}})";
    body = ReplaceAll(body, "[wxuin]", JsonStringText(cred.Uin));
    body = ReplaceAll(body, "[wxsid]", JsonStringText(cred.Sid));
    body = ReplaceAll(body, "[skey]", JsonStringText(cred.Skey));
    body = ReplaceAll(body, "[deviceid]", detail::NewDeviceId());

    net::HttpRequest request(ctx.session.Transfers());
    request.Open("POST", "https://" + webHost + "/cgi-bin/mmwebwx-bin/webwxinit?r=" + kInitR +
                             "&lang=zh_CN&pass_ticket=" + QueryValueText(cred.PassTicket));
    request.SetHeaders(JsonHeaderBlock(webHost));
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body);
    session.CookieJar().Merge(request.ResponseCookies());
    reply = ReplaceInvalidUtf8(request.ResponseBody());

    ExchangeResult result = JudgeJsonReply(request, &doc);
    if (result.Ok() && detail::SyncKeyText(doc).empty()) result.outcome = Outcome::BrokenReply;
    return NoteExchange(ctx, result);
}

// The account's own picture. Only a path on the web host is fetched: the reply's text is put
// after the host, and anything else there would send the session's cookies elsewhere.
std::string FetchHeadImage(WeChatContext& ctx, const std::string& webHost,
                           const std::string& headPath) {
    if (headPath.empty() || headPath.front() != '/') return {};
    net::HttpRequest request(ctx.session.Transfers());
    request.Open("GET", "https://" + webHost + headPath);
    SetClientHeaders(request);
    request.SetCookies(ctx.session.CookieJar().Text());
    request.SendTextBody();
    // An error page is no picture; a missing one is no failure of the login either.
    if (!NoteExchange(ctx, JudgeTransport(request)).Ok()) return {};
    return request.ResponseBody();
}

}  // namespace

ExchangeResult InitWithCredentials(WeChatContext& ctx, int tries, std::string& nickName,
                                   std::string& headImage) {
    WebSession& session = ctx.session;
    const SessionCredentials cred = session.Credentials();
    const std::string webHost = session.WebHost();
    std::string reply;
    JsonDocument doc;
    ExchangeResult init =
        RetrySessionStep(ctx, tries, [&] { return Initialise(ctx, cred, webHost, reply, doc); });
    if (!init.Ok()) return init;
    InitReply read = ReadInitReply(reply, doc);
    // A fresh session's key, never appended to an earlier one's.
    session.SetSyncKeyText(std::move(read.syncKey));
    headImage = FetchHeadImage(ctx, webHost, read.headImagePath);
    session.SetOwnUserName(std::move(read.ownUserName));
    if (read.nickName.empty()) {
        init.outcome = Outcome::BrokenReply;
        return init;
    }
    nickName = std::move(read.nickName);
    session.SetChatsToRefresh(std::move(read.chats));
    return init;
}

bool InitSession(WeChatContext& ctx, std::string& nickName, std::string& headImage) {
    WebSession& session = ctx.session;
    const std::string redirect = session.RedirectUrl();
    if (redirect.empty()) return false;

    // A confirmed scan is worth a few tries: a dropped connection or a reply cut short must not
    // cost the user a new scan.
    SessionCredentials cred;
    const ExchangeResult page = RetrySessionStep(
        ctx, kSessionStepTries, [&] { return FetchCredentials(ctx, redirect, cred); });
    if (!page.Ok()) return false;
    session.SetCredentials(cred);
    return InitWithCredentials(ctx, kSessionStepTries, nickName, headImage).Ok();
}

}  // namespace wxp::wechat

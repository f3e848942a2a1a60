#include "wechat/session_init.h"

#include <utility>

#include "data/encoding.h"
#include "data/json_document.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/init_replies.h"
#include "wechat/outcome.h"
#include "wechat/request_builder.h"
#include "wechat/session_retry.h"

namespace wxp::wechat {

namespace {

// The credential page of the redirect address. The redirect's ticket serves one login: a page
// that answered is not asked for again, whatever it held.
ExchangeResult FetchCredentials(WeChatContext& ctx, const std::string& redirect,
                                SessionCredentials& cred) {
    WebSession& session = ctx.session;
    net::HttpRequest request(ctx.session.Transfers());
    SendWire(request, RequestBuilder(ctx).CredentialPage(redirect));
    const std::string credentialXml = request.ResponseText();
    session.CookieJar().Merge(request.ResponseCookies());

    cred = CredentialsFromPage(credentialXml, session.CookieJar().Text());
    return NoteExchange(ctx, JudgeCredentialPage(JudgeTransport(request), credentialXml, cred));
}

// One webwxinit. `reply` receives the reply text and `doc` the parsed reply; a reply without a
// sync key is no usable session, however its Ret reads.
ExchangeResult Initialise(WeChatContext& ctx, const RequestBuilder& build, std::string& reply,
                          JsonDocument& doc) {
    WebSession& session = ctx.session;
    net::HttpRequest request(ctx.session.Transfers());
    SendWire(request, build.Init(detail::NewDeviceId()));
    session.CookieJar().Merge(request.ResponseCookies());
    reply = ReplaceInvalidUtf8(request.ResponseBody());

    ExchangeResult result = JudgeJsonReply(request, &doc);
    if (result.Ok() && detail::SyncKeyText(doc).empty()) result.outcome = Outcome::BrokenReply;
    return NoteExchange(ctx, result);
}

// The account's own picture. Only a path on the web host is fetched: the reply's text is put
// after the host, and anything else there would send the session's cookies elsewhere.
std::string FetchHeadImage(WeChatContext& ctx, const RequestBuilder& build,
                           const std::string& headPath) {
    if (headPath.empty() || headPath.front() != '/') return {};
    net::HttpRequest request(ctx.session.Transfers());
    SendWire(request, build.HeadImage(headPath));
    // An error page is no picture; a missing one is no failure of the login either.
    if (!NoteExchange(ctx, JudgeTransport(request)).Ok()) return {};
    return request.ResponseBody();
}

}  // namespace

ExchangeResult InitWithCredentials(WeChatContext& ctx, int tries, std::string& nickName,
                                   std::string& headImage) {
    WebSession& session = ctx.session;
    // One login's credentials and host for every try and the head image.
    const RequestBuilder build(ctx);
    std::string reply;
    JsonDocument doc;
    ExchangeResult init =
        RetrySessionStep(ctx, tries, [&] { return Initialise(ctx, build, reply, doc); });
    if (!init.Ok()) return init;
    InitReply read = ReadInitReply(reply, doc);
    // A fresh session's key, never appended to an earlier one's.
    session.SetSyncKeyText(std::move(read.syncKey));
    headImage = FetchHeadImage(ctx, build, read.headImagePath);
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

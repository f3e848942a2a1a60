#include "wechat/login.h"

#include <utility>

#include "data/base64.h"
#include "data/text.h"
#include "net/http_request.h"
#include "wechat/login_driver.h"
#include "wechat/login_reply.h"
#include "wechat/outcome.h"
#include "wechat/request_builder.h"

namespace wxp::wechat {

namespace {

// Notes the exchange for the reachability lines; true when a response came at all.
bool Answered(WeChatContext& ctx, const net::HttpRequest& request) {
    return NoteExchange(ctx, JudgeTransport(request)).failure == net::TransportFailure::None;
}

// The redirect's host as the prompt box may show it: printable ASCII only, and not too long, for
// the text comes from a reply that was just found untrustworthy.
std::string ShownHost(std::string_view host) {
    std::string shown;
    for (char c : host.substr(0, 80)) {
        if (c > ' ' && c < 0x7F) shown.push_back(c);
    }
    return shown;
}

// The confirmed login's redirect, when it leads to the service's own hosts; empty otherwise,
// and said so.
std::string TrustedRedirect(WeChatContext& ctx, const std::string& redirect) {
    if (redirect.empty()) return {};
    if (RedirectTrusted(ctx.endpoints, redirect)) return redirect;
    ctx.Notify(domain::notice::RedirectRefused{ShownHost(WebHostFromRedirect(redirect))});
    return {};
}

}  // namespace

std::string RequestQrCode(WeChatContext& ctx) {
    WebSession& session = ctx.session;
    net::HttpRequest request(ctx.session.Transfers());
    const RequestBuilder build(ctx);

    // Every QR code begins a new login: the jar starts over with what the first visit sets,
    // so nothing of an ended session is sent along.
    SendWire(request, build.FirstVisit());
    if (!Answered(ctx, request)) {
        // Nothing answers: there is no code to show, and the caller asks again later.
        session.SetUuid({});
        return {};
    }
    session.CookieJar().Replace(request.ResponseCookies());

    SendWire(request, build.JsLogin());
    Answered(ctx, request);
    const std::string reply = request.ResponseText();
    session.CookieJar().Merge(request.ResponseCookies());
    // A uuid goes into addresses, the prompt and a program's arguments: one that is not made of
    // the service's own characters makes the request a failed one.
    session.SetUuid(UuidFromJsLogin(reply));
    if (session.Uuid().empty()) return {};

    SendWire(request, build.QrImage());
    Answered(ctx, request);
    std::string image = request.ResponseBody();
    session.CookieJar().Merge(request.ResponseCookies());
    return image;
}

std::string PollLoginState(WeChatContext& ctx, std::string& avatar) {
    WebSession& session = ctx.session;
    const Endpoints& ep = ctx.endpoints;
    net::HttpRequest request(ctx.session.Transfers());

    SendWire(request, RequestBuilder(ctx).LoginPoll());
    Answered(ctx, request);
    const std::string reply = request.ResponseText();
    session.CookieJar().Merge(request.ResponseCookies());

    LoginPollReply read = ReadLoginPollReply(reply);
    ctx.Workers().PumpWait(1000);

    if (read.code == "201") avatar = std::move(read.avatar);
    if (read.code == "200") session.SetLoginRedirect(TrustedRedirect(ctx, read.redirect), ep);
    return read.code;
}

bool WaitForConfirmation(WeChatContext& ctx) {
    // The only ways out are the phone's confirmation and shutdown: an unanswered or failed poll
    // is simply asked again, so the loop recovers by itself when the service comes back.
    while (!ctx.Workers().ShutdownRequested()) {
        std::string avatar;
        std::string result;
        if (ctx.session.Uuid().empty()) {
            // No QR code was obtained (the service could not be reached when it was asked
            // for): there is nothing the phone could scan and no poll could ever answer 408
            // for it, so a code is asked for again after the round's usual wait.
            if (!ctx.Workers().PumpWait(1000)) return false;
            result = "408";
        } else {
            result = PollLoginState(ctx, avatar);
        }
        if (!ctx.Workers().PumpWait(1000)) return false;

        if (result == "408" || result == "400") {
            OfferQrCode(ctx);
        } else if (result == "201") {
            ctx.Model().account.SetPicture(Base64Decode(avatar));
            ctx.Notify(domain::notice::ConfirmOnPhone{});
        } else if (result == "200") {
            return true;
        }
    }
    return false;
}

}  // namespace wxp::wechat

#include "wechat/action_exchange.h"

#include "wechat/sign_out.h"

namespace wxp::wechat::detail {

namespace {

// Only the two message sends take the reply's cookies into the jar (the service may renew the
// session's cookies on them); accepting a friend, inviting into a group and setting a remark
// leave the jar as it is.
bool MergesReplyCookies(JsonAction action) {
    return action == JsonAction::SendText || action == JsonAction::SendImageMessage;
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
    : ctx_(ctx), action_(action), builder_(ctx) {}

void ActionRequest::AddBaseRequest(std::string_view deviceId) {
    wechat::AddBaseRequest(body_, builder_.Credentials(), deviceId);
}

ExchangeResult ActionRequest::Send(JsonDocument* reply) {
    net::HttpRequest request(ctx_.session.Transfers());
    return Send(request, reply);
}

ExchangeResult ActionRequest::Send(net::HttpRequest& request, JsonDocument* reply) {
    if (reply != nullptr) reply->Parse("null");
    WebSession& session = ctx_.session;
    if (ctx_.SessionEnded()) return NotSentSessionEnded();

    SendWire(request, builder_.Action(action_, body_));
    // Whatever the outcome: a refusal may still renew a cookie.
    if (MergesReplyCookies(action_)) session.CookieJar().Merge(request.ResponseCookies());
    if (MergesReplyCookies(action_))
        return ConfirmSignOut(ctx_, NoteExchange(ctx_, JudgeSendReply(request, reply)));
    return FinishJsonExchange(ctx_, request, reply);
}

}  // namespace wxp::wechat::detail

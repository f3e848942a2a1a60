#pragma once
// The one place where a JSON action becomes an exchange with the session's web host: its body,
// the request the builder makes of it, the send itself, the reply's cookies and the judged
// outcome. Internal to the actions.

#include <string_view>

#include "data/json_document.h"
#include "net/http_request.h"
#include "wechat/outcome.h"
#include "wechat/request_builder.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat::detail {

// A SignedOut result for a request that was never sent: the session is known to have ended, and
// nothing may go out with its credentials until the next login.
ExchangeResult NotSentSessionEnded();

// The outcome of a finished exchange whose reply carries a BaseResponse, noted for the session;
// a sign-out code is confirmed with a sync check first (ConfirmSignOut).
ExchangeResult FinishJsonExchange(WeChatContext& ctx, const net::HttpRequest& request,
                                  JsonDocument* reply = nullptr);

// One JSON action's request. The credentials are read once, so the BaseRequest and the address
// carry the values of one login.
class ActionRequest {
  public:
    ActionRequest(WeChatContext& ctx, JsonAction action);

    const SessionCredentials& Credentials() const { return builder_.Credentials(); }
    const RequestBuilder& Builder() const { return builder_; }
    JsonDocument& Body() { return body_; }
    // Puts "BaseRequest" (Uin, Sid, Skey, `deviceId`) after the members set so far.
    void AddBaseRequest(std::string_view deviceId);

    // Sends the body and judges the reply; `reply` receives the parsed reply. Nothing is sent
    // when the session has ended. `request` lets a caller keep one connection for a series of
    // exchanges (the picture upload and its message).
    ExchangeResult Send(JsonDocument* reply = nullptr);
    ExchangeResult Send(net::HttpRequest& request, JsonDocument* reply = nullptr);

  private:
    WeChatContext& ctx_;
    const JsonAction action_;
    const RequestBuilder builder_;
    JsonDocument body_;
};

}  // namespace wxp::wechat::detail

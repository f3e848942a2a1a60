/*
 * Builds the friend-acceptance body for one user and ticket on an ActionRequest, sends it once,
 * and reports the outcome to the session's events as an Accept action for that user.
 */
#include "wechat/action_exchange.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

ExchangeResult AcceptFriend(WeChatContext& ctx, std::string_view userName,
                            std::string_view ticket) {
    detail::ActionRequest request(ctx, JsonAction::AcceptFriend);
    request.AddBaseRequest(detail::NewDeviceId());
    JsonDocument& body = request.Body();
    body.SetNumber("Opcode", 3);  // accept a request
    body.SetNumber("VerifyUserListSize", 1);
    body.Set("VerifyContent", "");
    body.SetNumber("SceneListCount", 1);
    detail::SetVerbatim(body, "skey", request.Credentials().Skey);
    body.Set("SceneList", "[33]", true);  // the web client's own scene
    JsonDocument entry;
    detail::SetVerbatim(entry, "Value", userName);
    detail::SetVerbatim(entry, "VerifyUserTicket", ticket);
    // The list starts as an empty array so that the entry, built apart with its text stored
    // verbatim, becomes its only element, as VerifyUserListSize 1 says.
    body.Set("VerifyUserList", "[]", true);
    body.Push(entry.ToText(), "VerifyUserList", true);
    return AnnounceAction(ctx.session.Events(), ActionKind::Accept, userName, request.Send());
}

}  // namespace wxp::wechat

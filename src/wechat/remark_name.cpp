/*
 * Changes a contact's remark name: builds the SetRemarkName action's JSON body with the user name,
 * command id 2 and the new remark name, adds a BaseRequest, sends it, and reports the outcome as a
 * Remark action.
 */
#include "wechat/action_exchange.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

ExchangeResult SetRemarkName(WeChatContext& ctx, std::string_view userName,
                             std::string_view remarkName) {
    detail::ActionRequest request(ctx, JsonAction::SetRemarkName);
    JsonDocument& body = request.Body();
    detail::SetVerbatim(body, "UserName", userName);
    body.SetNumber("CmdId", 2);  // change the remark name
    detail::SetVerbatim(body, "RemarkName", remarkName);
    request.AddBaseRequest(detail::NewDeviceId());
    return AnnounceAction(ctx.session.Events(), ActionKind::Remark, userName, request.Send());
}

}  // namespace wxp::wechat

#include "data/text.h"
#include "wechat/action_exchange.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

std::string NewClientMsgId(Clock& clock) {
    return detail::NewMessageId(clock);
}

ExchangeResult SendText(WeChatContext& ctx, std::string& text, std::string_view fromUserName,
                        std::string_view toUserName, std::string_view clientMsgId) {
    // The receiver gets the text exactly as typed, backslashes included; line breaks travel as
    // the JSON escapes \r and \n. The caller gets back the one-line form it shows in the event
    // log, with each line break written as a backslash sequence.
    const std::string content = text;
    text = ReplaceAll(ReplaceAll(text, "\r", "\\r"), "\n", "\\n");

    detail::ActionRequest request(ctx, JsonAction::SendText);
    request.AddBaseRequest(detail::NewDeviceId());
    detail::SetOutgoingMessage(request.Body(), ctx.GetClock(), MsgType::Text, "Content", content,
                               fromUserName, toUserName, clientMsgId);
    return AnnounceAction(ctx.session.Events(), ActionKind::Text, toUserName, request.Send());
}

}  // namespace wxp::wechat

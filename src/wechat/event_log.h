#pragma once
// Implemented by the sync helper: event_log.cpp.

#include <vector>

#include "wechat/message_sync.h"

namespace wxp::wechat {

// Appends one event-log row per message the auto-reply engine must act on (friend requests,
// red packets, friends' pictures and texts), in order.
void LogIncomingEvents(WeChatContext& ctx, const std::vector<IncomingMessage>& messages);

}  // namespace wxp::wechat

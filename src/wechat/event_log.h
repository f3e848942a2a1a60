#pragma once
// Turning the messages a sync hands over into the inbox's received events.

#include <vector>

#include "wechat/message_sync.h"

namespace wxp::wechat {

// Appends one inbox entry per message the auto-reply engine must act on (friend requests, red
// packets, friends' pictures and texts), in order, as one change: the engine never sees part
// of a batch, and the event log shows each entry as a row.
void AppendReceivedEvents(WeChatContext& ctx, const std::vector<IncomingMessage>& messages);

}  // namespace wxp::wechat

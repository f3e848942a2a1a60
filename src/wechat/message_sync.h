#pragma once
// Implemented by the sync helper: message_sync.cpp.

#include <vector>

#include "wechat/sync_reply.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

// One webwxsync exchange: moves SyncKeyText on, rewrites ChatsToRefresh and fills `messages`.
// Returns 1 when the reply was taken in, else 0 (nothing in the session changed).
int SyncMessages(WeChatContext& ctx, std::vector<IncomingMessage>& messages);

}  // namespace wxp::wechat

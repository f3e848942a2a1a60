#pragma once
// Implemented by the sync helper: message_sync.cpp.

#include <string>
#include <string_view>
#include <vector>

#include "wechat/sync_reply.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

// One webwxsync exchange: moves SyncKeyText on, rewrites ChatsToRefresh and fills `messages`.
// Returns 1 when the reply was taken in, else 0 (nothing in the session changed).
int SyncMessages(WeChatContext& ctx, std::vector<IncomingMessage>& messages);

int CountOccurrences(std::string_view text, std::string_view sought);
std::string TextBeforeFirst(std::string_view text, std::string_view marker);
std::string TextAfterLast(std::string_view text, std::string_view marker);

}  // namespace wxp::wechat

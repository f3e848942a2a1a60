#pragma once
// Implemented by the sync helper: message_sync.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// One new message of a webwxsync reply.
struct IncomingMessage {
    std::string FromUserName;  // for a friend request: the asker's user name
    std::string ToUserName;
    std::string Content;  // exactly as received
    std::int32_t MsgType = 0;
    std::string Ticket;    // friend requests only
    std::string NickName;  // friend requests only, cleaned
};

// One webwxsync exchange: moves SyncKeyText on, rewrites ChatsToRefresh and fills `messages`.
// Returns 1 when the reply was taken in, else 0 (nothing in the session changed).
int SyncMessages(WeChatContext& ctx, std::vector<IncomingMessage>& messages);

}  // namespace wxp::wechat

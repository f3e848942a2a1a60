#pragma once
// One webwxsync exchange: the new messages handed on as they are read, the session's sync key
// moved on only once all of them are.

#include <vector>

#include "wechat/sync_reply.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Makes the exchange and, for a complete reply with a usable key, rewrites ChatsToRefresh and
// hands the messages to `sink` in batches (kSyncBatchSize), asking between batches whether the
// program is stopping. SyncKeyText moves on to the reply's key only when every message was
// handed on: a stop in between keeps the old key, so the service hands the same messages over
// again at the next start. Returns 1 when the whole reply was taken in, else 0.
int SyncMessages(WeChatContext& ctx, const MessageSink& sink);

// The same, with every message of the reply collected in `messages` (emptied first).
int SyncMessages(WeChatContext& ctx, std::vector<IncomingMessage>& messages);

}  // namespace wxp::wechat

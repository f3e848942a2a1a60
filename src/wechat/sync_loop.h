#pragma once
// The sync loop: checks for news, takes it, and notices a sign-out.

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// The sync-loop thread's routine: a sync check every 500 ms while signed in, message sync on
// news, sign-out handling. Returns only when shutdown was requested.
void SyncLoop(WeChatContext& ctx);

// One message sync whose messages go to the event log as they are read (SyncMessages); 1 when
// the whole reply was taken in.
int TakeNews(WeChatContext& ctx);

// What SyncCheck answers for a sign-out (retcode 1100, 1101 or 1102).
inline constexpr int kSyncCheckSignedOut = 1101;

// One sync check (with up to ten repeats of a sign-out answer): kSyncCheckSignedOut for a
// sign-out, the selector when it is greater than 0, else 0.
int SyncCheck(WeChatContext& ctx);

}  // namespace wxp::wechat

#pragma once
// Pauses after a send the service refused for frequency (Ret 1205). Such a refusal says nothing
// about the receiver: the same send is tried again after a pause that doubles with each
// refusal in a row.

#include <cstdint>

#include "wechat/wechat_context.h"

namespace wxp::marketing {

inline constexpr std::int64_t kDefaultBackoffSeconds = 60;
inline constexpr std::int64_t kMaxBackoffSeconds = 30 * 60;

// The pause after the `refusals`-th refusal in a row (1 for the first): the window's
// backoffSeconds (the default when it is not positive), doubled for each earlier refusal, at
// most 30 minutes.
std::int64_t BackoffSeconds(const state::WindowState& window, int refusals);

// Writes "发送过于频繁，<seconds>秒后重试" and waits that long. False when shutdown cut the wait
// short.
bool PauseAfterRateLimit(wechat::WeChatContext& ctx, int refusals);

// The same pause after the `failures`-th send in a row that could not reach the service, with
// the notice "无法连接微信服务器，<seconds>秒后重试". False when shutdown cut the wait short.
bool PauseAfterUnreachable(wechat::WeChatContext& ctx, int failures);

}  // namespace wxp::marketing

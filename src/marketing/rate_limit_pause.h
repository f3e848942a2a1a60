#pragma once
// Pauses after a send the service refused for frequency (Ret 1205), or that failed on the way
// (no answer, a broken reply). Neither says anything about the receiver: the same send is tried
// again after a pause that doubles with each such failure in a row.

#include <cstdint>

#include "wechat/wechat_context.h"

namespace wxp::marketing {

inline constexpr std::int64_t kDefaultBackoffSeconds = 60;
inline constexpr std::int64_t kMaxBackoffSeconds = 30 * 60;

// The pause after the `failures`-th failure in a row (1 for the first): `firstSeconds` (the
// default when it is not positive), doubled for each earlier failure, at most 30 minutes.
std::int64_t BackoffSeconds(std::int64_t firstSeconds, int failures);
// The same with the model's [pacing] BackoffSeconds.
std::int64_t BackoffSeconds(const wechat::WeChatContext& ctx, int failures);

// Says "发送过于频繁，<seconds>秒后重试" and waits that long. False when shutdown cut the wait
// short.
bool PauseAfterRateLimit(wechat::WeChatContext& ctx, int refusals);

// The same pause after the `failures`-th send in a row that could not reach the service, with
// the notice "无法连接微信服务器，<seconds>秒后重试". False when shutdown cut the wait short.
bool PauseAfterUnreachable(wechat::WeChatContext& ctx, int failures);

}  // namespace wxp::marketing

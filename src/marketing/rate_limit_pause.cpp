#include "marketing/rate_limit_pause.h"

#include <string>

namespace wxp::marketing {

std::int64_t BackoffSeconds(const state::WindowState& window, int refusals) {
    std::int64_t seconds = window.backoffSeconds.load();
    if (seconds <= 0) seconds = kDefaultBackoffSeconds;
    for (int i = 1; i < refusals && seconds < kMaxBackoffSeconds; ++i) seconds *= 2;
    return seconds < kMaxBackoffSeconds ? seconds : kMaxBackoffSeconds;
}

bool PauseAfterRateLimit(wechat::WeChatContext& ctx, int refusals) {
    const std::int64_t seconds = BackoffSeconds(ctx.Window(), refusals);
    ctx.Window().AppendPrompt("发送过于频繁，" + std::to_string(seconds) + "秒后重试\r\n");
    return ctx.Workers().PumpWait(seconds, runtime::WaitUnit::Seconds);
}

}  // namespace wxp::marketing

namespace wxp::marketing {

bool PauseAfterUnreachable(wechat::WeChatContext& ctx, int failures) {
    const std::int64_t seconds = BackoffSeconds(ctx.Window(), failures);
    ctx.runtime.Notices().Publish({domain::NoticeKind::AnswerRetryUnreachable, {}, seconds});
    return ctx.Workers().PumpWait(seconds, runtime::WaitUnit::Seconds);
}

}  // namespace wxp::marketing

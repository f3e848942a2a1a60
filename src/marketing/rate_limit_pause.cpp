#include "marketing/rate_limit_pause.h"

namespace wxp::marketing {

std::int64_t BackoffSeconds(std::int64_t firstSeconds, int failures) {
    std::int64_t seconds = firstSeconds;
    if (seconds <= 0) seconds = kDefaultBackoffSeconds;
    for (int i = 1; i < failures && seconds < kMaxBackoffSeconds; ++i) seconds *= 2;
    return seconds < kMaxBackoffSeconds ? seconds : kMaxBackoffSeconds;
}

std::int64_t BackoffSeconds(const wechat::WeChatContext& ctx, int failures) {
    return BackoffSeconds(ctx.Model().settings.BackoffSeconds(), failures);
}

bool PauseAfterRateLimit(wechat::WeChatContext& ctx, int refusals) {
    const std::int64_t seconds = BackoffSeconds(ctx, refusals);
    ctx.Notify(domain::notice::RateLimitPause{seconds});
    return ctx.Workers().PumpWait(seconds, runtime::WaitUnit::Seconds);
}

bool PauseAfterUnreachable(wechat::WeChatContext& ctx, int failures) {
    const std::int64_t seconds = BackoffSeconds(ctx, failures);
    ctx.Notify(domain::notice::AnswerRetryUnreachable{seconds});
    return ctx.Workers().PumpWait(seconds, runtime::WaitUnit::Seconds);
}

}  // namespace wxp::marketing

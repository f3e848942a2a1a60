#pragma once
// Session steps (init after a confirmed scan, the contact list, the group batch) are worth a few
// more tries before the user is told: a dropped connection or a reply cut short is usually gone
// a few seconds later, and giving up at once costs a whole new scan.

#include <functional>

#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

inline constexpr int kSessionStepTries = 3;
// Between two tries; three tries span about ten seconds.
inline constexpr int kSessionStepPauseMs = 5000;

// True for the outcomes another try may mend: no answer, a broken answer, a rate limit. A
// refusal or a sign-out stays what it is.
bool WorthRetrying(const ExchangeResult& result);

// Runs `step` until it succeeds, gives an outcome not worth retrying, or has run `tries` times,
// pausing kSessionStepPauseMs between tries through the workers' wait (so a shutdown ends it at
// once). The result of the last try.
ExchangeResult RetrySessionStep(WeChatContext& ctx, int tries,
                                const std::function<ExchangeResult()>& step);

}  // namespace wxp::wechat

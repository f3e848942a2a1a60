/*
 * Decides which failures another try may mend, and repeats a session step on that basis. The first
 * try runs at once, and each later one runs after a pause.
 */
#include "wechat/session_retry.h"

namespace wxp::wechat {

bool WorthRetrying(const ExchangeResult& result) {
    switch (result.outcome) {
        case Outcome::Transport:
            // Cut short by the program's own shutdown: nobody is waiting for the answer.
            return result.failure != net::TransportFailure::Aborted;
        case Outcome::BrokenReply:
        case Outcome::RateLimited:
            return true;
        default:
            return false;
    }
}

ExchangeResult RetrySessionStep(WeChatContext& ctx, int tries,
                                const std::function<ExchangeResult()>& step) {
    ExchangeResult result = step();
    // With tries at 3, a step that keeps giving BrokenReply runs three times, with two pauses.
    // With tries of 1 or less, it runs once, and a false wait stops it early.
    for (int done = 1; done < tries && WorthRetrying(result); ++done) {
        if (!ctx.Workers().PumpWait(kSessionStepPauseMs)) break;
        result = step();
    }
    return result;
}

}  // namespace wxp::wechat

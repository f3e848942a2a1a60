#include "marketing/auto_reply_control.h"

#include <utility>

namespace wxp::marketing {

void StartAutoReply(wechat::WeChatContext& ctx, AnswerSetup setup, Pacer* pacer) {
    if (ctx.session.OwnUserName().empty()) {
        ctx.Notify(domain::notice::AutoReplyNeedsLogin{});
        return;
    }
    ctx.Model().running.SetAnswering(domain::AnsweringState::Running);
    // Written before the engine exists, so that none of its lines can come before it.
    ctx.Notify(domain::notice::AutoReplyStarted{});
    ctx.Workers().StartThread(
        runtime::ThreadSlot::AutoReply,
        [&ctx, pacer, setup = std::move(setup)] { AutoReplyEngine(ctx, setup, pacer); });
}

void StopAutoReply(wechat::WeChatContext& ctx) {
    ctx.Model().running.SetAnswering(domain::AnsweringState::Off);
    ctx.Notify(domain::notice::AutoReplyStopped{});
}

}  // namespace wxp::marketing

#include "marketing/auto_reply_control.h"

#include "marketing/answer_setup.h"
#include "marketing/auto_reply_engine.h"

namespace wxp::marketing {

void StartAutoReply(wechat::WeChatContext& ctx, Pacer* pacer,
                    std::function<bool(std::string_view)> answeredBefore, OptOutList* optOuts) {
    state::WindowState& window = ctx.Window();
    if (ctx.session.OwnUserName().empty()) {
        ctx.Notify(domain::NoticeKind::AutoReplyNeedsLogin);
        return;
    }
    ctx.session.AutoReplyRunning = true;
    ctx.Model().running.Set(domain::Work::Answering, true);
    window.startButtonEnabled.Set(false);
    // Written before the engine exists, so that none of its lines can come before it.
    ctx.Notify(domain::NoticeKind::AutoReplyStarted);
    ctx.session.AutoReplyThreadId = ctx.Workers().StartThread(
        runtime::ThreadSlot::AutoReplyThreadId,
        [&ctx, pacer, setup = WindowAnswerSetup(window, std::move(answeredBefore), optOuts)] {
            AutoReplyEngine(ctx, setup, pacer);
        });
}

}  // namespace wxp::marketing

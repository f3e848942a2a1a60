#include "marketing/auto_reply_control.h"

#include "marketing/auto_reply_engine.h"

namespace wxp::marketing {

void StartAutoReply(wechat::WeChatContext& ctx, Pacer* pacer, OptOutList* optOuts) {
    state::WindowState& window = ctx.Window();
    if (ctx.session.OwnUserName().empty()) {
        window.AppendPrompt("请先扫描二维码登录！\r\n");
        return;
    }
    ctx.session.AutoReplyRunning = true;
    window.startButtonEnabled.Set(false);
    // Written before the engine exists, so that none of its lines can come before it.
    window.AppendPrompt("开始运行！\r\n");
    ctx.session.AutoReplyThreadId =
        ctx.Workers().StartThread(runtime::ThreadSlot::AutoReplyThreadId,
                                  [&ctx, pacer, optOuts] { AutoReplyEngine(ctx, pacer, optOuts); });
}

}  // namespace wxp::marketing

#include "wechat/auto_reply_control.h"

namespace wxp::wechat {

void StopAutoReply(WeChatContext& ctx) {
    state::WindowState& window = ctx.Window();
    window.startButtonEnabled.Set(true);
    // The engine reads the flag before each entry and ends there by itself; it is not waited
    // for.
    ctx.session.AutoReplyRunning = false;
    // The engine waits on the inbox; it hears the stop at once and ends there.
    ctx.runtime.Inbox().Wake();
    ctx.Notify(domain::NoticeKind::AutoReplyStopped);
}

}  // namespace wxp::wechat

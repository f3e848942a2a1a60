#include "wechat/auto_reply_control.h"

namespace wxp::wechat {

void StopAutoReply(WeChatContext& ctx, StopCause cause) {
    if (cause == StopCause::User) ctx.Model().running.Set(domain::Work::Answering, false);
    ctx.Window().startButtonEnabled.Set(true);
    // The engine reads the flag at the start of each pass and ends there by itself; it is not
    // waited for.
    ctx.session.AutoReplyRunning = false;
    // The engine waits on the inbox; it hears the stop at once and ends there.
    ctx.runtime.Inbox().Wake();
    ctx.Notify(domain::NoticeKind::AutoReplyStopped);
}

}  // namespace wxp::wechat

#pragma once
// Stopping the automatic answering. (Starting the engine belongs to the
// marketing layer; stopping it only clears a flag, and the sync loop needs it at a sign-out.)

#include "wechat/wechat_context.h"

namespace wxp::wechat {

enum class StopCause {
    User,       // the stop button: answering is off until started again
    SignedOut,  // the session ended: answering stays on and runs again after the next login
};

// Enables the start button, clears AutoReplyRunning, writes "已经停止！".
void StopAutoReply(WeChatContext& ctx, StopCause cause = StopCause::User);

}  // namespace wxp::wechat

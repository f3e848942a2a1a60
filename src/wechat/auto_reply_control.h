#pragma once
// Implemented by the sync helper: auto_reply_control.cpp. (Starting the engine belongs to the
// marketing layer; stopping it only clears a flag, and the sync loop needs it at a sign-out.)

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// The stop button: enables the start button, clears AutoReplyRunning, writes "已经停止！".
void StopAutoReply(WeChatContext& ctx);

}  // namespace wxp::wechat

#pragma once

#include <functional>
#include <string_view>

#include "marketing/opt_out.h"
#include "marketing/pacer.h"
#include "wechat/wechat_context.h"

namespace wxp::marketing {

// The start button: refused with "请先扫描二维码登录！" before the first login; otherwise sets
// AutoReplyRunning, starts AutoReplyEngine on its worker thread, disables the start button and
// writes "开始运行！". An engine thread still finishing its pass after a stop is waited for by
// the new one, so two engines never take rows side by side. The stop is
// wechat::StopAutoReply. The engine paces itself with `pacer` (which must outlive it), or not
// at all without one; `answeredBefore` tells it which MsgIds an earlier run answered. With
// `optOuts` (which must outlive it too) the engine honours opt-out keywords.
void StartAutoReply(wechat::WeChatContext& ctx, Pacer* pacer = nullptr,
                    std::function<bool(std::string_view)> answeredBefore = {},
                    OptOutList* optOuts = nullptr);

}  // namespace wxp::marketing

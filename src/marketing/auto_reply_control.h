#pragma once
// Starting and stopping the automatic answering. Whether it runs is the model's fact
// (domain::Running::Answering); the start button only shows it. A sign-out holds the answering
// through the model alone, and the engine hears the hold there.

#include "marketing/auto_reply_engine.h"
#include "marketing/pacer.h"
#include "wechat/wechat_context.h"

namespace wxp::marketing {

// The start button: refused with "请先扫描二维码登录！" before the first login; otherwise marks
// answering running, starts AutoReplyEngine on its worker thread and writes "开始运行！". An
// engine thread still finishing its pass after a stop is waited for by the new one, so two
// engines never take rows side by side. The engine answers as `setup` says (the caller picks
// where flows, greeting and friend list come from) and paces itself with `pacer` (which must
// outlive it), or not at all without one.
void StartAutoReply(wechat::WeChatContext& ctx, AnswerSetup setup, Pacer* pacer = nullptr);

// The stop button: answering is off until started again; writes "已经停止！". The engine ends
// after the entry it is on, and is not waited for.
void StopAutoReply(wechat::WeChatContext& ctx);

}  // namespace wxp::marketing

#pragma once
// Where a broadcast stands, in words for its page and in numbers for the terminal.

#include <chrono>
#include <cstdint>
#include <string>

#include "domain/broadcast_run.h"
#include "domain/running.h"

namespace wxp::views {

// One line for the page, e.g. "第 2/3 轮 · 已发送 57/200 · 下一条约 2 分 14 秒后". The waits
// count down from `now` to the event's resumeAt; quiet hours name the local time they end.
std::string ProgressText(const domain::BroadcastProgress& progress,
                         std::chrono::system_clock::time_point now);

// The phase alone, as ProgressText ends: "下一条约 2 分 14 秒后", "已退出登录，重新登录后继续".
std::string PhaseText(const domain::BroadcastProgress& progress,
                      std::chrono::system_clock::time_point now);

// The progress as it is to be shown while the session is `session`: signed out, a run that
// has not ended waits for the next login whatever it last said (a next send, a scheduled
// round), and says so.
domain::BroadcastProgress ProgressInSession(domain::BroadcastProgress progress,
                                            domain::SessionState session);

// Whole seconds from `now` until `resumeAt`, rounded to the nearest; 0 when nothing waits.
std::int64_t SecondsUntil(std::chrono::system_clock::time_point resumeAt,
                          std::chrono::system_clock::time_point now);

// Whether the phase waits for resumeAt, so that its line changes as time passes.
bool PhaseCountsDown(domain::BroadcastPhase phase);

}  // namespace wxp::views

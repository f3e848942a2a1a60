#pragma once
// Where a broadcast stands, in words for its page and in numbers for the terminal.

#include <chrono>
#include <cstdint>
#include <string>

#include "domain/broadcast_run.h"

namespace wxp::views {

// One line for the page, e.g. "第 2/3 轮 · 已发送 57/200 · 下一条约 2 分 14 秒后". The waits
// count down from `now` to the event's resumeAt; quiet hours name the local time they end.
std::string ProgressText(const domain::BroadcastProgress& progress,
                         std::chrono::system_clock::time_point now);

// Whole seconds from `now` until `resumeAt`, rounded to the nearest; 0 when nothing waits.
std::int64_t SecondsUntil(std::chrono::system_clock::time_point resumeAt,
                          std::chrono::system_clock::time_point now);

// Whether the phase waits for resumeAt, so that its line changes as time passes.
bool PhaseCountsDown(domain::BroadcastPhase phase);

}  // namespace wxp::views

/*
 * Turns a broadcast's progress record into the line its page shows. Counts gives the round and
 * sent totals, State picks a sentence by phase, and ProgressText joins them with " · ". Waits are
 * measured against the caller's `now`, so the same progress reads differently each time it is
 * redrawn; PhaseCountsDown says which phases change that way. ProgressInSession rewrites the phase
 * before formatting while signed out. SecondsUntil rounds to the nearest second, where the page's
 * countdown rounds up.
 */
#include "views/broadcast_progress_text.h"

#include <ctime>

#include "views/schedule_text.h"

namespace wxp::views {

namespace {

using domain::BroadcastList;
using domain::BroadcastPhase;
using domain::BroadcastProgress;
using std::chrono::system_clock;

// Seconds still to wait, rounded up: a countdown that shows 0 while something still waits
// would read as "now" a second too early.
std::int64_t SecondsLeftRoundedUp(system_clock::time_point resumeAt, system_clock::time_point now) {
    // A resumeAt at or before now means nothing waits: 0.
    if (resumeAt <= now) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(resumeAt - now).count();
    // Examples: 1 ms gives 1 s, 1000 ms gives 1 s, 1001 ms gives 2 s.
    return (ms + 999) / 1000;
}

// 59 gives "59 秒" and 125 gives "2 分 5 秒". At an hour or more the seconds are dropped and the
// minutes rounded up: 3725 s becomes 63 minutes, "1 小时 3 分".
std::string Duration(std::int64_t seconds) {
    if (seconds >= 3600) {
        const std::int64_t minutes = (seconds + 59) / 60;
        return std::to_string(minutes / 60) + " 小时 " + std::to_string(minutes % 60) + " 分";
    }
    if (seconds >= 60) {
        return std::to_string(seconds / 60) + " 分 " + std::to_string(seconds % 60) + " 秒";
    }
    return std::to_string(seconds) + " 秒";
}

// Uses POSIX localtime_r. "%H:%M" needs 6 bytes with its terminator, so the 8-byte buffer holds
// it.
std::string LocalClockText(system_clock::time_point when) {
    const std::time_t t = system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// A rounds value of 0 leaves out the total, so the line reads "第 2 轮" instead of "第 2/3 轮".
std::string Counts(const BroadcastProgress& p) {
    std::string text = "第 " + std::to_string(p.round);
    if (p.rounds > 0) text += "/" + std::to_string(p.rounds);
    text += " 轮 · 已发送 " + std::to_string(p.sent) + "/" + std::to_string(p.total);
    return text;
}

// `left` is computed once for every phase, even the phases that do not use it.
std::string State(const BroadcastProgress& p, system_clock::time_point now) {
    const std::int64_t left = SecondsLeftRoundedUp(p.resumeAt, now);
    switch (p.phase) {
        case BroadcastPhase::Sending:
            return "正在发送";
        case BroadcastPhase::Waiting:
            // Waiting with 0 seconds left, resumeAt already passed, reads as "即将发送下一条".
            return left > 0 ? "下一条约 " + Duration(left) + "后" : "即将发送下一条";
        case BroadcastPhase::Quiet:
            return "静默时段至 " + LocalClockText(p.resumeAt);
        case BroadcastPhase::BackingOff: {
            // A back-off lasts minutes; seconds only once less than one is left.
            const std::string wait = left >= 60 ? std::to_string((left + 59) / 60) + " 分钟"
                                                : std::to_string(left) + " 秒";
            // With 150 s left, (150+59)/60 gives "3 分钟"; with 45 s left it gives "45 秒".
            return "暂停：发送过于频繁，" + wait + "后重试";
        }
        case BroadcastPhase::DailyLimit:
            return "今日上限已到，明天继续";
        case BroadcastPhase::Scheduled:
            return "下一轮 " + StartText(p.resumeAt);
        case BroadcastPhase::SignedOut:
            return "已退出登录，重新登录后继续";
        case BroadcastPhase::WaitingForList:
            return p.list == BroadcastList::Group ? "等待群列表加载" : "等待好友列表加载";
        case BroadcastPhase::NothingTicked:
            return p.list == BroadcastList::Group ? "未勾选任何群" : "未勾选任何好友";
        case BroadcastPhase::Done:
            return "已完成";
        case BroadcastPhase::Stopped:
            return "已停止";
    }
    // Reached only for a phase value outside the listed enumerators, which then shows as empty.
    return {};
}

}  // namespace

std::string ProgressText(const BroadcastProgress& progress, system_clock::time_point now) {
    return Counts(progress) + " · " + State(progress, now);
}

std::string PhaseText(const BroadcastProgress& progress, system_clock::time_point now) {
    return State(progress, now);
}

// Only Done and Stopped survive a sign-out; every other phase, Sending included, becomes
// SignedOut.
BroadcastProgress ProgressInSession(BroadcastProgress progress, domain::SessionState session) {
    if (session == domain::SessionState::SignedOut && progress.phase != BroadcastPhase::Done &&
        progress.phase != BroadcastPhase::Stopped)
        progress.phase = BroadcastPhase::SignedOut;
    return progress;
}

std::int64_t SecondsUntil(system_clock::time_point resumeAt, system_clock::time_point now) {
    if (resumeAt <= now) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(resumeAt - now).count();
    // 1499 ms gives 1 and 1500 ms gives 2.
    return (ms + 500) / 1000;
}

// True only for Waiting, Quiet and BackingOff; Scheduled reads resumeAt as well but is reported as
// not counting down.
bool PhaseCountsDown(domain::BroadcastPhase phase) {
    return phase == BroadcastPhase::Waiting || phase == BroadcastPhase::Quiet ||
           phase == BroadcastPhase::BackingOff;
}

}  // namespace wxp::views

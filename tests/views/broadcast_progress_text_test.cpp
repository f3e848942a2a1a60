/*
 * Checks the broadcast progress line for each phase against a fixed now, and the rounding of
 * SecondsUntil. Each case sets resumeAt to now plus an offset, so every expected countdown or
 * quiet-hours end follows from that offset. Sent and total are always 57 and 200.
 */
#include "views/broadcast_progress_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/test_clocks.h"

namespace wxp::views {
namespace {

using namespace std::chrono_literals;
using domain::BroadcastPhase;
using domain::BroadcastProgress;
using std::chrono::system_clock;

const system_clock::time_point kNow = test::kTestClockStart;  // 2024-01-01 00:00 UTC

struct TextCase {
    const char* what;
    BroadcastPhase phase;
    std::int64_t round;
    std::int64_t rounds;
    system_clock::duration resumeIn;
    const char* expected;
};

// Local time is UTC+8 here, so the end of the quiet hours reads the same on every machine.
class ProgressTextTest : public ::testing::Test {
  protected:
    ProgressTextTest() {
        // In a POSIX TZ string the sign is inverted, so CST-8 is eight hours east of UTC; tzset
        // makes the C library read it.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
};

TEST_F(ProgressTextTest, EachPhaseReadsAsThePageShowsIt) {
    const TextCase cases[] = {
        {"sending", BroadcastPhase::Sending, 2, 3, 0s, "第 2/3 轮 · 已发送 57/200 · 正在发送"},
        {"waiting minutes", BroadcastPhase::Waiting, 2, 3, 134s,
         "第 2/3 轮 · 已发送 57/200 · 下一条约 2 分 14 秒后"},
        // Part of a second still to wait counts as a whole one.
        {"waiting seconds", BroadcastPhase::Waiting, 2, 3, 8200ms,
         "第 2/3 轮 · 已发送 57/200 · 下一条约 9 秒后"},
        {"waiting hours", BroadcastPhase::Waiting, 2, 3, 3h + 5min,
         "第 2/3 轮 · 已发送 57/200 · 下一条约 3 小时 5 分后"},
        {"wait over", BroadcastPhase::Waiting, 2, 3, -1s,
         "第 2/3 轮 · 已发送 57/200 · 即将发送下一条"},
        {"no round limit", BroadcastPhase::Waiting, 2, 0, 30s,
         "第 2 轮 · 已发送 57/200 · 下一条约 30 秒后"},
        // 00:00 UTC is 08:00 in UTC+8.
        {"quiet", BroadcastPhase::Quiet, 2, 3, 0s, "第 2/3 轮 · 已发送 57/200 · 静默时段至 08:00"},
        {"quiet overnight", BroadcastPhase::Quiet, 2, 3, 22h + 30min,
         "第 2/3 轮 · 已发送 57/200 · 静默时段至 06:30"},
        {"backing off", BroadcastPhase::BackingOff, 2, 3, 3min + 20s,
         "第 2/3 轮 · 已发送 57/200 · 暂停：发送过于频繁，4 分钟后重试"},
        {"backing off last seconds", BroadcastPhase::BackingOff, 2, 3, 40s,
         "第 2/3 轮 · 已发送 57/200 · 暂停：发送过于频繁，40 秒后重试"},
        {"daily limit", BroadcastPhase::DailyLimit, 2, 3, 5h,
         "第 2/3 轮 · 已发送 57/200 · 今日上限已到，明天继续"},
        {"signed out", BroadcastPhase::SignedOut, 2, 3, 0s,
         "第 2/3 轮 · 已发送 57/200 · 已退出登录，重新登录后继续"},
        {"done", BroadcastPhase::Done, 3, 3, 0s, "第 3/3 轮 · 已发送 57/200 · 已完成"},
        {"stopped", BroadcastPhase::Stopped, 2, 3, 0s, "第 2/3 轮 · 已发送 57/200 · 已停止"},
    };
    for (const TextCase& c : cases) {
        BroadcastProgress p;
        p.phase = c.phase;
        p.round = c.round;
        p.rounds = c.rounds;
        p.sent = 57;
        p.total = 200;
        // A negative offset puts resumeAt in the past, as in the wait-over case. Example: quiet
        // overnight adds 22 h 30 min to 08:00 local, giving 06:30. Backing off with 3 min 20 s
        // left reads 4 minutes, so that phase rounds minutes up, while 40 s stays in seconds.
        p.resumeAt = kNow + c.resumeIn;
        EXPECT_EQ(ProgressText(p, kNow), c.expected) << c.what;
    }
}

TEST_F(ProgressTextTest, SecondsUntilRoundsToTheNearestAndNeverGoesBelowZero) {
    EXPECT_EQ(SecondsUntil(kNow + 60s, kNow), 60);
    // 1499 ms gives 1 and 1500 ms gives 2: a half second rounds up.
    EXPECT_EQ(SecondsUntil(kNow + 1499ms, kNow), 1);
    EXPECT_EQ(SecondsUntil(kNow + 1500ms, kNow), 2);
    EXPECT_EQ(SecondsUntil(kNow - 5s, kNow), 0);
    // A default time point lies far in the past and still clamps to 0.
    EXPECT_EQ(SecondsUntil(system_clock::time_point{}, kNow), 0);
}

}  // namespace
}  // namespace wxp::views

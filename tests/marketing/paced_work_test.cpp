// The engine and the broadcasts under a shared pacer, against the simulated service: spread
// intervals, daily caps, quiet hours.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "domain/contacts.h"
#include "marketing/answer_setup.h"
#include "marketing/auto_reply_control.h"
#include "marketing/auto_reply_engine.h"
#include "marketing/group_broadcast.h"
#include "marketing/typed_flows.h"
#include "marketing_world.h"
#include "views/event_log_row.h"
#include "views/inbox_text.h"

namespace wxp::marketing {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::ExactPacing;
using testing::MarketingWorld;
using views::EventLogRow;
using TimePoint = std::chrono::system_clock::time_point;

// A sample friend of the simulated service, used as the sender of incoming texts and as the target
// of replies.
const std::string kLin(sim::sample::kFriendLin);
// The only text the group broadcast sends in these tests, so counting sent texts equal to it
// counts broadcast sends alone.
constexpr std::string_view kContent = "本周群发";

// Every progress event with the virtual time it came at, and the time of every send.
class ProgressLog final : public BroadcastListener {
  public:
    explicit ProgressLog(Clock& clock) : clock_(clock) {}

    struct Entry {
        BroadcastProgress progress;
        TimePoint at;
    };
    // Called from the broadcast's worker thread, hence the lock; the time stamp is the virtual
    // clock's current time when the event arrives.
    void OnBroadcastProgress(const BroadcastProgress& progress) override {
        std::lock_guard lock(mutex_);
        entries_.push_back({progress, clock_.Now()});
    }
    // Keeps the time carried by the send itself, not the clock's time at the callback.
    void OnBroadcastSend(const BroadcastSend& send) override {
        std::lock_guard lock(mutex_);
        sends_.push_back(send.when);
    }
    // Returns a copy of the matching entries in arrival order, so callers can inspect them without
    // holding the lock.
    std::vector<Entry> Of(BroadcastPhase phase) const {
        std::lock_guard lock(mutex_);
        std::vector<Entry> of;
        for (const Entry& e : entries_)
            if (e.progress.phase == phase) of.push_back(e);
        return of;
    }
    std::vector<TimePoint> Sends() const {
        std::lock_guard lock(mutex_);
        return sends_;
    }

  private:
    Clock& clock_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<TimePoint> sends_;
};

// Counts overlapping occurrences too, because each search resumes one byte after the previous
// match; for example "aa" in "aaa" counts 2.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class PacedWorkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Signs in first, so the event log and the inbox start from a known state.
        ASSERT_TRUE(w.SignIn());
        broadcast.Events().Attach(log);
        // Marks the rows the sign-in already left, so that Row(0) is the test's own first row.
        base_ = w.window.eventLog.RowCount();
        ASSERT_EQ(w.runtime.Inbox().UnfinishedCount(), 0u) << "nothing from the sign-in to answer";
    }
    void TearDown() override {
        // The workers use the broadcast and the world's pacer, which go before its workers do.
        w.workers.Shutdown(std::chrono::steady_clock::now() + 5s);
        // Detached only after the workers have stopped, so the broadcast thread no longer reports
        // to the log.
        broadcast.Events().Detach(log);
    }

    void Pace(PacingSettings settings) { w.pacer.SetSettings(settings); }
    // Three groups ticked, one content, 30 s apart, `rounds` rounds.
    void PrepareGroups(const std::string& rounds) {
        const std::string groups[] = {std::string(sim::sample::kGroupHiking),
                                      std::string(sim::sample::kGroupBooks),
                                      std::string(sim::sample::kGroupWithoutSelf)};
        std::vector<domain::Contact> contacts;
        for (std::size_t i = 0; i < 3; ++i)
            contacts.push_back(
                domain::Contact{.userName = groups[i], .name = "群" + std::to_string(i)});
        w.window.model.groups.Clear();
        w.window.model.groups.Add(std::move(contacts));
        for (std::size_t i = 0; i < 3; ++i) w.window.model.groups.SetTicked(i, true);
        w.model.groupContents.Load({domain::Content::Text(std::string(kContent))});
        w.window.groupInterval.Set("30");
        w.window.groupCycles.Set(rounds);
    }
    bool AwaitEnd() {
        // The broadcast has ended once its worker slot is no longer running; Eventually reports
        // whether that happened.
        return Eventually(
            [&] { return !w.workers.IsRunning(runtime::ThreadSlot::GroupBroadcast); });
    }
    std::size_t BroadcastTexts() const {
        std::size_t count = 0;
        // The comparison's bool adds 0 or 1 to the count.
        for (const sim::SentText& t : w.service->SentTexts()) count += t.content == kContent;
        return count;
    }
    std::vector<std::string> RepliesTo(const std::string& user) const {
        std::vector<std::string> replies;
        for (const sim::SentText& t : w.service->SentTexts())
            if (t.to == user) replies.push_back(t.content);
        return replies;
    }
    void SetFlows(const std::vector<FlowRecord>& flows) { w.model.flows.Load(FlowsOf(flows)); }
    EventLogRow Row(std::size_t i) const {
        // Index i is counted from base_, so rows left by the sign-in are skipped.
        return EventLogRow::FromCells(w.window.eventLog.Row(base_ + i));
    }
    // Holds until at least `rows` rows of the test exist and every one of them shows the handled
    // status.
    bool AwaitHandled(std::size_t rows) {
        return Eventually([&] {
            if (w.window.eventLog.RowCount() < base_ + rows) return false;
            for (std::size_t i = 0; i < rows; ++i)
                if (Row(i).status != views::kHandledStatusText) return false;
            return true;
        });
    }

    MarketingWorld w;
    // Built from the world's context and pacer; declared after w, so it is constructed after it
    // and destroyed before it.
    GroupBroadcast broadcast{w.ctx, &w.pacer};
    // Holds a reference to the world's clock for its time stamps.
    ProgressLog log{w.clock};
    std::size_t base_ = 0;
};

// With 20 % jitter around the 30 s interval, every interval must fall between 24 s and 36 s.
TEST_F(PacedWorkTest, IntervalsSpreadWithinTheJitterAndProgressTellsTheWaitTaken) {
    PacingSettings settings;
    settings.jitterPercent = 20;
    Pace(settings);
    PrepareGroups("4");
    w.clock.ClearWaits();
    broadcast.SetEnabled(true);
    ASSERT_TRUE(AwaitEnd());

    std::vector<std::chrono::milliseconds> intervals;
    // Waits of exactly 1 s are left out so that only the broadcast intervals remain; three groups
    // over four rounds give 12 sends, each followed by one interval.
    for (const auto wait : w.clock.Waits())
        if (wait != 1s) intervals.push_back(wait);
    ASSERT_EQ(intervals.size(), 12u);
    for (const auto wait : intervals) {
        EXPECT_GE(wait, 24s);
        EXPECT_LE(wait, 36s);
    }
    // More than one distinct value shows that the jitter is actually drawn, not just kept within
    // the band.
    EXPECT_GT(std::set(intervals.begin(), intervals.end()).size(), 1u);

    const auto waiting = log.Of(BroadcastPhase::Waiting);
    ASSERT_EQ(waiting.size(), intervals.size());
    // Each Waiting event's resumeAt minus its time stamp is the wait then taken, matched in order
    // with the clock's record.
    for (std::size_t i = 0; i < waiting.size(); ++i)
        EXPECT_EQ(waiting[i].progress.resumeAt - waiting[i].at, intervals[i]) << i;
}

// What the progress line counts, the ticked targets and those dealt with in the round, follows
// the ticks the user changes while the broadcast runs.
TEST_F(PacedWorkTest, ProgressCountsFollowTicksChangedDuringTheRun) {
    PrepareGroups("1");
    // Unticks the middle group before the start, so the round begins with two targets.
    w.window.model.groups.SetTicked(1, false);
    // Ticks the middle group again once the first send is counted, from the broadcast's thread.
    class Retick final : public BroadcastListener {
      public:
        explicit Retick(domain::ContactList& list) : list_(list) {}
        void OnBroadcastProgress(const BroadcastProgress& progress) override {
            // exchange lets only the first Waiting event retick the group.
            if (progress.phase == BroadcastPhase::Waiting && !done_.exchange(true))
                list_.SetTicked(1, true);
        }

      private:
        domain::ContactList& list_;
        std::atomic<bool> done_{false};
    } retick(w.window.model.groups);
    broadcast.Events().Attach(retick);
    broadcast.SetEnabled(true);
    ASSERT_TRUE(AwaitEnd());
    broadcast.Events().Detach(retick);

    const auto counts = [&](BroadcastPhase phase) {
        std::vector<std::pair<std::int64_t, std::int64_t>> seen;
        for (const auto& entry : log.Of(phase))
            seen.emplace_back(entry.progress.sent, entry.progress.total);
        return seen;
    };
    using Counts = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // Before the first send the count is 0 of 2; after the retick the total is 3, and the middle
    // group is still sent in the same round, giving 1 of 3 and then 2 of 3.
    EXPECT_EQ(counts(BroadcastPhase::Sending), (Counts{{0, 2}, {1, 3}, {2, 3}}));
    // The first Waiting event is logged as 1 of 2 because the log is attached before the retick
    // listener and so records it before the tick changes.
    EXPECT_EQ(counts(BroadcastPhase::Waiting), (Counts{{1, 2}, {2, 3}, {3, 3}}));
    EXPECT_EQ(counts(BroadcastPhase::Done), (Counts{{3, 3}}));
}

TEST_F(PacedWorkTest, DailyTextCapHoldsTheBroadcastUntilTheNextLocalDay) {
    PacingSettings settings = ExactPacing();
    // A cap of two texts per local day across everything the pacer paces.
    settings.dailyLimits[static_cast<std::size_t>(PacedAction::Text)] = 2;
    Pace(settings);
    PrepareGroups("1");
    const TimePoint start = w.clock.Now();
    // The next local midnight after the start.
    const TimePoint midnight = start + UntilLocalMidnight(start);
    w.clock.ClearWaits();
    broadcast.SetEnabled(true);
    ASSERT_TRUE(AwaitEnd());

    const std::vector<TimePoint> sends = log.Sends();
    // Three groups in one round: two go out before midnight and the third waits for the new day.
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_LT(sends[1], midnight);
    EXPECT_GE(sends[2], midnight) << "the third waited for the next day";
    EXPECT_EQ(Occurrences(w.Prompt(), "今日上限已到（DailyText=2），群发群暂停到明天\r\n"), 1u)
        << w.Prompt();
    const auto held = log.Of(BroadcastPhase::DailyLimit);
    ASSERT_EQ(held.size(), 1u);
    // Held exactly once, with the resume time set to midnight.
    EXPECT_EQ(held[0].progress.resumeAt, midnight);
    // While held, the broadcast waits in steps of at most a minute rather than in one wait until
    // midnight.
    for (const auto wait : w.clock.Waits()) EXPECT_LE(wait, 60s) << "looks again every minute";
    // Only the third send falls on the new day, so the new day's count is 1.
    EXPECT_EQ(w.pacer.Count(PacedAction::Text, w.clock.Now()), 1) << "the new day's count";
}

TEST_F(PacedWorkTest, QuietHoursHoldTheBroadcastWhileAnswersStillGoOut) {
    const TimePoint now = w.clock.Now();
    const int minute = LocalMinuteOfDay(now);
    // A span from one minute before now to two minutes after, both taken modulo 24 hours so that
    // it can wrap past midnight; at minute 0, for example, it runs from 1439 to 2.
    const QuietHours quiet{(minute + 24 * 60 - 1) % (24 * 60), (minute + 2) % (24 * 60)};
    PacingSettings settings = ExactPacing();
    settings.quietHours = quiet;
    Pace(settings);
    PrepareGroups("1");
    SetFlows({FlowRecord{"消息类型", "价格", "发送消息", "十元"}});

    // With the clock's gate closed, the next wait blocks, so the test can inspect the state while
    // the broadcast is held.
    w.clock.SetOpen(false);
    const std::uint64_t gated = w.clock.Gated();
    broadcast.SetEnabled(true);
    ASSERT_TRUE(w.clock.AwaitGated(gated + 1));
    EXPECT_NE(w.Prompt().find("静默时段，群发群在" + quiet.EndText() + "后继续\r\n"),
              std::string::npos)
        << w.Prompt();
    const auto quietEvents = log.Of(BroadcastPhase::Quiet);
    ASSERT_EQ(quietEvents.size(), 1u);
    // The span ends at the start of the minute two minutes after now.
    const TimePoint end = std::chrono::floor<std::chrono::minutes>(now) + 2min;
    EXPECT_EQ(quietEvents[0].progress.resumeAt, end);
    EXPECT_EQ(BroadcastTexts(), 0u);

    w.service->QueueFriendText(kLin, "价格多少");
    ASSERT_TRUE(w.Deliver());
    // Quiet hours hold only the broadcast; the engine's answer still goes out.
    StartAutoReply(w.ctx, ModelAnswerSetup(w.model), &w.pacer);
    ASSERT_TRUE(w.clock.AwaitGated(gated + 2));  // the engine's pause after its answer
    EXPECT_EQ(RepliesTo(kLin), std::vector<std::string>{"十元"});
    EXPECT_EQ(BroadcastTexts(), 0u);

    StopAutoReply(w.ctx);
    // Opening the gate lets the quiet wait finish, and then all three groups are sent, none of
    // them before the span ended.
    w.clock.SetOpen(true);
    ASSERT_TRUE(AwaitEnd());
    EXPECT_EQ(BroadcastTexts(), 3u);
    const std::vector<TimePoint> sends = log.Sends();
    ASSERT_FALSE(sends.empty());
    EXPECT_GE(sends.front(), end);
    EXPECT_EQ(Occurrences(w.Prompt(), "静默时段"), 1u) << "one line for the whole wait";
}

// A reply refused for frequency gives its count back; once the cap is reached the row says so
// and nothing goes out, with one prompt line for the day.
TEST_F(PacedWorkTest, AnswersOverTheDailyCapAreNotSent) {
    PacingSettings settings = ExactPacing();
    settings.dailyLimits[static_cast<std::size_t>(PacedAction::Text)] = 1;
    Pace(settings);
    SetFlows({FlowRecord{"消息类型", "价格", "发送消息", "十元"}});
    // Every engine try for the first reply is refused for frequency, so that reply fails entirely
    // and its count is given back.
    w.service->InjectFault(sim::Endpoint::SendMsg,
                           {.kind = sim::FaultKind::FrequencyLimit, .times = kEngineSendTries});
    // Three identical questions: the first meets the fault, the second uses the single allowed
    // text, and the third finds the cap reached.
    for (int i = 0; i < 3; ++i) w.service->QueueFriendText(kLin, "价格");
    ASSERT_TRUE(w.Deliver());
    StartAutoReply(w.ctx, ModelAnswerSetup(w.model), &w.pacer);
    ASSERT_TRUE(AwaitHandled(3));
    StopAutoReply(w.ctx);

    EXPECT_EQ(Row(0).detail, views::kRateLimitedDetailText);
    EXPECT_EQ(Row(1).detail, "十元");
    EXPECT_EQ(Row(2).detail, views::kDailyCapDetailText);
    EXPECT_EQ(RepliesTo(kLin), std::vector<std::string>{"十元"});
    EXPECT_EQ(Occurrences(w.Prompt(), "今日上限已到（DailyText=1），自动回复暂停到明天\r\n"), 1u)
        << w.Prompt();
    // Only the one reply that was delivered remains counted.
    EXPECT_EQ(w.pacer.Count(PacedAction::Text, w.clock.Now()), 1);
}

TEST_F(PacedWorkTest, FriendRequestsOverTheAcceptCapAreNotAccepted) {
    PacingSettings settings = ExactPacing();
    settings.dailyLimits[static_cast<std::size_t>(PacedAction::Accept)] = 1;
    Pace(settings);
    w.window.autoAcceptFriends.Set(true);
    // The greeting is empty, so the outcome turns on the accept cap alone.
    w.window.greeting.Set("");
    w.service->QueueFriendRequest({.nickName = "新朋友甲"});
    w.service->QueueFriendRequest({.nickName = "新朋友乙"});
    ASSERT_TRUE(w.Deliver());
    StartAutoReply(w.ctx, ModelAnswerSetup(w.model), &w.pacer);
    ASSERT_TRUE(AwaitHandled(2));
    StopAutoReply(w.ctx);

    // The second request is stopped by the cap before any verify request is made.
    EXPECT_EQ(w.service->RequestsTo("webwxverifyuser").size(), 1u);
    EXPECT_EQ(Row(0).action, "添加好友/成功");
    EXPECT_EQ(Row(1).action, "添加好友/失败");
    EXPECT_EQ(Row(1).detail, views::kDailyCapDetailText);
    EXPECT_NE(w.Prompt().find("今日上限已到（DailyAccept=1），自动回复暂停到明天\r\n"),
              std::string::npos);
}

// The pause after each invitation of a list is drawn around 20 s; an invitation over the cap
// ends the list there.
TEST_F(PacedWorkTest, InvitationPausesSpreadAndTheInviteCapEndsTheList) {
    PacingSettings settings;
    settings.jitterPercent = 20;
    settings.dailyLimits[static_cast<std::size_t>(PacedAction::Invite)] = 2;
    Pace(settings);
    // Looks up a group's display name by its user name, or gives an empty string if the list lacks
    // that group.
    const auto name = [&](std::string_view user) {
        const auto row = w.window.model.groups.IndexOf(user);
        return row ? w.window.model.groups.At(*row)->name : "";
    };
    const std::string hiking = name(sim::sample::kGroupHiking);
    const std::string books = name(sim::sample::kGroupBooks);
    ASSERT_FALSE(hiking.empty());
    ASSERT_FALSE(books.empty());
    // Three invitations to two groups, with hiking listed twice, so the third is over the cap of
    // 2.
    SetFlows({FlowRecord{"消息类型", "进群", "拉他进群", hiking + "," + books + "," + hiking}});
    w.service->QueueFriendText(kLin, "进群");
    ASSERT_TRUE(w.Deliver());
    w.clock.ClearWaits();
    StartAutoReply(w.ctx, ModelAnswerSetup(w.model), &w.pacer);
    ASSERT_TRUE(AwaitHandled(1));
    // Three recorded waits cover the two pauses after the invitations and the next wait after the
    // capped one.
    ASSERT_TRUE(Eventually([&] { return w.clock.Waits().size() >= 3; }));
    StopAutoReply(w.ctx);

    // One update request for each invitation sent before the cap.
    EXPECT_EQ(w.service->RequestsTo("webwxupdatechatroom").size(), 2u);
    const auto waits = w.clock.Waits();
    for (std::size_t i = 0; i < 2; ++i) {
        // 20 s with 20 % jitter gives a range of 16 s to 24 s.
        EXPECT_GE(waits[i], 16s);
        EXPECT_LE(waits[i], 24s);
    }
    EXPECT_LT(waits[2], 16s) << "no pause for the invitation the cap held";
    EXPECT_EQ(Occurrences(w.Prompt(), "今日上限已到（DailyInvite=2），自动回复暂停到明天\r\n"), 1u);
    // The row's detail still shows the whole list as configured.
    EXPECT_EQ(Row(0).detail, hiking + "," + books + "," + hiking);
}

}  // namespace
}  // namespace wxp::marketing

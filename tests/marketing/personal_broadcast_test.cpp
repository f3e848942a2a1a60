// Broadcasts and answers that read as personal, start on time and let a customer opt out,
// against the simulated service: texts filled per target, the per-friend daily limit across
// rounds, scheduled rounds on the test clock, and an opt-out kept across a restart and a new
// login.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "domain/contacts.h"
#include "marketing/answer_setup.h"
#include "marketing/auto_reply_control.h"
#include "marketing/auto_reply_engine.h"
#include "marketing/broadcast_policy.h"
#include "marketing/friend_broadcast.h"
#include "marketing/group_broadcast.h"
#include "marketing/typed_flows.h"
#include "marketing_world.h"
#include "state/broadcast_progress_text.h"
#include "state/event_log_row.h"
#include "state/inbox_text.h"
#include "support/temp_dir.h"

namespace wxp::marketing {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;
using testing::Eventually;
using testing::MarketingWorld;

const std::string kLin(sim::sample::kFriendLin);
const std::string kTom(sim::sample::kFriendTom);
const std::string kZhou(sim::sample::kFriendZhou);  // 老周, remarked 周师傅
const std::string kHiking(sim::sample::kGroupHiking);
const std::string kBooks(sim::sample::kGroupBooks);

// Every send and every progress event of a broadcast, with the test clock's times.
class Recorder final : public BroadcastListener {
  public:
    void OnBroadcastSend(const BroadcastSend& send) override {
        std::lock_guard lock(mutex_);
        sends_.push_back(send);
    }
    void OnBroadcastProgress(const BroadcastProgress& progress) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(progress);
    }
    std::vector<BroadcastSend> Sends() const {
        std::lock_guard lock(mutex_);
        return sends_;
    }
    std::vector<BroadcastProgress> Progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<BroadcastSend> sends_;
    std::vector<BroadcastProgress> progress_;
};

// Ticks exactly the rows of `list` whose user names are given; the rows stay as the login
// loaded them (names and remarks).
void TickOnly(domain::ContactList& list, const std::vector<std::string>& userNames) {
    for (std::size_t row = 0; row < list.Count(); ++row) {
        const std::string user = list.At(row)->userName;
        list.SetTicked(row, std::find(userNames.begin(), userNames.end(), user) != userNames.end());
    }
}

void SetContents(domain::ContentList& contents, const std::vector<std::string>& texts) {
    std::vector<domain::Content> typed;
    for (const std::string& text : texts) typed.push_back(domain::Content::Text(text));
    contents.Load(std::move(typed));
}

// The texts the service received, per receiver.
std::map<std::string, std::vector<std::string>> TextsByReceiver(const sim::Service& service) {
    std::map<std::string, std::vector<std::string>> texts;
    for (const sim::SentText& t : service.SentTexts()) texts[t.to].push_back(t.content);
    return texts;
}

std::string NameOf(const domain::ContactList& list, const std::string& userName) {
    const auto row = list.IndexOf(userName);
    return row ? list.At(*row)->name : std::string();
}

class PersonalBroadcastTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The test clock starts on Monday 2024-01-01 00:00 UTC: 08:00 local here.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void SetUp() override { ASSERT_TRUE(w.SignIn()); }
    void TearDown() override { w.workers.Shutdown(std::chrono::steady_clock::now() + 5s); }

    // Walks through the variants: the n-th drawn variant is choice n mod count.
    VariantPicker Walk() {
        return [this](std::size_t count) { return draws_++ % count; };
    }

    std::size_t draws_ = 0;
    MarketingWorld w;
};

TEST_F(PersonalBroadcastTest, FieldsAndVariantsAreFilledPerTarget) {
    BroadcastPolicy policy(w.pacer, nullptr, Walk());
    FriendBroadcast broadcast(w.ctx, &w.pacer);
    broadcast.SetPolicy(&policy);
    ASSERT_EQ(NameOf(w.window.model.friends, kZhou), "老周");
    TickOnly(w.window.model.friends, {kLin, kTom, kZhou});
    SetContents(w.model.friendContents, {"{早上好|您好}，{备注}！{{限时}}"});
    w.window.friendInterval.Set("1");
    w.window.friendCycles.Set("1");
    broadcast.SetEnabled(true);
    ASSERT_TRUE(
        Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::FriendBroadcast); }));

    const auto texts = TextsByReceiver(*w.service);
    const std::string lin = NameOf(w.window.model.friends, kLin);
    // List order decides which target draws which variant: consecutive targets differ.
    std::vector<std::string> all;
    for (const auto& user : {kLin, kTom, kZhou}) {
        ASSERT_EQ(texts.at(user).size(), 1u) << user;
        all.push_back(texts.at(user).front());
    }
    EXPECT_NE(std::find(all.begin(), all.end(), "早上好，" + lin + "！{限时}"), all.end());
    EXPECT_NE(all[0].substr(0, 6), all[1].substr(0, 6));
    const std::string zhou = texts.at(kZhou).front();
    EXPECT_TRUE(zhou == "早上好，周师傅！{限时}" || zhou == "您好，周师傅！{限时}") << zhou;
}

TEST_F(PersonalBroadcastTest, OneMessagePerFriendPerDayAcrossRoundsAndContents) {
    for (const int limit : {1, 0}) {
        SCOPED_TRACE(limit);
        PacingSettings pacing = testing::ExactPacing();
        pacing.perFriendDaily = limit;
        w.pacer.SetSettings(pacing);
        BroadcastPolicy policy(w.pacer, nullptr);
        FriendBroadcast broadcast(w.ctx, &w.pacer);
        broadcast.SetPolicy(&policy);
        Recorder recorder;
        broadcast.Events().Attach(recorder);
        TickOnly(w.window.model.friends, {kLin, kTom});
        SetContents(w.model.friendContents, {"甲", "乙"});
        w.window.friendInterval.Set("1");
        w.window.friendCycles.Set("3");
        broadcast.SetEnabled(true);
        ASSERT_TRUE(
            Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::FriendBroadcast); }));
        broadcast.Events().Detach(recorder);

        // Messages per friend and local day.
        std::map<std::pair<std::string, std::string>, int> perDay;
        std::map<std::string, int> perFriend;
        for (const BroadcastSend& send : recorder.Sends()) {
            ++perDay[{send.userName, LocalDateText(send.when)}];
            ++perFriend[send.userName];
        }
        for (const auto& [key, count] : perDay) EXPECT_LE(count, limit == 1 ? 1 : 3);
        if (limit == 1) {
            // Round 1 reaches both; round 2 finds both done for the day and waits for the next
            // one, where round 3 reaches them again.
            EXPECT_EQ(perFriend[kLin], 2);
            EXPECT_EQ(perFriend[kTom], 2);
        } else {
            EXPECT_EQ(perFriend[kLin], 3);
            EXPECT_EQ(perFriend[kTom], 3);
        }
    }
}

TEST_F(PersonalBroadcastTest, WithoutARoundLimitHeldFriendsWaitForTheNextDay) {
    BroadcastPolicy policy(w.pacer, nullptr);
    FriendBroadcast broadcast(w.ctx, &w.pacer);
    broadcast.SetPolicy(&policy);
    Recorder recorder;
    broadcast.Events().Attach(recorder);
    TickOnly(w.window.model.friends, {kLin, kTom});
    SetContents(w.model.friendContents, {"甲"});
    w.window.friendInterval.Set("1");
    w.window.friendCycles.Set("0");
    broadcast.SetEnabled(true);
    ASSERT_TRUE(Eventually([&] { return recorder.Sends().size() >= 4; }));
    broadcast.SetEnabled(false);
    ASSERT_TRUE(
        Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::FriendBroadcast); }));
    broadcast.Events().Detach(recorder);

    const auto sends = recorder.Sends();
    EXPECT_EQ(LocalDateText(sends[0].when), LocalDateText(sends[1].when));
    EXPECT_NE(LocalDateText(sends[1].when), LocalDateText(sends[2].when));
    EXPECT_EQ(LocalMinuteOfDay(sends[2].when), 0);  // at the next local midnight, not later
    bool saidDailyLimit = false;
    for (const BroadcastProgress& p : recorder.Progress())
        saidDailyLimit = saidDailyLimit || p.phase == BroadcastPhase::DailyLimit;
    EXPECT_TRUE(saidDailyLimit);
}

TEST_F(PersonalBroadcastTest, ScheduledRoundsStartAtTheirTimeAndWaitOtherwise) {
    BroadcastPolicy policy(w.pacer, nullptr);
    policy.SetSchedule(BroadcastList::Group, BroadcastSchedule::Parse("1-7", "09:30"));
    GroupBroadcast broadcast(w.ctx, &w.pacer);
    broadcast.SetPolicy(&policy);
    Recorder recorder;
    broadcast.Events().Attach(recorder);
    TickOnly(w.window.model.groups, {kHiking, kBooks});
    SetContents(w.model.groupContents, {"{群名}的朋友们早"});
    w.window.groupInterval.Set("5");
    w.window.groupCycles.Set("2");
    const auto ticked = w.clock.Now();
    ASSERT_EQ(LocalMinuteOfDay(ticked), 8 * 60);  // 08:00, before the start
    broadcast.SetEnabled(true);
    ASSERT_TRUE(
        Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::GroupBroadcast); }));
    broadcast.Events().Detach(recorder);

    const auto sends = recorder.Sends();
    ASSERT_EQ(sends.size(), 4u);
    // Round 1 on Monday from 09:30, round 2 on Tuesday from 09:30; nothing before either.
    EXPECT_EQ(LocalDateText(sends[0].when), "2024-01-01");
    EXPECT_EQ(LocalMinuteOfDay(sends[0].when), 9 * 60 + 30);
    EXPECT_EQ(LocalDateText(sends[1].when), "2024-01-01");
    EXPECT_EQ(LocalDateText(sends[2].when), "2024-01-02");
    EXPECT_EQ(LocalMinuteOfDay(sends[2].when), 9 * 60 + 30);
    EXPECT_EQ(sends[0].content, NameOf(w.window.model.groups, kHiking) + "的朋友们早");

    // While it waited, its progress line named the next start.
    std::vector<std::string> lines;
    for (const BroadcastProgress& p : recorder.Progress())
        if (p.phase == BroadcastPhase::Scheduled) lines.push_back(state::ProgressText(p, ticked));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("下一轮 周一 09:30")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("下一轮 周二 09:30")) << lines[1];
}

// A schedule edited while its broadcast waits for a start: the progress line names the new
// start, not the one it first waited for.
TEST_F(PersonalBroadcastTest, AScheduleEditedWhileWaitingIsNamedAnew) {
    BroadcastPolicy policy(w.pacer, nullptr);
    policy.SetSchedule(BroadcastList::Group, BroadcastSchedule::Parse("1-7", "09:30"));
    GroupBroadcast broadcast(w.ctx, &w.pacer);
    broadcast.SetPolicy(&policy);
    Recorder recorder;
    broadcast.Events().Attach(recorder);
    TickOnly(w.window.model.groups, {kHiking});
    SetContents(w.model.groupContents, {"早"});
    const auto ticked = w.clock.Now();
    w.clock.SetOpen(false);
    broadcast.SetEnabled(true);
    ASSERT_TRUE(w.clock.AwaitGated(1));
    policy.SetSchedule(BroadcastList::Group, BroadcastSchedule::Parse("1-7", "11:00"));
    ASSERT_TRUE(w.clock.Step());
    broadcast.SetEnabled(false);
    w.clock.SetOpen(true);
    ASSERT_TRUE(
        Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::GroupBroadcast); }));
    broadcast.Events().Detach(recorder);

    std::vector<std::string> lines;
    for (const BroadcastProgress& p : recorder.Progress())
        if (p.phase == BroadcastPhase::Scheduled) lines.push_back(state::ProgressText(p, ticked));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("下一轮 周一 09:30")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("下一轮 周一 11:00")) << lines[1];
    EXPECT_TRUE(recorder.Sends().empty());
}

// An opt-out through the engine, then the friend broadcasts of this login, of a restart and of
// a new login.
TEST(OptOutEndToEndTest, AnsweredOnceExcludedAndKeptAcrossRestartAndNewLogin) {
    setenv("TZ", "CST-8", 1);
    tzset();
    test::TempDir dir;
    const auto storeFile = dir.Path() / "mdb.mdb";
    const OptOutSettings settings;

    // Broadcasts "促销" to Lin and Zhou; which of them received it.
    const auto broadcastToBoth = [](MarketingWorld& world, OptOutList& optOuts) {
        BroadcastPolicy policy(world.pacer, &optOuts);
        FriendBroadcast broadcast(world.ctx, &world.pacer);
        broadcast.SetPolicy(&policy);
        TickOnly(world.window.model.friends, {kLin, kZhou});
        SetContents(world.model.friendContents, {"促销"});
        world.window.friendInterval.Set("1");
        world.window.friendCycles.Set("1");
        const std::size_t before = world.service->SentTexts().size();
        broadcast.SetEnabled(true);
        EXPECT_TRUE(Eventually(
            [&] { return !world.workers.IsRunning(runtime::ThreadSlot::FriendBroadcast); }));
        std::set<std::string> reached;
        for (const sim::SentText& t : world.service->SentTexts(before))
            if (t.content == "促销") reached.insert(t.to);
        return reached;
    };

    {
        MarketingWorld w;
        ASSERT_TRUE(w.SignIn());
        MarketingStore store;
        ASSERT_EQ(store.Open(storeFile), MarketingStore::OpenStatus::Created);
        OptOutList optOuts(&store, settings);
        w.model.flows.Load(FlowsOf({{"消息类型", "价格", "发送消息", "{备注}您好，十元一件"}}));
        StartAutoReply(w.ctx, ModelAnswerSetup(w.model, {}, &optOuts), &w.pacer);

        const auto answered = [&](std::size_t rows) {
            return Eventually([&] {
                return w.window.eventLog.RowCount() >= rows &&
                       w.window.eventLog.Cell(rows - 1, state::EventLogRow::kStatus) ==
                           state::kHandledStatusText;
            });
        };
        w.service->QueueFriendText(kZhou, " 退订 ");
        ASSERT_TRUE(w.Deliver());
        ASSERT_TRUE(answered(1));
        w.service->QueueFriendText(kZhou, "TD");
        ASSERT_TRUE(w.Deliver());
        ASSERT_TRUE(answered(2));
        w.service->QueueFriendText(kZhou, "价格多少");
        ASSERT_TRUE(w.Deliver());
        ASSERT_TRUE(answered(3));
        StopAutoReply(w.ctx);

        // The reply once, no second reply, and the flows still answer (with the remark filled).
        EXPECT_EQ(TextsByReceiver(*w.service)[kZhou],
                  (std::vector<std::string>{settings.reply, "周师傅您好，十元一件"}));
        EXPECT_EQ(w.window.eventLog.Cell(0, state::EventLogRow::kAction),
                  state::ActionText(domain::AnswerAction::OptOut));
        EXPECT_EQ(w.window.eventLog.Cell(1, state::EventLogRow::kAction),
                  state::ActionText(domain::AnswerAction::OptOut));
        ASSERT_EQ(optOuts.Records().size(), 1u);
        EXPECT_EQ(optOuts.Records()[0].remarkName, "周师傅");

        EXPECT_EQ(broadcastToBoth(w, optOuts), (std::set<std::string>{kLin}));
    }
    {
        // A restart and a new login: a new store connection, a new list, a new session.
        MarketingWorld w;
        ASSERT_TRUE(w.SignIn());
        MarketingStore store;
        ASSERT_EQ(store.Open(storeFile), MarketingStore::OpenStatus::Opened);
        OptOutList optOuts(&store, settings);
        ASSERT_TRUE(optOuts.Load());
        EXPECT_EQ(broadcastToBoth(w, optOuts), (std::set<std::string>{kLin}));

        // Taken back, the friend receives broadcasts again.
        EXPECT_TRUE(optOuts.Remove("老周", "周师傅"));
        EXPECT_EQ(broadcastToBoth(w, optOuts), (std::set<std::string>{kLin, kZhou}));
        EXPECT_EQ(store.OptOuts()->size(), 0u);
    }
}

TEST(OptOutRulesTest, WholeMessageKeywordsAndPeople) {
    const OptOutSettings settings;
    for (const char* yes : {"退订", " TD", "td\n", "\xE3\x80\x80退订\xE3\x80\x80"})
        EXPECT_TRUE(IsOptOutMessage(yes, settings.keywords)) << yes;
    for (const char* no : {"我要退订", "Td", "", "退订 谢谢", "TDD"})
        EXPECT_FALSE(IsOptOutMessage(no, settings.keywords)) << no;
    EXPECT_EQ(OptOutSettings::ParseKeywords("退订| TD ||td"),
              (std::vector<std::string>{"退订", "TD", "td"}));
    EXPECT_FALSE(OptOutSettings::ParseKeywords(" | "));

    const OptOutRecord remarked{"老周", "周师傅", 0};
    const OptOutRecord plain{"小王", "", 0};
    EXPECT_TRUE(SamePerson(remarked, "老周新名", "周师傅"));  // renamed, same remark
    EXPECT_FALSE(SamePerson(remarked, "老周", "另一位周"));   // same name, another remark
    EXPECT_TRUE(SamePerson(remarked, "老周", ""));
    EXPECT_TRUE(SamePerson(plain, "小王", "王总"));
    EXPECT_FALSE(SamePerson(plain, "小王2", ""));
}

}  // namespace
}  // namespace wxp::marketing

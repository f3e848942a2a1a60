#include "marketing/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "domain/inbox.h"
#include "marketing/broadcast_policy.h"
#include "marketing/sqlite_db.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"
#include "views/history_text.h"

namespace wxp::marketing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using domain::AnswerAction;
using domain::AnswerDetail;
using domain::EventKind;
using domain::InboxEntry;
using domain::ReceivedEvent;

constexpr std::int64_t kStartMs = 1'704'067'200'000;  // the test clocks' start
constexpr auto kDay = std::chrono::hours(24);

// Local time is UTC here, so the expected time texts do not depend on the machine.
class HistoryTest : public ::testing::Test {
  protected:
    HistoryTest() {
        setenv("TZ", "UTC0", 1);
        tzset();
    }

    // One run of the program: an inbox that the history listens to.
    struct Run {
        Run(const fs::path& file, test::ManualClock& clock, int keepDays = 90)
            : history(clock, &notices) {
            notices.Listeners().Attach(problems);
            inbox.Listeners().AttachFirst(history);
            history.Open(file, keepDays);
        }
        ~Run() {
            inbox.Listeners().Detach(history);
            history.Close();
        }
        // An event from `name` (user name "@" + name) as the sync side appends it.
        void Append(EventKind kind, const std::string& name, std::string content = {},
                    std::string msgId = {}) {
            inbox.Append({ReceivedEvent{.kind = kind,
                                        .sender = "@" + name,
                                        .name = name,
                                        .content = std::move(content),
                                        .msgId = std::move(msgId),
                                        .ticket = kind == EventKind::FriendRequest ? "v2_t" : ""}});
        }
        // The engine takes the oldest entry waiting.
        InboxEntry Take() {
            return inbox.Take({}, [] { return domain::TakeGate::Take; }).value();
        }
        // ... and finishes it, having sent `sent`.
        void Answer(std::string sent) {
            InboxEntry entry = Take();
            entry.action = AnswerAction::Reply;
            entry.detail = AnswerDetail::Sent;
            entry.detailValue = std::move(sent);
            inbox.Update(entry);
            inbox.Finish(std::move(entry));
        }

        struct Problems final : domain::NoticeListener {
            void OnNotice(const domain::Notice& notice) override {
                std::lock_guard lock(mutex);
                said.push_back(notice);
            }
            std::size_t size() {
                std::lock_guard lock(mutex);
                return said.size();
            }
            bool empty() { return size() == 0; }
            domain::Notice operator[](std::size_t i) {
                std::lock_guard lock(mutex);
                return said.at(i);
            }
            std::mutex mutex;
            std::vector<domain::Notice> said;
        } problems;
        domain::Notices notices;
        domain::Inbox inbox;
        History history;
    };

    // The kept history in the export's words.
    std::vector<views::HistoryLine> Read(std::int64_t sinceMs = 0) {
        auto records = ReadHistoryFile(file_, sinceMs);
        EXPECT_TRUE(records.has_value());
        return views::LinesOf(records.value_or(std::vector<domain::KeptRecord>{}));
    }

    test::TempDir temp_;
    const fs::path file_ = temp_.Path() / std::string(kHistoryFileName);
    test::ManualClock clock_;
};

// Rows as they arrive and as the engine completes them, and sends, are in the file after the
// program ends; the next run's rows (numbered from 0 again) are added, not written over them.
TEST_F(HistoryTest, RowsAndSendsAreKeptAcrossRuns) {
    {
        Run run(file_, clock_);
        run.Append(EventKind::Text, "林小雨🌼", "价格👍");
        run.Append(EventKind::FriendRequest, "赵 一 鸣");
        clock_.Advance(3s);
        run.Answer("十元一个");
        run.history.RecordSend(domain::BroadcastList::Friend, "Tom Lee", "周末见", "发送失败",
                               clock_.Now());
    }
    clock_.Advance(1h);
    {
        Run run(file_, clock_);
        run.Append(EventKind::RedPacket, "王　芳");
        run.history.RecordSend(domain::BroadcastList::Group, "周末爬山群", "[图片]/tmp/a.jpg",
                               "成功", clock_.Now());
        run.history.Flush();
        EXPECT_EQ(Read().size(), 5u) << "flushed writes are readable while the program runs";
    }

    const std::int64_t later = kStartMs + 3'000 + 3'600'000;
    EXPECT_EQ(Read(),
              (std::vector<views::HistoryLine>{
                  {kStartMs, "收到消息", "林小雨🌼", "价格👍", "发送消息", "十元一个", "已处理"},
                  {kStartMs, "申请加好友", "赵 一 鸣", "赵 一 鸣申请加好友", "", "", "未处理"},
                  {kStartMs + 3'000, "群发好友", "Tom Lee", "周末见", "", "", "发送失败"},
                  {later, "收到红包", "王　芳", "收到红包", "", "", "未处理"},
                  {later, "群发群", "周末爬山群", "[图片]/tmp/a.jpg", "", "", "成功"},
              }));
    EXPECT_EQ(Read(later).size(), 2u);
}

// Every answered MsgId is known as answered, in later runs too. Entries whose answers a stop
// cut short come back in the next run as they arrived, continue their own record when answered
// (no second record), and are dropped from the carried ones when their session is gone.
TEST_F(HistoryTest, AnsweredIdsAndCutShortEntriesOutliveTheRun) {
    {
        Run run(file_, clock_);
        run.Append(EventKind::Text, "甲", "价格", "1001");
        run.Append(EventKind::Text, "乙", "多少钱", "1002");
        run.Append(EventKind::FriendRequest, "丙", "", "1003");
        run.Append(EventKind::Picture, "丁", "", "1004");
        run.Answer("十元");
        EXPECT_TRUE(run.history.WasAnswered("1001"));
        EXPECT_FALSE(run.history.WasAnswered("1002"));
        EXPECT_FALSE(run.history.WasAnswered(""));
        run.Take();  // being answered when the program stops
        run.inbox.CutShortAll();
    }
    {
        Run run(file_, clock_);
        EXPECT_TRUE(run.history.WasAnswered("1001")) << "known after a restart";
        std::vector<InboxEntry> carried = run.history.CutShortEntries();
        ASSERT_EQ(carried.size(), 3u);
        EXPECT_NE(carried[0].carriedFrom, 0);
        EXPECT_EQ(carried[0].event,
                  (ReceivedEvent{EventKind::Text, "@乙", "乙", "多少钱", "1002", ""}));
        EXPECT_EQ(carried[1].event,
                  (ReceivedEvent{EventKind::FriendRequest, "@丙", "丙", "", "1003", "v2_t"}));
        EXPECT_EQ(carried[2].event.kind, EventKind::Picture);
        run.inbox.AppendCarried(std::move(carried));
        run.Answer("五元");
        EXPECT_TRUE(run.history.WasAnswered("1002"));
        // Nothing more is answered: the other two stay cut short.
    }
    {
        Run run(file_, clock_);
        const std::vector<InboxEntry> carried = run.history.CutShortEntries();
        ASSERT_EQ(carried.size(), 2u);
        run.history.Abandon(carried);  // a login with a new scan: their senders are gone
    }
    {
        Run run(file_, clock_);
        EXPECT_TRUE(run.history.CutShortEntries().empty());
    }
    const auto records = Read();
    ASSERT_EQ(records.size(), 4u) << "carried entries continue their records";
    EXPECT_EQ(records[1].content, "多少钱");
    EXPECT_EQ(records[1].detail, "五元");
    EXPECT_EQ(records[1].status, "已处理");
    EXPECT_EQ(records[2].content, "丙申请加好友");
    EXPECT_EQ(records[2].status, "未处理");
}

// Intents are kept before their sends. A broadcast send whose run ended before it was settled
// (a kill) is unknown after the restart, and counts as sent for the friend's day; one settled
// keeps its outcome. An answer on its way comes back with its message id, marked maybe sent.
TEST_F(HistoryTest, IntentsLeftOnTheirWayAreUnknownAfterARestart) {
    const auto now = clock_.Now();
    {
        Run run(file_, clock_);
        BroadcastSend settled{.list = domain::BroadcastList::Friend,
                              .userName = "@甲",
                              .targetName = "甲",
                              .content = "早安",
                              .clientMsgId = "17040672000001111",
                              .when = now};
        ASSERT_TRUE(run.history.KeepBroadcastIntent(settled));
        settled.result.outcome = wechat::Outcome::RateLimited;
        run.history.OnBroadcastSend(settled);
        BroadcastSend killed = settled;
        killed.targetName = "乙";
        killed.clientMsgId = "17040672000002222";
        ASSERT_TRUE(run.history.KeepBroadcastIntent(killed));

        run.Append(EventKind::Text, "丙", "价格", "2001");
        InboxEntry entry = run.Take();
        entry.clientMsgId = "17040672000003333";
        ASSERT_TRUE(run.history.KeepAnswerIntent(entry));
        // Killed here: neither the send nor the answer is settled.
    }
    {
        FriendSendCounts counts;
        ASSERT_TRUE(RestoreFriendCounts(file_, counts, now));
        EXPECT_EQ(counts.Count("乙", now), 1) << "a send left on its way counts as sent";
        EXPECT_EQ(counts.Count("甲", now), 0) << "a settled refusal keeps its outcome";
    }
    Run run(file_, clock_);
    const std::vector<InboxEntry> carried = run.history.CutShortEntries();
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].event.sender, "@丙");
    EXPECT_EQ(carried[0].clientMsgId, "17040672000003333");
    EXPECT_TRUE(carried[0].maybeSent);
    run.history.Flush();
    const auto lines = Read();
    ASSERT_EQ(lines.size(), 3u);
    // Events come first at equal times.
    EXPECT_EQ(lines[0].content, "价格");
    EXPECT_EQ(lines[1].status, "发送过于频繁");
    EXPECT_EQ(lines[2].name, "乙");
    EXPECT_EQ(lines[2].status, "可能已发送");
}

// A file of an earlier version, without the columns for message ids and cut-short answers,
// gains them when opened; its records stay as they were.
TEST_F(HistoryTest, EarlierFileIsMigrated) {
    {
        SqliteDb old;
        ASSERT_TRUE(old.Open(file_, SqliteDb::Mode::CreateIfMissing));
        ASSERT_TRUE(old.Execute(
            "CREATE TABLE runs(id INTEGER PRIMARY KEY, started INTEGER NOT NULL);"
            "CREATE TABLE events(id INTEGER PRIMARY KEY, run INTEGER NOT NULL,"
            " row INTEGER NOT NULL, time INTEGER NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL,"
            " content TEXT NOT NULL, action TEXT NOT NULL, detail TEXT NOT NULL,"
            " status TEXT NOT NULL, UNIQUE(run, row));"
            "INSERT INTO runs(started) VALUES(1);"
            "INSERT INTO events(run, row, time, name, kind, content, action, detail, status)"
            " VALUES(1, 0, 1704067200000, '旧', '收到消息', 'old', '', '', '未处理');"));
    }
    {
        Run run(file_, clock_);
        EXPECT_TRUE(run.history.CutShortEntries().empty()) << "old unhandled rows stay as they are";
        run.Append(EventKind::Text, "新", "new", "2001");
        run.Answer("好");
        EXPECT_TRUE(run.history.WasAnswered("2001"));
        EXPECT_TRUE(run.problems.empty());
    }
    const auto records = Read();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].content, "old");
    EXPECT_EQ(records[1].status, "已处理");
}

TEST_F(HistoryTest, OpeningPurgesOnlyRowsOlderThanTheKeptDays) {
    {
        Run run(file_, clock_);
        run.Append(EventKind::Text, "旧", "old");
        run.history.RecordSend(domain::BroadcastList::Group, "群", "old", "成功", clock_.Now());
        clock_.Advance(11 * kDay);
        run.Append(EventKind::Text, "新", "new");
        run.history.RecordSend(domain::BroadcastList::Group, "群", "new", "成功", clock_.Now());
    }
    clock_.Advance(kDay);  // the first rows are 12 days old, the later ones 1 day
    { Run keepAll(file_, clock_, 0); }
    EXPECT_EQ(Read().size(), 4u);
    { Run keepTen(file_, clock_, 10); }
    const auto records = Read();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].content, "new");
    EXPECT_EQ(records[1].content, "new");
}

// A file that cannot be made is said once; the program goes on without a history.
TEST_F(HistoryTest, UnopenableFileIsReportedAndNothingIsRecorded) {
    fs::create_directory(temp_.Path() / "not-a-file");
    Run run(temp_.Path() / "not-a-file", clock_);
    run.history.Flush();
    ASSERT_EQ(run.problems.size(), 1u);
    // A copy: the list hands out its notices by value.
    const domain::Notice said = run.problems[0];
    const auto* unopenable = said.As<domain::notice::HistoryUnopenable>();
    ASSERT_NE(unopenable, nullptr);
    EXPECT_NE(unopenable->file.find("not-a-file"), std::string::npos);
    run.Append(EventKind::Text, "甲", "一");
    run.Answer("好");  // must not wait forever
    bool gotFile = true;
    run.history.WhenCommitted([&](const fs::path* file) { gotFile = file != nullptr; });
    run.history.Flush();
    run.history.Close();
    EXPECT_FALSE(gotFile);
    EXPECT_EQ(run.problems.size(), 1u);
}

// The start-up purge runs on the writer: opening returns while another connection holds the
// file's write lock, and the old rows go once the lock is let go.
TEST_F(HistoryTest, OpeningReturnsBeforeThePurge) {
    {
        Run run(file_, clock_);
        run.Append(EventKind::Text, "旧", "old");
    }
    clock_.Advance(30 * kDay);
    SqliteDb other;
    ASSERT_TRUE(other.Open(file_, SqliteDb::Mode::ExistingOnly));
    ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE"));

    Run run(file_, clock_, 10);  // a purge on this thread would wait here for the lock
    run.Append(EventKind::Text, "新", "new");
    EXPECT_EQ(Read().size(), 1u) << "purged while another writer held the lock";

    ASSERT_TRUE(other.Execute("COMMIT"));
    run.history.Flush();
    const auto records = Read();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].content, "new");
    EXPECT_TRUE(run.problems.empty());
}

// A job asked for after some writes runs on the writer once they are committed, so an export
// holds a row recorded a moment earlier without a Flush. Without a writer it gets no file.
TEST_F(HistoryTest, CommittedJobsRunOnTheWriterAfterQueuedRows) {
    Run run(file_, clock_);
    run.Append(EventKind::Text, "林小雨", "价格");
    run.history.RecordSend(domain::BroadcastList::Group, "周末爬山群", "周末见", "ok",
                           clock_.Now());

    struct Seen {
        std::size_t records = 0;
        std::thread::id thread;
    };
    std::promise<Seen> seen;
    run.history.WhenCommitted([&](const fs::path* file) {
        ASSERT_NE(file, nullptr);
        seen.set_value({ReadHistoryFile(*file).value_or(std::vector<domain::KeptRecord>{}).size(),
                        std::this_thread::get_id()});
    });
    const Seen answer = seen.get_future().get();
    EXPECT_EQ(answer.records, 2u);
    EXPECT_NE(answer.thread, std::this_thread::get_id());

    run.history.Close();
    bool gotFile = true;
    run.history.WhenCommitted([&](const fs::path* file) { gotFile = file != nullptr; });
    EXPECT_FALSE(gotFile);
}

// What the window shows as earlier rows at a start: the newest events of a span, oldest first,
// without the sends and without anything from the span's end on (the run now starting).
TEST_F(HistoryTest, KeptEventsOfASpanAreTheNewestOnes) {
    {
        Run run(file_, clock_);
        run.Append(EventKind::Text, "旧", "two days ago");
        clock_.Advance(2 * kDay);
        for (int i = 0; i < 5; ++i) {
            run.Append(EventKind::Text, "林小雨", "m" + std::to_string(i));
            run.Answer("好的");
            clock_.Advance(1min);
        }
        run.history.RecordSend(domain::BroadcastList::Group, "周末爬山群", "周末见", "ok",
                               clock_.Now());
        clock_.Advance(1min);
        run.Append(EventKind::Text, "新", "this run");
    }
    const std::int64_t endMs = kStartMs + 2 * 86'400'000LL + 5 * 60'000 + 60'000;
    const std::int64_t fromMs = endMs - 86'400'000LL;

    const auto all = ReadHistoryEvents(file_, fromMs, endMs, 1000);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 5u);
    EXPECT_EQ(all->front(), (domain::KeptEvent{.timeMs = kStartMs + 2 * 86'400'000LL,
                                               .name = "林小雨",
                                               .kind = EventKind::Text,
                                               .content = "m0",
                                               .action = AnswerAction::Reply,
                                               .detail = AnswerDetail::Sent,
                                               .detailValue = "好的",
                                               .status = domain::EventStatus::Handled}));

    const auto last = ReadHistoryEvents(file_, fromMs, endMs, 2);
    ASSERT_TRUE(last.has_value());
    ASSERT_EQ(last->size(), 2u);
    EXPECT_EQ(last->at(0).content, "m3");
    EXPECT_EQ(last->at(1).content, "m4");

    EXPECT_EQ(ReadHistoryEvents(temp_.Path() / "none.sqlite", 0, endMs, 10),
              std::vector<domain::KeptEvent>{});
    // A send kept by its short name reads in the window's words, as the export shows it.
    const auto records = Read(fromMs);
    ASSERT_FALSE(records.empty());
    bool sawSend = false;
    for (const views::HistoryLine& r : records) {
        if (r.category != "群发群") continue;
        sawSend = true;
        EXPECT_EQ(r.status, "成功");
    }
    EXPECT_TRUE(sawSend);
}

}  // namespace
}  // namespace wxp::marketing

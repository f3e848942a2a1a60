// A history written before the file kept codes: built here with that version's own statements,
// then read before and after its migration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "marketing/history.h"
#include "marketing/history_db.h"
#include "marketing/history_stats.h"
#include "marketing/sqlite_db.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"
#include "views/history_text.h"

namespace wxp::marketing {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// 10 March 2024, 15:20 UTC: "now" for the statistics.
constexpr std::int64_t kNowMs = 1'710'084'000'000;
// An hour and a day in milliseconds, so times below read as offsets from midnight.
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// 1,710,084,000,000 − 15 × 3,600,000 − 20 × 60,000 = 1,710,028,800,000, midnight of 10 March in
// UTC. The fixture sets TZ to UTC0, so this is also local midnight and the day boundaries the
// statistics use.
constexpr std::int64_t kTodayMs = kNowMs - 15 * kHourMs - 20 * 60'000;  // midnight

// The layout of version 0 files, as that version made it.
constexpr const char* kVersion0Schema =
    "CREATE TABLE runs(id INTEGER PRIMARY KEY, started INTEGER NOT NULL);"
    "CREATE TABLE events(id INTEGER PRIMARY KEY, run INTEGER NOT NULL,"
    " row INTEGER NOT NULL, time INTEGER NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL,"
    " content TEXT NOT NULL, action TEXT NOT NULL, detail TEXT NOT NULL, status TEXT NOT NULL,"
    " UNIQUE(run, row));"
    "CREATE TABLE sends(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
    " list TEXT NOT NULL, target TEXT NOT NULL, content TEXT NOT NULL, outcome TEXT NOT NULL);"
    "CREATE INDEX events_time_counts ON events(time, kind, action, status, detail);"
    "CREATE INDEX sends_time_outcome ON sends(time, outcome);"
    "ALTER TABLE events ADD COLUMN msg_id TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN answer_state INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE events ADD COLUMN event_kind INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE events ADD COLUMN sender TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN ticket TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX events_msg_id ON events(msg_id, answer_state);"
    "CREATE INDEX events_cut_short ON events(answer_state) WHERE answer_state = 2;"
    "INSERT INTO runs(started) VALUES(0);";

// That version's count of a day, word for word.
constexpr const char* kVersion0Counts =
    "SELECT (time - ?1) / ?3, SUM(kind IN ('收到消息', '收到红包')),"
    " SUM(kind IN ('收到消息', '收到红包') AND status = '已处理'"
    "  AND action IN ('发送消息', '拉他进群')"
    "  AND detail NOT IN ('发送失败，可能内容有违规字符', '发送失败：无法连接微信服务器')),"
    " SUM(kind = '申请加好友' AND action = '添加好友/成功')"
    " FROM events WHERE time >= ?1 AND time < ?2 GROUP BY 1";

// One row of the version 0 events table, with its fields in the order the insert binds them.
// answerState 2 is the value the schema's partial index events_cut_short picks out.
struct OldEvent {
    std::int64_t timeMs;
    const char* name;
    const char* kind;
    const char* content;
    const char* action;
    const char* detail;
    const char* status;
    const char* msgId;
    int answerState;
    int eventKind;
    const char* sender;
};

// Every word that version wrote, and words it never did (kept as they are).
const OldEvent kEvents[] = {
    {kTodayMs + 9 * kHourMs, "甲", "收到消息", "价格", "发送消息", "十元", "已处理", "1001", 1, 2,
     ""},
    {kTodayMs + 9 * kHourMs + 1, "未知", "收到消息", "[图片]", "发送消息", "/p/a.jpg", "已处理",
     "1002", 1, 3, ""},
    // Written before pictures had a kind of their own.
    {kTodayMs + 9 * kHourMs + 2, "乙", "收到消息", "[图片]", "", "", "未处理", "", 0, 0, ""},
    {kTodayMs + 10 * kHourMs, "丙", "收到红包", "收到红包", "拉他进群", "老客户群", "已处理",
     "1004", 1, 1, ""},
    {kTodayMs + 10 * kHourMs + 1, "赵", "申请加好友", "赵申请加好友", "添加好友/成功", "", "已处理",
     "", 1, 0, ""},
    {kTodayMs + 10 * kHourMs + 2, "钱", "申请加好友", "钱申请加好友", "添加好友/失败", "", "已处理",
     "", 1, 0, ""},
    {kTodayMs + 11 * kHourMs, "丁", "收到消息", "多少钱", "发送消息",
     "发送失败，可能内容有违规字符", "已处理", "1007", 1, 2, ""},
    {kTodayMs + 11 * kHourMs + 1, "丁", "收到消息", "在吗", "发送消息",
     "发送失败：无法连接微信服务器", "已处理", "1008", 1, 2, ""},
    {kTodayMs + 11 * kHourMs + 2, "丁", "收到消息", "还有吗", "发送消息",
     "今日发送已达上限，未发送", "已处理", "1009", 1, 2, ""},
    {kTodayMs + 11 * kHourMs + 3, "甲", "收到消息", "价格", "", "此消息已回复过，不再回复",
     "已处理", "1001", 1, 2, ""},
    {kTodayMs + 11 * kHourMs + 4, "戊", "收到消息", "TD", "退订", "", "已处理", "1011", 1, 2, ""},
    // A friend request whose content says more than its kind does.
    {kTodayMs + 12 * kHourMs, "周", "申请加好友", "你好，我是周", "", "", "未处理", "", 0, 0, ""},
    // Words no version of this program wrote.
    {kTodayMs - 4 * kHourMs, "己", "收到名片", "名片：小王", "转发", "x", "处理中", "", 0, 0, ""},
    {kTodayMs - 3 * kHourMs, "庚", "收到消息", "价格", "发送消息（旧）", "九块九", "已处理", "1013",
     1, 2, ""},
    // Cut short by a stop three days ago.
    {kTodayMs - 3 * kDayMs, "辛", "收到消息", "等一下", "发送消息", "", "未处理", "1014", 2, 2,
     "@xin"},
};

// One row of the version 0 sends table. list holds "group" or "friend", which Version0Lines turns
// into the line's kind label.
struct OldSend {
    std::int64_t timeMs;
    const char* list;
    const char* target;
    const char* content;
    const char* outcome;
};

// Two sends fall today before "now" (15:00 < 15:20). The third falls an hour before midnight and
// carries an outcome word outside the other two's codes.
const OldSend kSends[] = {
    {kTodayMs + 15 * kHourMs, "group", "周末爬山群", "周末见", "ok"},
    {kTodayMs + 15 * kHourMs + 1, "friend", "Tom", "hi", "rate_limited"},
    {kTodayMs - kHourMs, "group", "群", "x", "成功"},
};

// Each test gets a fresh version 0 file in its own temporary directory, built in the constructor
// before any code under test opens it.
class HistoryMigrationTest : public ::testing::Test {
  protected:
    // UTC0 makes kTodayMs local midnight. Without it, today's events could slide into another
    // local day and the expected counts would not hold.
    HistoryMigrationTest() {
        setenv("TZ", "UTC0", 1);
        tzset();
        // This handle is scoped to the constructor, so the file is written and the handle is gone
        // before a test opens the file again.
        SqliteDb old;
        EXPECT_TRUE(old.Open(file_, SqliteDb::Mode::CreateIfMissing));
        EXPECT_TRUE(old.Execute("PRAGMA journal_mode=WAL"));
        // The schema ends by inserting one run. In a fresh table its INTEGER PRIMARY KEY is 1, the
        // run id every event insert below hard-codes.
        EXPECT_TRUE(old.Execute(kVersion0Schema));
        // events has UNIQUE(run, row), so each event needs its own row number within run 1.
        int row = 0;
        for (const OldEvent& e : kEvents) {
            SqliteStatement insert(
                old,
                "INSERT INTO events(run, row, time, name, kind, content, action, detail, status,"
                " msg_id, answer_state, event_kind, sender, ticket)"
                " VALUES(1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')");
            // Parameters are 1-based. 1 is row and 2 is time, so the seven texts take 3 to 9,
            // answerState 10, eventKind 11 and sender 12. The statement has twelve placeholders,
            // with ticket fixed to ''.
            insert.BindInt(1, row++);
            insert.BindInt(2, e.timeMs);
            int i = 3;
            for (const char* text :
                 {e.name, e.kind, e.content, e.action, e.detail, e.status, e.msgId})
                insert.BindText(i++, text);
            insert.BindInt(i++, e.answerState);
            insert.BindInt(i++, e.eventKind);
            insert.BindText(i++, e.sender);
            EXPECT_EQ(insert.Step(), SqliteStatement::StepResult::Done);
        }
        for (const OldSend& s : kSends) {
            SqliteStatement insert(
                old,
                "INSERT INTO sends(time, list, target, content, outcome) VALUES(?, ?, ?, ?, ?)");
            insert.BindInt(1, s.timeMs);
            insert.BindText(2, s.list);
            insert.BindText(3, s.target);
            insert.BindText(4, s.content);
            insert.BindText(5, s.outcome);
            EXPECT_EQ(insert.Step(), SqliteStatement::StepResult::Done);
        }
    }

    // What that version counted, by its own statement.
    std::vector<EventSlice> Version0Counts() {
        // The window runs from six days before today to the end of today, seven days in all. ?3
        // cuts it into kActivitySliceMs slices, numbered by (time − start) / width.
        SqliteDb db;
        EXPECT_TRUE(db.Open(file_, SqliteDb::Mode::ReadOnly));
        SqliteStatement s(db, kVersion0Counts);
        s.BindInt(1, kTodayMs - 6 * kDayMs);
        s.BindInt(2, kTodayMs + kDayMs);
        s.BindInt(3, kActivitySliceMs);
        // Each result row becomes an EventSlice in column order: slice index, received, answered,
        // friends accepted.
        std::vector<EventSlice> slices;
        while (s.Step() == SqliteStatement::StepResult::Row)
            slices.push_back({s.ColumnInt(0), s.ColumnInt(1), s.ColumnInt(2), s.ColumnInt(3)});
        return slices;
    }

    // Same window and slice width as Version0Counts, so its events compare element for element
    // with the old statement's rows.
    std::optional<ActivitySlices> Counts() {
        HistoryDb db;
        EXPECT_TRUE(db.OpenForReading(file_));
        return db.CountActivity(kTodayMs - 6 * kDayMs, kTodayMs + kDayMs, kActivitySliceMs);
    }

    // A file that cannot be read gives an empty list, which fails the comparison instead of
    // throwing.
    std::vector<views::HistoryLine> Lines() {
        return views::LinesOf(ReadHistoryFile(file_).value_or(std::vector<domain::KeptRecord>{}));
    }

    // What that version showed: its rows' texts as they are, events before sends at one time.
    static std::vector<views::HistoryLine> Version0Lines() {
        std::vector<views::HistoryLine> lines;
        for (const OldEvent& e : kEvents)
            lines.push_back({e.timeMs, e.kind, e.name, e.content, e.action, e.detail, e.status});
        for (const OldSend& s : kSends) {
            // Sends have no action or detail, so those fields stay empty; the outcome code goes
            // through OutcomeText.
            lines.push_back({s.timeMs, std::string(s.list) == "group" ? "群发群" : "群发好友",
                             s.target, s.content, "", "", views::OutcomeText(s.outcome)});
        }
        // Events are pushed before sends and the sort is stable. At equal times, events therefore
        // stay ahead of sends and keep kEvents' order.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
        return lines;
    }

    int Version() {
        SqliteDb db;
        EXPECT_TRUE(db.Open(file_, SqliteDb::Mode::ReadOnly));
        SqliteStatement s(db, "PRAGMA user_version");
        return s.Step() == SqliteStatement::StepResult::Row ? static_cast<int>(s.ColumnInt(0)) : -1;
    }

    // temp_ must be declared before file_. Members initialise in declaration order, and file_ is
    // built from temp_.Path().
    test::TempDir temp_;
    const fs::path file_ = temp_.Path() / std::string(kHistoryFileName);
};

// The statistics, the export's lines and the answered ids of a version 0 history are what they
// were: read before the migration (through the mapping), after it, and after a second opening.
TEST_F(HistoryMigrationTest, OldHistoryReadsTheSameBeforeAndAfterItsMigration) {
    // Taken first, from the untouched file, as the reference every later reading must match.
    const std::vector<EventSlice> counted = Version0Counts();
    // A non-empty result keeps the later equality checks from passing on two empty lists.
    ASSERT_FALSE(counted.empty());
    const system_clock::time_point now{std::chrono::milliseconds(kNowMs)};
    const std::optional<HistoryStats> statsBefore = ReadHistoryStats(file_, now);
    ASSERT_TRUE(statsBefore.has_value());
    // Nine of today's events are messages or red packets. The three friend requests and the two
    // events before midnight are left out.
    EXPECT_EQ(statsBefore->today.received, 9);
    // The reply, the picture, the invitation and, as that version counted it, the reply the
    // day's cap held back.
    EXPECT_EQ(statsBefore->today.answered, 4);
    // Only 赵's request carries the accepted action. 钱's failed and 周's has none.
    EXPECT_EQ(statsBefore->today.friendsAccepted, 1);
    EXPECT_EQ(Counts()->events, counted) << "read through the mapping, not yet migrated";
    EXPECT_EQ(Lines(), Version0Lines());
    // Reading the statistics, counts and lines left the file at version 0: none of them migrated
    // it.
    EXPECT_EQ(Version(), 0);

    // The second pass opens a file that is already migrated. The version must stay 1 and the
    // results must stay equal.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        {
            // Opening for writing migrates the file. The block closes the handle before the reads
            // below.
            HistoryDb db;
            ASSERT_TRUE(db.OpenForWriting(file_));
        }
        EXPECT_EQ(Version(), 1);
        const std::optional<ActivitySlices> after = Counts();
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->events, counted);
        const std::optional<HistoryStats> stats = ReadHistoryStats(file_, now);
        ASSERT_TRUE(stats.has_value());
        EXPECT_EQ(stats->week, statsBefore->week);
        EXPECT_EQ(stats->todayByHour, statsBefore->todayByHour);
        EXPECT_EQ(stats->byDay, statsBefore->byDay);
        EXPECT_EQ(Lines(), Version0Lines());
    }

    // The answered ids and the answer cut short carry on into the runs that follow.
    test::ManualClock clock;
    History history(clock);
    history.Open(file_, 0);
    EXPECT_TRUE(history.WasAnswered("1001"));
    EXPECT_TRUE(history.WasAnswered("1013")) << "handled, whatever its action was called";
    // 1014 was cut short (answer_state 2, not handled), so it does not count as answered.
    EXPECT_FALSE(history.WasAnswered("1014"));
    // Exactly one entry comes back, with the sender, name, content and msg id stored in the old
    // row.
    const std::vector<domain::InboxEntry> carried = history.CutShortEntries();
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].event,
              (domain::ReceivedEvent{domain::EventKind::Text, "@xin", "辛", "等一下", "1014", ""}));
}

}  // namespace
}  // namespace wxp::marketing

/*
 * Tests ReadHistoryStats on histories written through HistoryDb. One test writes a run of events
 * and sends around 10 March 15:20 local in two time zones, one whole-hour and one half-hour
 * offset. It then checks that each count lands in its local hour of today, in its day among the
 * seven in byDay, and in the week totals. Local, Ms, Event and Send build the times and write
 * records. The last test covers a file that does not exist (all-zero statistics) and one that is
 * not a database (no statistics).
 */
#include "marketing/history_stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "domain/inbox.h"
#include "support/temp_dir.h"

namespace wxp::marketing {
namespace {

using domain::AnswerAction;
using domain::AnswerDetail;
using domain::EventKind;
using domain::EventStatus;
using std::chrono::system_clock;

// A local time of the zone the test runs in.
system_clock::time_point Local(int day, int hour, int minute, int second = 0) {
    // mktime reads the fields as local time in the current TZ. tm_isdst = −1 lets it decide
    // daylight saving itself.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;  // March
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&t));
}

// Milliseconds since the epoch, the unit of the timeMs fields.
std::int64_t Ms(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Every event has the same name and content; only time, kind, answer and status vary. row becomes
// the entry id, and sent is stored as detailValue.
EventWrite Event(std::size_t row, system_clock::time_point at, EventKind kind, AnswerAction action,
                 AnswerDetail detail, std::string sent = {},
                 EventStatus status = EventStatus::Handled) {
    EventWrite e;
    e.timeMs = Ms(at);
    e.entry.id = row;
    e.entry.event.kind = kind;
    e.entry.event.name = "Tom";
    e.entry.event.content = "多少钱";
    e.entry.action = action;
    e.entry.detail = detail;
    e.entry.detailValue = std::move(sent);
    e.entry.status = status;
    return e;
}

// Every send has the same target and content; only the time and the outcome code vary.
SendWrite Send(system_clock::time_point at, const char* outcome) {
    SendWrite s;
    s.timeMs = Ms(at);
    s.target = "周末爬山群";
    s.content = "周末见";
    s.outcome = outcome;
    return s;
}

// Seeds a history around "now" (10 March, 15:20 local) and reads its picture, in a zone a
// whole number of hours from UTC and in one half an hour off.
TEST(HistoryStatsTest, CountsLandInTheirLocalHourAndDay) {
    // In POSIX TZ strings the sign is inverted, so these are UTC+8 and UTC+5:30. The half-hour
    // zone checks that hours are cut on local clock time, not on whole hours from UTC.
    for (const char* zone : {"CST-8", "<+0530>-5:30"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        test::TempDir dir;
        const auto file = dir.Path() / kHistoryFileName;
        {
            HistoryDb db;
            ASSERT_TRUE(db.OpenForWriting(file));
            // BeginRun returns an optional; the run id it holds tags every write below.
            std::int64_t run = *db.BeginRun(0);
            std::size_t row = 0;
            const std::vector<HistoryWrite> writes = {
                // Today, 09:xx: answered, not matched, and a reply that failed.
                Event(row++, Local(10, 9, 10), EventKind::Text, AnswerAction::Reply,
                      AnswerDetail::Sent, "九块九包邮"),
                Event(row++, Local(10, 9, 40), EventKind::Text, AnswerAction::None,
                      AnswerDetail::None),
                Event(row++, Local(10, 9, 50), EventKind::Picture, AnswerAction::Reply,
                      AnswerDetail::Refused),
                // Today, 14:05: a red packet answered by an invitation; one still in hand.
                Event(row++, Local(10, 14, 5), EventKind::RedPacket, AnswerAction::Invite,
                      AnswerDetail::Sent, "老客户群"),
                Event(row++, Local(10, 14, 59), EventKind::Text, AnswerAction::Reply,
                      AnswerDetail::None, "", EventStatus::Taken),
                // Friend requests: at today's first instant, yesterday's last, and refused.
                Event(row++, Local(10, 0, 0), EventKind::FriendRequest,
                      AnswerAction::FriendAccepted, AnswerDetail::Sent, "你好！"),
                Event(row++, Local(9, 23, 59, 59), EventKind::FriendRequest,
                      AnswerAction::FriendAccepted, AnswerDetail::None),
                Event(row++, Local(10, 10, 0), EventKind::FriendRequest,
                      AnswerAction::FriendAcceptFailed, AnswerDetail::None),
                // Sends: today at 15:00 with each kind of outcome, the first day of the
                // seven, and one just before it (left out).
                Send(Local(10, 15, 0), "ok"),
                Send(Local(10, 15, 1), "ok"),
                Send(Local(10, 15, 2), "refused"),
                Send(Local(10, 15, 3), "rate_limited"),
                Send(Local(4, 0, 0), "ok"),
                Send(Local(3, 23, 59), "ok"),
            };
            ASSERT_TRUE(db.Apply(writes, run));
        }

        // "Now" is 15:20 local on 10 March, so today's hours run 0 to 23 and byDay spans 4 to 10
        // March.
        const std::optional<HistoryStats> stats = ReadHistoryStats(file, Local(10, 15, 20));
        ASSERT_TRUE(stats.has_value());
        const HistoryStats& s = *stats;

        // At 09:xx, two texts and a picture were received. Only the sent reply counts as answered;
        // the refused picture reply does not.
        EXPECT_EQ(s.todayByHour[9].received, 3);
        EXPECT_EQ(s.todayByHour[9].answered, 1);
        // At 14:xx, the invitation counts as answered. The taken text counts as received only.
        EXPECT_EQ(s.todayByHour[14].received, 2);
        EXPECT_EQ(s.todayByHour[14].answered, 1);
        // The request at today's first instant lands in hour 0. The failed one at 10:00 is not
        // counted.
        EXPECT_EQ(s.todayByHour[0].friendsAccepted, 1);
        EXPECT_EQ(s.todayByHour[10].friendsAccepted, 0);
        // Of the four 15:0x sends, two "ok" succeed. "refused" and "rate_limited" count as failed,
        // and sends is keyed by the outcome string.
        EXPECT_EQ(s.todayByHour[15].SendsOk(), 2);
        EXPECT_EQ(s.todayByHour[15].SendsFailed(), 2);
        EXPECT_EQ(s.todayByHour[15].sends.at("refused"), 1);
        for (int hour : {1, 8, 11, 13, 16, 23}) {
            EXPECT_EQ(s.todayByHour[hour], ActivityCounts{}) << hour;
        }

        // 3 + 2 received. Friend requests are not counted as received.
        EXPECT_EQ(s.today.received, 5);
        EXPECT_EQ(s.today.answered, 2);
        EXPECT_EQ(s.today.friendsAccepted, 1);
        // byDay[6] is today and byDay[0] is six days earlier, 4 March.
        EXPECT_EQ(s.byDay[6], s.today);
        EXPECT_EQ(s.byDay[5].friendsAccepted, 1);  // yesterday
        // The 4 March 00:00 send counts. The one at 3 March 23:59 falls before the window.
        EXPECT_EQ(s.byDay[0].SendsOk(), 1);        // 4 March
        EXPECT_EQ(s.dayStart[0], Local(4, 0, 0));
        // Received events occur only today, so the week's five are today's. Friends: today's plus
        // yesterday's 23:59:59 request. Sends ok: today's two plus 4 March.
        EXPECT_EQ(s.week.received, 5);
        EXPECT_EQ(s.week.friendsAccepted, 2);
        EXPECT_EQ(s.week.SendsOk(), 3);
        EXPECT_EQ(s.week.SendsFailed(), 2);
    }
}

TEST(HistoryStatsTest, MissingFileIsAnEmptyPictureAndABrokenOneIsNone) {
    test::TempDir dir;
    const auto now = system_clock::now();
    // A file that does not exist yields statistics with every count zero, not an absent result.
    const std::optional<HistoryStats> empty = ReadHistoryStats(dir.Path() / "none.sqlite", now);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->week, ActivityCounts{});

    const auto broken = dir.Path() / "broken.sqlite";
    {
        // Writes plain text under a database-style name, so opening it fails as a database.
        std::FILE* f = std::fopen(broken.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a database, whatever its name says", f);
        std::fclose(f);
    }
    EXPECT_FALSE(ReadHistoryStats(broken, now).has_value());
}

}  // namespace
}  // namespace wxp::marketing

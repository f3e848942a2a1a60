/*
 * Unit tests of the pacing helpers, run without the simulated service. They parse quiet-hour spans
 * and test minutes against them, including spans that cross midnight. They draw jittered waits
 * within a percentage band, and count actions per kind and per local day with caps, refunds, and
 * save and restore. Times are built in the local time zone, so day boundaries fall at local
 * midnight.
 */
#include "marketing/pacing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace wxp::marketing {
namespace {

using std::chrono::milliseconds;

// A wall-clock time at the given local date and time.
std::chrono::system_clock::time_point LocalAt(int year, int month, int day, int hour, int minute) {
    // mktime reads these fields as local time, and tm_isdst = -1 lets it decide whether daylight
    // saving applies.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(QuietHoursTest, ParsesSpansAndTellsInsideFromOutside) {
    struct Case {
        const char* text;
        int minute;
        bool inside;
        int untilEnd;
    };
    // Minutes count from local midnight; 22:00-08:00 at 23:00 (minute 1380) is inside, with 60 +
    // 480 = 540 minutes left, and a span whose start equals its end contains nothing.
    const Case cases[] = {
        {"01:00-06:30", 0, false, 0},          {"01:00-06:30", 60, true, 330},
        {"01:00-06:30", 390, false, 0},        {"22:00-08:00", 23 * 60, true, 540},
        {"22:00-08:00", 7 * 60 + 59, true, 1}, {"22:00-08:00", 12 * 60, false, 0},
        {" 22:00 - 08:00 ", 0, true, 480},     {"08:00-08:00", 8 * 60, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.minute));
        const auto quiet = QuietHours::Parse(c.text);
        ASSERT_TRUE(quiet);
        EXPECT_EQ(quiet->Contains(c.minute), c.inside);
        if (c.inside) {
            EXPECT_EQ(quiet->MinutesUntilEnd(c.minute), c.untilEnd);
        }
    }
    EXPECT_EQ(QuietHours::Parse("22:00-08:00")->EndText(), "08:00");
    for (const char* bad :
         {"", "22:00", "24:00-08:00", "22:60-08:00", "2200-0800", "a:b-c:d", "22:00-8:0"}) {
        EXPECT_FALSE(QuietHours::Parse(bad)) << bad;
    }
}

TEST(JitterTest, SpreadsWithinTheBandAndZeroKeepsTheCentre) {
    // Zero percent returns the base wait unchanged.
    EXPECT_EQ(Jittered(milliseconds(30000), 0), milliseconds(30000));
    std::set<std::int64_t> seen;
    for (int i = 0; i < 200; ++i) {
        const auto drawn = Jittered(milliseconds(30000), 20).count();
        EXPECT_GE(drawn, 24000);
        EXPECT_LE(drawn, 36000);
        seen.insert(drawn);
    }
    EXPECT_GT(seen.size(), 100u) << "intervals must not repeat to the millisecond";
    // At 250 % the band would reach below zero, and the result must still not be negative.
    EXPECT_GE(Jittered(milliseconds(1000), 250).count(), 0);
}

TEST(DailyCountsTest, CapsPerKindAndStartsAfreshOnTheNextLocalDay) {
    DailyCounts counts;
    // Ten minutes before local midnight, so the change of day can be tested close by.
    const auto evening = LocalAt(2026, 12, 17, 23, 50);
    EXPECT_TRUE(counts.TryCount(PacedAction::Text, 2, evening));
    EXPECT_TRUE(counts.TryCount(PacedAction::Text, 2, evening));
    EXPECT_FALSE(counts.TryCount(PacedAction::Text, 2, evening));
    EXPECT_TRUE(counts.TryCount(PacedAction::Picture, 2, evening)) << "caps are per kind";
    // A cap of 0 allows the action and still counts it, which makes the Text count 3.
    EXPECT_TRUE(counts.TryCount(PacedAction::Text, 0, evening)) << "0 means no cap";
    EXPECT_EQ(counts.Count(PacedAction::Text, evening), 3);

    // Uncount takes back one counted action, as for an action that was refused.
    counts.Uncount(PacedAction::Text, evening);
    EXPECT_EQ(counts.Count(PacedAction::Text, evening), 2);

    EXPECT_EQ(UntilLocalMidnight(evening), milliseconds(10 * 60 * 1000));
    const auto morning = LocalAt(2026, 12, 18, 0, 5);
    // Past midnight, the previous day's counts no longer apply.
    EXPECT_EQ(counts.Count(PacedAction::Text, morning), 0);
    EXPECT_TRUE(counts.TryCount(PacedAction::Text, 2, morning));

    // Kept between runs: the same day's counts come back, another day's do not count.
    DailyCounts restored;
    // Counts saved with their day come back on that day: morning's one Text is restored, but asked
    // on the 19th the count is 0.
    restored.Restore(counts.Save());
    EXPECT_EQ(restored.Count(PacedAction::Text, morning), 1);
    EXPECT_EQ(restored.Count(PacedAction::Text, LocalAt(2026, 12, 19, 9, 0)), 0);
    EXPECT_EQ(LocalDateText(morning), "2026-12-18");
    EXPECT_EQ(LocalMinuteOfDay(morning), 5);
}

}  // namespace
}  // namespace wxp::marketing

/*
 * Checks how BroadcastSchedule parses day lists and time lists into normalized keys, and how it
 * finds the next scheduled start. Local() builds each instant as an offset from a fixed local
 * Monday midnight. The suite fixes the process time zone so those instants land on the intended
 * local weekday and minute. Day offset 0 is that Monday, so offset 4 is Friday and offset 7 is the
 * Monday after.
 */
#include "marketing/broadcast_schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace wxp::marketing {
namespace {

using std::chrono::system_clock;
using namespace std::chrono_literals;

// Local (UTC+8, no daylight saving) 2024-01-01 00:00, a Monday.
const system_clock::time_point kMondayMidnight{std::chrono::seconds(1'704'038'400)};

// Schedule day N (1 = Monday, as the cases use it) is Local(N - 1, ...) in the first week and
// Local(N + 6, ...) in the next week.
system_clock::time_point Local(int day, int hour, int minute, int second = 0) {
    return kMondayMidnight + std::chrono::days(day) + std::chrono::hours(hour) +
           std::chrono::minutes(minute) + std::chrono::seconds(second);
}

class BroadcastScheduleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The POSIX TZ value CST-8 means UTC+8 with no daylight rule. tzset makes the C library
        // reread it. It is set once, before any case runs, because the schedule reads local time
        // and kMondayMidnight is a Monday midnight only in that zone.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
};

TEST_F(BroadcastScheduleTest, ParsesDaysAndTimes) {
    struct DaysCase {
        const char* text;
        const char* key;  // nullptr: refused
    };
    // Keys show the normalization: spaces are dropped, days are sorted and deduplicated, and runs
    // of consecutive days become a range. So " 1 - 3 , 6 " gives "1-3,6", while "7,1" gives "1,7".
    // A day outside 1..7, a descending range, an empty item, a non-digit or a dangling dash is
    // refused.
    const DaysCase days[] = {
        {"1-5", "1-5"},   {"1,3,5", "1,3,5"}, {" 1 - 3 , 6 ", "1-3,6"}, {"7,1", "1,7"},
        {"1-7", "1-7"},   {"3,3", "3"},       {"0", nullptr},           {"8", nullptr},
        {"5-1", nullptr}, {"", nullptr},      {"1,,2", nullptr},        {"一", nullptr},
        {"1-", nullptr},
    };
    for (const DaysCase& c : days) {
        const auto parsed = BroadcastSchedule::ParseDays(c.text);
        EXPECT_EQ(parsed.has_value(), c.key != nullptr) << c.text;
        if (parsed && c.key) {
            // Only DaysKey is read here, so the times given to the schedule have no effect on the
            // check.
            EXPECT_EQ((BroadcastSchedule{*parsed, {0}}.DaysKey()), c.key);
        }
    }
    struct TimesCase {
        const char* text;
        const char* key;
    };
    // Times are sorted and written with two-digit hours, so "20:00, 9:30" gives "09:30,20:00". An
    // hour of 24, a minute of 60, a missing colon, a trailing comma or a sign is refused.
    const TimesCase times[] = {
        {"09:30,20:00", "09:30,20:00"},
        {"20:00, 9:30", "09:30,20:00"},
        {"00:00", "00:00"},
        {"24:00", nullptr},
        {"9:60", nullptr},
        {"0930", nullptr},
        {"", nullptr},
        {"09:30,", nullptr},
        {"-1:30", nullptr},
    };
    for (const TimesCase& c : times) {
        const auto parsed = BroadcastSchedule::ParseTimes(c.text);
        EXPECT_EQ(parsed.has_value(), c.key != nullptr) << c.text;
        if (parsed && c.key) {
            EXPECT_EQ((BroadcastSchedule{{true}, *parsed}.TimesKey()), c.key);
        }
    }
    // Parse fails when either part fails to parse.
    EXPECT_FALSE(BroadcastSchedule::Parse("1-5", "9点"));
    EXPECT_FALSE(BroadcastSchedule::Parse("8", "09:30"));
}

TEST_F(BroadcastScheduleTest, NextStartIsTheFirstScheduledMinuteAtOrAfter) {
    const auto weekdays = *BroadcastSchedule::Parse("1-5", "09:30,20:00");
    const auto weekend = *BroadcastSchedule::Parse("6,7", "08:00");
    struct Case {
        const char* label;
        const BroadcastSchedule& schedule;
        system_clock::time_point after;
        system_clock::time_point next;
    };
    // Each case traces the search. From Friday 20:01, Friday's last start has passed and Saturday
    // and Sunday are not in 1-5, so the result is Monday 09:30, Local(7, 9, 30). A start exactly
    // at `after` counts; one second past it does not.
    const Case cases[] = {
        {"before the first start of a weekday", weekdays, Local(0, 7, 0), Local(0, 9, 30)},
        {"exactly at a start", weekdays, Local(0, 9, 30), Local(0, 9, 30)},
        {"a second after a start", weekdays, Local(0, 9, 30, 1), Local(0, 20, 0)},
        {"after the last start of the day", weekdays, Local(2, 21, 0), Local(3, 9, 30)},
        {"Friday evening to Monday", weekdays, Local(4, 20, 1), Local(7, 9, 30)},
        {"Saturday to Monday", weekdays, Local(5, 12, 0), Local(7, 9, 30)},
        {"Monday to Saturday", weekend, Local(0, 9, 0), Local(5, 8, 0)},
        {"Sunday after the start to next Saturday", weekend, Local(6, 8, 0, 1), Local(12, 8, 0)},
    };
    for (const Case& c : cases) {
        const auto next = c.schedule.NextStart(c.after);
        ASSERT_TRUE(next) << c.label;
        // Printing the result as time_t makes a wrong instant readable in the failure message.
        EXPECT_EQ(*next, c.next) << c.label << ": " << system_clock::to_time_t(*next);
    }
    // A default-constructed schedule yields no next start.
    EXPECT_FALSE(BroadcastSchedule{}.NextStart(Local(0, 0, 0)));
}

}  // namespace
}  // namespace wxp::marketing

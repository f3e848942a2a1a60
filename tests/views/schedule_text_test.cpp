/*
 * Checks how a broadcast schedule reads. Seven day flags, Monday first, become a weekday range, a
 * list of days or every day, followed by times given as minutes after midnight. A start instant
 * reads as weekday and clock time in local time.
 */
#include "views/schedule_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace wxp::views {
namespace {

// Local (UTC+8, no daylight saving) 2024-01-03 09:30, a Wednesday.
const std::chrono::system_clock::time_point kWednesdayMorning{
    std::chrono::seconds(1'704'038'400 + 2 * 86'400 + 9 * 3'600 + 30 * 60)};

class ScheduleTextTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process time zone is fixed before any test in the suite runs, so the local rendering
        // of kWednesdayMorning does not depend on the machine.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
};

TEST_F(ScheduleTextTest, DaysReadAsRunsAndTimesInOrder) {
    const struct {
        std::array<bool, 7> days;
        const char* text;
    } cases[] = {
        {{true, true, true, true, true, false, false}, "周一至周五 09:30, 20:00"},
        {{true, false, true, false, true, false, false}, "周一、周三、周五 09:30, 20:00"},
        {{false, false, false, false, false, true, true}, "周六、周日 09:30, 20:00"},
        {{true, true, true, true, true, true, true}, "每天 09:30, 20:00"},
    };
    // The times are minutes after midnight: 570 = 9*60+30 reads 09:30, and 1200 = 20*60 reads
    // 20:00.
    for (const auto& c : cases) EXPECT_EQ(ScheduleText(c.days, {570, 1200}), c.text);
    EXPECT_EQ(StartText(kWednesdayMorning), "周三 09:30");
}

}  // namespace
}  // namespace wxp::views

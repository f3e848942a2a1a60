/*
 * Renders a weekly schedule and a single start moment as Chinese day names and clock times. Days
 * are indexed Monday-first, 0 to 6, throughout. StartText therefore converts the C library's
 * Sunday-first weekday before it looks up the same name table.
 */
#include "views/schedule_text.h"

#include <ctime>
#include <string_view>
#include <utility>

#include "marketing/broadcast_schedule.h"

namespace wxp::views {

namespace {

using marketing::ClockText;
using marketing::DayRuns;

constexpr std::array<std::string_view, 7> kDayNames{"周一", "周二", "周三", "周四",
                                                    "周五", "周六", "周日"};

std::string DayName(int day) {
    return std::string(kDayNames[static_cast<std::size_t>(day)]);
}

}  // namespace

std::string ScheduleText(const std::array<bool, 7>& days, const std::vector<int>& minutes) {
    std::string text;
    const auto runs = DayRuns(days);
    // A single run from Monday (0) to Sunday (6) means all seven days are set, shown as one word.
    if (runs.size() == 1 && runs.front() == std::pair{0, 6}) {
        text = "每天";
    } else {
        for (const auto& [first, last] : runs) {
            if (!text.empty()) text += "、";
            text += DayName(first);
            // A two-day run lists both days and a longer run is shown as a range. For example,
            // runs {0,1} and {3,5} give 周一、周二、周三至周五.
            if (last == first + 1) {
                text += "、" + DayName(last);
            } else if (last > first) {
                text += "至" + DayName(last);
            }
        }
    }
    // The space is added unconditionally, between the days and the comma-separated times.
    text += ' ';
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        if (i > 0) text += ", ";
        text += ClockText(minutes[i]);
    }
    return text;
}

std::string StartText(std::chrono::system_clock::time_point start) {
    const std::time_t t = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    // Fills local with the local calendar time of t, using the POSIX re-entrant call.
    localtime_r(&t, &local);
    // tm_wday counts from Sunday as 0; adding 6 modulo 7 maps Sunday to 6 and Monday to 0,
    // matching kDayNames.
    const int mondayBased = (local.tm_wday + 6) % 7;
    return DayName(mondayBased) + " " + ClockText(local.tm_hour * 60 + local.tm_min);
}

}  // namespace wxp::views

#pragma once
// When a broadcast starts its rounds: days of the week and local start times
// ("1-5", "09:30,20:00"). With a schedule a ticked broadcast runs one round at each start and
// waits in between; without one it runs as it always has.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wxp::marketing {

struct BroadcastSchedule {
    std::array<bool, 7> days{};  // [0] Monday … [6] Sunday
    std::vector<int> minutes;    // start times, minutes after local midnight, ascending, unique

    // "1-5", "1,3,5", "1-3,6" (1 = Monday … 7 = Sunday); nullopt when it names no day or
    // anything else.
    static std::optional<std::array<bool, 7>> ParseDays(std::string_view text);
    // "09:30,20:00"; nullopt when empty or a time does not read.
    static std::optional<std::vector<int>> ParseTimes(std::string_view text);
    // Both parts; nullopt when either does not read (the editor and the configuration check
    // each part on its own and say which).
    static std::optional<BroadcastSchedule> Parse(std::string_view days, std::string_view times);

    // As the configuration writes them: "1-5", "09:30,20:00".
    std::string DaysKey() const;
    std::string TimesKey() const;

    // The first start at or after `after`, in local time; nullopt only for an empty schedule.
    std::optional<std::chrono::system_clock::time_point> NextStart(
        std::chrono::system_clock::time_point after) const;

    friend bool operator==(const BroadcastSchedule&, const BroadcastSchedule&) = default;
};

// "HH:MM" of a minute of the day.
std::string ClockText(int minute);
// Runs of consecutive days, each [first, last] with 0 = Monday: what the kept form and the
// words both write as ranges.
std::vector<std::pair<int, int>> DayRuns(const std::array<bool, 7>& days);

}  // namespace wxp::marketing

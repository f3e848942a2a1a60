/*
 * Reads and writes broadcast schedules and finds their next start. Day and time texts are split at
 * commas, and each piece is trimmed of spaces and tabs and checked strictly. Days become a
 * Monday-first array of seven flags, and times become sorted, unique minutes after midnight.
 * DaysKey and TimesKey write them back in the same form, folding consecutive days into ranges
 * through DayRuns. NextStart steps over local calendar days with mktime, which normalises month
 * ends and daylight saving.
 */
#include "marketing/broadcast_schedule.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace wxp::marketing {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Always yields at least one piece: an empty text gives one empty piece, and "a,,b" gives an empty
// middle piece, which every caller then rejects.
std::vector<std::string_view> Pieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(Trimmed(text.substr(0, at)));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "9a" and "" fail.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<int> Day(std::string_view text) {
    const std::optional<int> day = Number(text);
    if (!day || *day < 1 || *day > 7) return std::nullopt;
    return *day;
}

std::optional<int> ClockMinute(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Needs one or two hour digits and exactly two after the colon: "9:05" and "09:05" read, while
    // "9:5" and "109:05" do not.
    if (colon == std::string_view::npos || text.size() - colon != 3 || colon == 0 || colon > 2)
        return std::nullopt;
    const std::optional<int> hours = Number(text.substr(0, colon));
    const std::optional<int> minutes = Number(text.substr(colon + 1));
    if (!hours || !minutes || *hours > 23 || *minutes > 59 || *hours < 0 || *minutes < 0)
        return std::nullopt;
    // For example, "09:30" gives 570.
    return *hours * 60 + *minutes;
}

// Monday = 0 … Sunday = 6, of a local tm.
int MondayBased(const std::tm& local) {
    // tm_wday counts from Sunday = 0, so Sunday maps to 6 and Monday to 0.
    return (local.tm_wday + 6) % 7;
}

}  // namespace

std::string ClockText(int minute) {
    char text[8];
    // Hours wrap past a day: 1500 minutes prints 01:00.
    std::snprintf(text, sizeof text, "%02d:%02d", (minute / 60) % 24, minute % 60);
    return text;
}

std::vector<std::pair<int, int>> DayRuns(const std::array<bool, 7>& days) {
    std::vector<std::pair<int, int>> runs;
    for (int d = 0; d < 7; ++d) {
        if (!days[static_cast<std::size_t>(d)]) continue;
        // Extends the last run when this day follows it: Monday, Tuesday, Wednesday and Friday
        // give [0,2] and [4,4]. Sunday and Monday are never joined.
        if (!runs.empty() && runs.back().second == d - 1) {
            runs.back().second = d;
        } else {
            runs.emplace_back(d, d);
        }
    }
    return runs;
}

std::optional<std::array<bool, 7>> BroadcastSchedule::ParseDays(std::string_view text) {
    std::array<bool, 7> days{};
    bool any = false;
    for (std::string_view piece : Pieces(Trimmed(text), ',')) {
        const std::size_t dash = piece.find('-');
        const std::optional<int> first = Day(Trimmed(piece.substr(0, dash)));
        const std::optional<int> last =
            dash == std::string_view::npos ? first : Day(Trimmed(piece.substr(dash + 1)));
        // A reversed range such as "5-1" is rejected, and "3-" fails because its empty end names
        // no day.
        if (!first || !last || *last < *first) return std::nullopt;
        for (int d = *first; d <= *last; ++d) days[static_cast<std::size_t>(d - 1)] = true;
        any = true;
    }
    if (!any) return std::nullopt;
    return days;
}

std::optional<std::vector<int>> BroadcastSchedule::ParseTimes(std::string_view text) {
    std::vector<int> minutes;
    for (std::string_view piece : Pieces(Trimmed(text), ',')) {
        const std::optional<int> minute = ClockMinute(piece);
        if (!minute) return std::nullopt;
        minutes.push_back(*minute);
    }
    // "20:00,09:30,09:30" becomes 570, 1200: ascending and unique, as the struct requires.
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    return minutes;
}

std::optional<BroadcastSchedule> BroadcastSchedule::Parse(std::string_view days,
                                                          std::string_view times) {
    const auto parsedDays = ParseDays(days);
    const auto parsedTimes = ParseTimes(times);
    if (!parsedDays || !parsedTimes) return std::nullopt;
    return BroadcastSchedule{*parsedDays, *parsedTimes};
}

std::string BroadcastSchedule::DaysKey() const {
    std::string key;
    for (const auto& [first, last] : DayRuns(days)) {
        if (!key.empty()) key += ',';
        key += std::to_string(first + 1);
        // Monday to Friday plus Sunday writes "1-5,7".
        if (last > first) key += '-' + std::to_string(last + 1);
    }
    return key;
}

std::string BroadcastSchedule::TimesKey() const {
    std::string key;
    for (int minute : minutes) {
        if (!key.empty()) key += ',';
        key += ClockText(minute);
    }
    return key;
}

std::optional<std::chrono::system_clock::time_point> BroadcastSchedule::NextStart(
    std::chrono::system_clock::time_point after) const {
    using std::chrono::system_clock;
    if (minutes.empty() || std::none_of(days.begin(), days.end(), [](bool d) { return d; }))
        return std::nullopt;
    const std::time_t t = system_clock::to_time_t(after);
    std::tm today{};
    // Today's local fields are the base of every candidate start.
    localtime_r(&t, &today);
    // Eight days cover every weekday once more, whatever today is.
    for (int ahead = 0; ahead <= 7; ++ahead) {
        for (int minute : minutes) {
            std::tm start = today;
            // Adding days can run past the month's end; mktime normalises it, so January 31 plus
            // one day becomes February 1.
            start.tm_mday += ahead;
            start.tm_hour = minute / 60;
            start.tm_min = minute % 60;
            start.tm_sec = 0;
            // -1 lets mktime decide whether daylight saving applies at that start.
            start.tm_isdst = -1;
            const std::time_t at = std::mktime(&start);  // normalises, and sets tm_wday
            // A time that mktime cannot represent is skipped.
            if (at == static_cast<std::time_t>(-1)) continue;
            if (!days[static_cast<std::size_t>(MondayBased(start))]) continue;
            const system_clock::time_point point = system_clock::from_time_t(at);
            // Minutes ascend, so the first candidate at or after `after` is the earliest; today's
            // starts that have already passed are skipped.
            if (point >= after) return point;
        }
    }
    return std::nullopt;
}

}  // namespace wxp::marketing

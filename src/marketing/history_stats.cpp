/*
 * Turns counted activity from the history database into totals per local hour of today and per
 * local day of the last seven. ReadHistoryStats sets a window of eight local midnights around
 * `now` and asks HistoryDb::CountActivity for quarter-hour slices between the first and the last.
 * SummariseActivity maps each slice's start back to a day of the window and folds its counts into
 * that day and the week, and also into the hour and today when the day is today. Slices outside
 * the seven days are dropped.
 */
#include "marketing/history_stats.h"

#include <ctime>
#include <system_error>

namespace wxp::marketing {

namespace {

using std::chrono::system_clock;

// The one outcome SendsOk counts; SendsFailed counts every other outcome name.
constexpr std::string_view kOkOutcome = "ok";

std::int64_t ToMs(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

system_clock::time_point FromMs(std::int64_t ms) {
    return system_clock::time_point(std::chrono::milliseconds(ms));
}

std::tm Local(system_clock::time_point t) {
    const std::time_t seconds = system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Local midnight `daysFromToday` days from the day of `now` (mktime settles month ends and
// daylight saving).
system_clock::time_point LocalMidnight(system_clock::time_point now, int daysFromToday) {
    std::tm day = Local(now);
    day.tm_mday += daysFromToday;
    day.tm_hour = 0;
    day.tm_min = 0;
    day.tm_sec = 0;
    // -1 lets mktime decide whether daylight saving applies at that midnight instead of keeping
    // the flag of `now`.
    day.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&day));
}

struct Window {
    std::array<system_clock::time_point, 8> midnights;  // the seven days and the next midnight
};

Window DaysAround(system_clock::time_point now) {
    Window w;
    // Offsets run from -6 to 1, so index 6 is today's midnight and index 7 tomorrow's, which
    // closes the window.
    for (int i = 0; i < 8; ++i) w.midnights[i] = LocalMidnight(now, i - 6);
    return w;
}

// The day of the seven that `t` falls in, or -1.
int DayIndex(const Window& w, system_clock::time_point t) {
    for (int i = 0; i < 7; ++i) {
        // Half-open: a slice starting exactly at a midnight belongs to the day that midnight
        // begins.
        if (t >= w.midnights[i] && t < w.midnights[i + 1]) return i;
    }
    return -1;
}

}  // namespace

std::int64_t ActivityCounts::SendsOk() const {
    // The map's key is std::string and it has no transparent comparator, so the view is copied
    // into a string for the lookup.
    const auto ok = sends.find(std::string(kOkOutcome));
    return ok == sends.end() ? 0 : ok->second;
}

std::int64_t ActivityCounts::SendsFailed() const {
    std::int64_t failed = 0;
    for (const auto& [outcome, count] : sends) {
        if (outcome != kOkOutcome) failed += count;
    }
    return failed;
}

ActivityCounts& ActivityCounts::operator+=(const ActivityCounts& other) {
    received += other.received;
    answered += other.answered;
    friendsAccepted += other.friendsAccepted;
    for (const auto& [outcome, count] : other.sends) sends[outcome] += count;
    return *this;
}

HistoryStats SummariseActivity(const ActivitySlices& slices, std::int64_t fromMs,
                               system_clock::time_point now) {
    const Window w = DaysAround(now);
    HistoryStats stats;
    for (int i = 0; i < 7; ++i) stats.dayStart[i] = w.midnights[i];

    const auto add = [&](std::int64_t slice, const ActivityCounts& counts) {
        // The slice number counts quarter-hours from fromMs, so slice 4 starts one hour after
        // fromMs.
        const system_clock::time_point start = FromMs(fromMs + slice * kActivitySliceMs);
        const int day = DayIndex(w, start);
        // Slices before the first midnight, or from tomorrow's midnight on, are dropped.
        if (day < 0) return;
        stats.byDay[day] += counts;
        stats.week += counts;
        if (day == 6) {
            // The whole slice goes to the local hour of its start; quarter-hour slices never
            // straddle an hour.
            stats.todayByHour[Local(start).tm_hour] += counts;
            stats.today += counts;
        }
    };
    for (const EventSlice& e : slices.events) {
        ActivityCounts counts;
        counts.received = e.received;
        counts.answered = e.answered;
        counts.friendsAccepted = e.friendsAccepted;
        add(e.slice, counts);
    }
    for (const SendSlice& s : slices.sends) {
        ActivityCounts counts;
        // Each send slice carries one outcome, so its counts hold only that one map entry.
        counts.sends[s.outcome] = s.count;
        add(s.slice, counts);
    }
    return stats;
}

std::optional<HistoryStats> ReadHistoryStats(const std::filesystem::path& file,
                                             system_clock::time_point now) {
    const Window w = DaysAround(now);
    const std::int64_t fromMs = ToMs(w.midnights[0]);
    std::error_code ec;
    // Only a file known to be absent gives the empty picture, with dayStart still filled; if the
    // check itself fails, opening is tried and decides.
    if (!std::filesystem::exists(file, ec) && !ec) return SummariseActivity({}, fromMs, now);
    HistoryDb db;
    if (!db.OpenForReading(file)) return std::nullopt;
    const std::optional<ActivitySlices> slices =
        db.CountActivity(fromMs, ToMs(w.midnights[7]), kActivitySliceMs);
    if (!slices) return std::nullopt;
    return SummariseActivity(*slices, fromMs, now);
}

}  // namespace wxp::marketing

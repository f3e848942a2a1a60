#pragma once
// A picture of the day from the kept history: what came in, what was answered and how the
// broadcasts went, per hour of today and per day of the last seven.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "marketing/history_db.h"

namespace wxp::marketing {

struct ActivityCounts {
    std::int64_t received = 0;                  // messages and red packets from friends
    std::int64_t answered = 0;                  // of those, answered by a flow
    std::int64_t friendsAccepted = 0;           // friend requests accepted
    std::map<std::string, std::int64_t> sends;  // broadcast sends by outcome name ("ok", ...)

    std::int64_t SendsOk() const;
    std::int64_t SendsFailed() const;
    ActivityCounts& operator+=(const ActivityCounts& other);
    bool operator==(const ActivityCounts&) const = default;
};

struct HistoryStats {
    std::array<ActivityCounts, 24> todayByHour;  // local hours of today
    std::array<ActivityCounts, 7> byDay;         // local days, oldest first; the last is today
    std::array<std::chrono::system_clock::time_point, 7> dayStart;  // local midnight of each
    ActivityCounts today;
    ActivityCounts week;
};

// Counted in slices of a quarter of an hour, so that every time zone's hours and midnights
// fall on slice boundaries.
inline constexpr std::int64_t kActivitySliceMs = 15 * 60 * 1000;

// Sorts counted slices (from `fromMs`) into the local hours of today and the local days of the
// last seven, as seen at `now`.
HistoryStats SummariseActivity(const ActivitySlices& slices, std::int64_t fromMs,
                               std::chrono::system_clock::time_point now);

// The history file's picture of the last seven local days as seen at `now`; a missing file is
// an empty picture. Nothing when the file exists but cannot be read.
std::optional<HistoryStats> ReadHistoryStats(const std::filesystem::path& file,
                                             std::chrono::system_clock::time_point now);

}  // namespace wxp::marketing

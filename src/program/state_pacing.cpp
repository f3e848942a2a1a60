/*
 * Stores the pacing settings and the day's counts in the state file, and reads them back. The
 * pacing side walks the key/value pairs PacingKeys yields for the settings. The [today] side
 * stores the date plus one count per kind, and reads each count back only when it parses cleanly.
 */
#include "program/state_pacing.h"

#include <charconv>
#include <string>

#include "program/config.h"
#include "program/state_file.h"

namespace wxp::program {

namespace {

// The [today] key of each kind: the cap's name without "Daily".
std::string TodayKey(marketing::PacedAction kind) {
    // Drops the first five characters of the cap's name.
    return std::string(marketing::DailyLimitName(kind).substr(5));
}

constexpr marketing::PacedAction kKinds[] = {
    marketing::PacedAction::Text, marketing::PacedAction::Picture, marketing::PacedAction::Invite,
    marketing::PacedAction::Remark, marketing::PacedAction::Accept};

}  // namespace

void KeepPacing(const marketing::PacingSettings& settings, StateFile& file) {
    for (const auto& [key, value] : PacingKeys(settings)) file.Set(kPacingSection, key, value);
}

bool RestorePacing(const StateFile& file, marketing::PacingSettings& settings) {
    bool found = false;
    // Only the key names matter here; each kept value is laid over `settings` through
    // SetPacingKey.
    for (const auto& [key, value] : PacingKeys(settings)) {
        const std::optional<std::string> kept = file.Get(kPacingSection, key);
        if (!kept) continue;
        found = true;
        SetPacingKey(settings, key, *kept);
    }
    return found;
}

void KeepToday(const marketing::DailyCounts::Snapshot& counts, StateFile& file) {
    file.Set(kTodaySection, "Date", counts.date);
    for (const marketing::PacedAction kind : kKinds)
        file.Set(kTodaySection, TodayKey(kind),
                 std::to_string(counts.counts[static_cast<std::size_t>(kind)]));
}

marketing::DailyCounts::Snapshot ReadToday(const StateFile& file) {
    marketing::DailyCounts::Snapshot counts;
    // A missing date reads as an empty string.
    counts.date = file.Get(kTodaySection, "Date").value_or("");
    for (const marketing::PacedAction kind : kKinds) {
        const std::string text = file.Get(kTodaySection, TodayKey(kind)).value_or("0");
        int value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Only whole, positive text is taken: "12" gives 12, while "12x", "-3", "0" or
        // out-of-range text leave the Snapshot's default.
        if (ec == std::errc() && end == text.data() + text.size() && value > 0)
            counts.counts[static_cast<std::size_t>(kind)] = value;
    }
    return counts;
}

}  // namespace wxp::program

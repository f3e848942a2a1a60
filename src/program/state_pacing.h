#pragma once
// The pacing settings and the day's counts in the state file: [pacing] under the
// configuration's key names, [today] with the local date the counts belong to, so that a
// restart the same day goes on counting where it was.

#include <string_view>

#include "marketing/pacing.h"

namespace wxp::program {

class StateFile;

inline constexpr std::string_view kPacingSection = "pacing";
inline constexpr std::string_view kTodaySection = "today";

void KeepPacing(const marketing::PacingSettings& settings, StateFile& file);
// `settings` with every kept key that reads put over it; false when [pacing] holds none.
bool RestorePacing(const StateFile& file, marketing::PacingSettings& settings);

void KeepToday(const marketing::DailyCounts::Snapshot& counts, StateFile& file);
// Counts that do not read count as 0; no date gives counts of no day.
marketing::DailyCounts::Snapshot ReadToday(const StateFile& file);

}  // namespace wxp::program

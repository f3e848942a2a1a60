#pragma once
// The broadcasts' start times in the state file, [schedule] under the configuration's key names
// (GroupDays, GroupTimes, FriendDays, FriendTimes); empty keys: no schedule.

#include <string_view>

namespace wxp::marketing {
class BroadcastPolicy;
}

namespace wxp::program {

class StateFile;

inline constexpr std::string_view kScheduleSection = "schedule";

void KeepSchedules(const marketing::BroadcastPolicy& policy, StateFile& file);
// Puts the kept schedules into `policy`; a list whose keys are missing keeps what it has, and
// keys that do not read leave it without a schedule. False when [schedule] holds no key.
bool RestoreSchedules(const StateFile& file, marketing::BroadcastPolicy& policy);

}  // namespace wxp::program

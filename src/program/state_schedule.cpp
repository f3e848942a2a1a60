/*
 * Saves and restores the broadcast schedules of both lists in the state file's schedule section.
 * KeepSchedules writes a days key and a times key per list. RestoreSchedules reads those pairs
 * back and hands each parsed pair to the policy. The kKeys table is the only place the key names
 * live, so writing and reading use the same names.
 */
#include "program/state_schedule.h"

#include <string>

#include "marketing/broadcast_policy.h"
#include "program/state_file.h"

namespace wxp::program {

namespace {

struct Keys {
    marketing::BroadcastList list;
    std::string_view days;
    std::string_view times;
};

constexpr Keys kKeys[] = {{marketing::BroadcastList::Group, "GroupDays", "GroupTimes"},
                          {marketing::BroadcastList::Friend, "FriendDays", "FriendTimes"}};

}  // namespace

void KeepSchedules(const marketing::BroadcastPolicy& policy, StateFile& file) {
    for (const Keys& keys : kKeys) {
        const auto schedule = policy.Schedule(keys.list);
        // When the policy has no schedule for a list, both keys are written as empty text rather
        // than removed.
        file.Set(kScheduleSection, keys.days, schedule ? schedule->DaysKey() : "");
        file.Set(kScheduleSection, keys.times, schedule ? schedule->TimesKey() : "");
    }
}

bool RestoreSchedules(const StateFile& file, marketing::BroadcastPolicy& policy) {
    bool found = false;
    for (const Keys& keys : kKeys) {
        const std::optional<std::string> days = file.Get(kScheduleSection, keys.days);
        const std::optional<std::string> times = file.Get(kScheduleSection, keys.times);
        // Both keys must be present, so a list with only one of them keeps its current schedule
        // and does not count toward the result.
        if (!days || !times) continue;
        found = true;
        // Parse gets the stored texts as they are, including the empty pair written for a list
        // without a schedule.
        policy.SetSchedule(keys.list, marketing::BroadcastSchedule::Parse(*days, *times));
    }
    return found;
}

}  // namespace wxp::program

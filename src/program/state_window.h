#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "marketing/broadcast_events.h"

namespace wxp::domain {
struct Model;
}  // namespace wxp::domain

namespace wxp::program {

class StateFile;

// Where the settings, the broadcasts' positions and what was running are kept in the
// state file. The [marketing] keys are the configuration's own names, so a value means the same
// in both files.
inline constexpr std::string_view kMarketingSection = "marketing";
inline constexpr std::string_view kPositionsSection = "positions";
inline constexpr std::string_view kRunningSection = "running";

// Where a broadcast was, and whether it was running, when the state was last kept.
struct KeptBroadcast {
    std::int64_t position = 0;         // next target row
    std::int64_t contentPosition = 0;  // next content row
    std::int64_t rounds = 0;           // rounds completed in its run
    bool running = false;              // ticked and not yet through its rounds

    friend bool operator==(const KeptBroadcast&, const KeptBroadcast&) = default;
};

struct KeptWork {
    bool autoReply = false;
    KeptBroadcast group;
    KeptBroadcast friends;

    KeptBroadcast& Of(marketing::BroadcastList kind) {
        return kind == marketing::BroadcastList::Group ? group : friends;
    }
    const KeptBroadcast& Of(marketing::BroadcastList kind) const {
        return kind == marketing::BroadcastList::Group ? group : friends;
    }
    bool AnythingRunning() const { return autoReply || group.running || friends.running; }
    friend bool operator==(const KeptWork&, const KeptWork&) = default;
};

// The model's settings of the three pages (not the targets) into [marketing], and back. Keys
// that are missing or do not read leave their setting as it is.
void KeepSettings(const domain::Model& model, StateFile& file);
void RestoreSettings(const StateFile& file, domain::Model& model);

// The names kept as GroupTargets / FriendTargets.
void KeepTargets(marketing::BroadcastList kind, const std::vector<std::string>& names,
                 StateFile& file);
std::vector<std::string> KeptTargets(const StateFile& file, marketing::BroadcastList kind);

// [positions] and [running]; missing or unreadable values count as 0 and false. Numbers come
// as written, negative or huge alike: a resume fits them to its lists (FitKeptPositions).
void KeepWork(const KeptWork& work, StateFile& file);
KeptWork ReadKeptWork(const StateFile& file);

// The broadcast's run as kept: its positions and rounds.
void RestorePositions(marketing::BroadcastList kind, const KeptBroadcast& kept,
                      domain::Model& model);
// The broadcast's positions and rounds as they are now (running is the caller's).
KeptBroadcast CurrentPositions(marketing::BroadcastList kind, const domain::Model& model);

}  // namespace wxp::program

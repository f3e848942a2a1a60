#pragma once
// What a broadcast sends to whom and when, beyond its list and its contents: each text written
// for its receiver (fields and variants), friends who opted out left alone, at most so many
// broadcast messages per friend and local day, and rounds that begin at scheduled times. The
// broadcast asks at four points (a round's start, a target, its text, a send that went out);
// the rules live here so that the broadcast loop stays a loop.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "marketing/broadcast_events.h"
#include "marketing/broadcast_schedule.h"
#include "marketing/content_template.h"
#include "marketing/opt_out.h"
#include "marketing/pacer.h"

namespace wxp::marketing {

// One contact of a target list, as the rules see it.
struct BroadcastTarget {
    std::string userName;
    std::string name;
    std::string remarkName;
};

// Broadcast messages per friend and local day. Friends are counted by name, which a new login
// keeps (user names it does not). Thread-safe.
class FriendSendCounts {
  public:
    int Count(std::string_view name, std::chrono::system_clock::time_point now) const;
    void Add(std::string_view name, std::chrono::system_clock::time_point now);
    // Counts of the day `date` ("2026-12-17") as read back after a restart.
    void Restore(std::string date, std::map<std::string, int, std::less<>> counts);

  private:
    void RollOver(const std::string& today);

    mutable std::mutex mutex_;
    std::string date_;
    std::map<std::string, int, std::less<>> counts_;
};

// Today's friend broadcast messages that went out, per friend, from the kept history file, so
// that a restart the same day keeps the per-friend limit. False when the file cannot be read
// (a missing file is an empty history).
bool RestoreFriendCounts(const std::filesystem::path& historyFile, FriendSendCounts& counts,
                         std::chrono::system_clock::time_point now);

// Why a round waits before it begins.
struct RoundWait {
    enum class Reason { Schedule, FriendsDone } reason = Reason::Schedule;
    std::chrono::system_clock::time_point until;
};

class BroadcastPolicy {
  public:
    // `optOuts` may be null (no opt-outs); the per-friend limit comes from the pacer's settings.
    BroadcastPolicy(Pacer& pacer, OptOutList* optOuts, VariantPicker pick = RandomVariantPicker());
    BroadcastPolicy(const BroadcastPolicy&) = delete;
    BroadcastPolicy& operator=(const BroadcastPolicy&) = delete;

    // Whether the ticked `target` of `list` receives a message now (friends who opted out or
    // reached today's limit do not).
    bool Admits(BroadcastList list, const BroadcastTarget& target,
                std::chrono::system_clock::time_point now);
    // `content` as `target` receives it.
    std::string Render(BroadcastList list, std::string_view content, const BroadcastTarget& target,
                       std::chrono::system_clock::time_point now) const;
    // A message to `target` went out.
    void NoteSent(BroadcastList list, const BroadcastTarget& target,
                  std::chrono::system_clock::time_point now);

    // Asked before each round: nothing when it begins now (and it then counts as begun), or
    // until when it waits: the next scheduled start, or the next local day when the last round
    // found every ticked friend at today's limit.
    std::optional<RoundWait> BeforeRound(BroadcastList list,
                                         std::chrono::system_clock::time_point now);

    // A changed schedule is said to the change hook (set it before work starts or while none
    // runs), so that it can be kept.
    void SetSchedule(BroadcastList list, std::optional<BroadcastSchedule> schedule);
    void SetChangeHook(std::function<void()> hook);
    std::optional<BroadcastSchedule> Schedule(BroadcastList list) const;

    FriendSendCounts& FriendCounts() { return friendCounts_; }

  private:
    struct ListState {
        std::optional<BroadcastSchedule> schedule;
        std::optional<std::chrono::system_clock::time_point> lastStart;
        bool roundBegun = false;
        bool sentInRound = false;
        std::string heldOn;  // the local day a friend of this round was left out for the limit
    };
    ListState& Of(BroadcastList list) { return lists_[static_cast<std::size_t>(list)]; }
    const ListState& Of(BroadcastList list) const { return lists_[static_cast<std::size_t>(list)]; }

    Pacer& pacer_;
    OptOutList* const optOuts_;
    const VariantPicker pick_;
    FriendSendCounts friendCounts_;
    mutable std::mutex mutex_;
    std::array<ListState, 2> lists_;
    std::function<void()> hook_;
};

}  // namespace wxp::marketing

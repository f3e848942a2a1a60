#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "marketing/broadcast_events.h"
#include "marketing/broadcast_policy.h"
#include "marketing/broadcast_ticks.h"
#include "marketing/pacer.h"
#include "runtime/workers.h"
#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::marketing {

// `count` characters, each drawn by first choosing digits, capitals or small letters with equal
// chance and then one character of that class.
std::string RandomAlnumText(int count);

// Remark names of targets whose picture could not be sent begin with this.
inline constexpr std::string_view kFailedRemarkPrefix = "000";
inline constexpr std::int64_t kStepPauseMs = 1000;
// Sends refused for frequency in a row after which a broadcast gives up: the account needs a
// long rest, not more tries.
inline constexpr int kMaxRateLimitsInARow = 6;
// How often a broadcast looks whether a new login has revived the session.
inline constexpr std::int64_t kSessionPollMs = 1000;
// The longest a broadcast waits for quiet hours or the next day before it looks again: the user
// may have changed the pacing meanwhile.
inline constexpr std::chrono::milliseconds kPacingRecheck = std::chrono::minutes(1);

// How a step of a broadcast ends.
enum class StepPause {
    Always,                // 1000 ms after every step, then the cycle limit is checked
    BeforeLimitedNextStep  // 1000 ms only before a next step under a cycle limit
};

// Where a broadcast keeps its settings and what it writes: everything that tells the group
// broadcast and the friend broadcast apart.
struct BroadcastSetup {
    BroadcastList list;
    runtime::ThreadSlot slot;
    std::atomic<std::uint64_t> wechat::WebSession::*threadId;

    state::TableModel& targets;  // contact rows; only ticked rows receive
    state::TableModel& contents;
    state::BoolControl& enabled;
    state::BoolControl& autoRemark;
    state::TextControl& interval;  // seconds after a successful send
    state::TextControl& cycles;    // cycles over the targets before the end; 0 = no limit
    state::TextControl& targetPosition;
    state::TextControl& contentPosition;

    std::string_view workName;  // "群发群", in the pacing prompt lines
    std::string_view startedLine;
    std::string_view stoppedLine;
    std::string_view finishedLine;
    std::string_view textSentSuffix;     // after the target's name
    std::string_view textFailedSuffix;   // after the target's name
    std::string_view rateLimitStopLine;  // after kMaxRateLimitsInARow refusals for frequency

    // A failed picture with the auto box ticked also takes the target out of the list.
    bool removeAfterFailedPicture;
    StepPause pause;
};

// A broadcast: rotates the contents over the ticked targets, one target a step, on its own
// worker thread while its check box is ticked or until its cycles are done.
//
// Only the service's refusal of a target (Outcome::Refused) counts against the target: with the
// auto box ticked it is taken out or given a "000" remark. A send refused for frequency is tried
// again on the same target after a growing pause; after kMaxRateLimitsInARow such refusals the
// broadcast stops where it is. While the session is known to have ended the broadcast sends
// nothing and keeps its positions; after the next login it goes on with the same target and
// content.
//
// One thread of a kind works at a time: a run started while the previous thread is still in
// its step waits (on its own thread) until that thread has ended, and the previous thread ends
// at its next step because a newer run has begun. The object must outlive its threads (the
// program shuts its workers down before it goes).
//
// The pacer spreads the interval after each send, and holds every send through quiet hours and
// while the day's cap of its kind is reached; without one the interval is exact and nothing
// holds.
class Broadcast {
  public:
    Broadcast(wechat::WeChatContext& ctx, BroadcastSetup setup, Pacer* pacer = nullptr);
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    // The check box's click: the box becomes `ticked`; ticking starts a new run from the first
    // target and content, unticking lets the thread end after the step in hand.
    void SetEnabled(bool ticked);
    // Ticks the box and starts a run that goes on from the current positions and cycle count
    // (a broadcast that was running before the program stopped).
    void Resume();

    // Cycles completed over the target list in the current run.
    std::int64_t CycleCount() const { return cycleCount_; }
    // Puts back the cycles a run had completed before the program stopped; for Resume().
    void SetCycleCount(std::int64_t cycles) { cycleCount_ = cycles; }

    // Where each send and the run's progress are published.
    BroadcastEvents& Events() { return events_; }

    // Personal texts, opt-outs, the per-friend limit and start times (see BroadcastPolicy);
    // none: every ticked target gets the contents as written, rounds follow each other. Set it
    // before a run starts; it must outlive the broadcast's threads.
    void SetPolicy(BroadcastPolicy* policy) { policy_ = policy; }

  private:
    // How the send of a step ended.
    enum class SendEnd {
        Finished,  // sent, or failed for good: the step moves on
        Deferred,  // the session ended, or the wait was cut short: the same send comes again
        Stopped,   // refused for frequency too often: the broadcast ends here
    };

    void Start(bool fresh);
    void Run(std::uint64_t run, bool fresh);
    bool KeepGoing(std::uint64_t run) const;
    // Waits while the session is known to have ended; false when the run is to end instead.
    bool AwaitLiveSession(std::uint64_t run);
    // Before a round begins: waits for the policy's next start; false when the run is to end.
    bool AwaitRoundStart(std::uint64_t run);
    // One step; false when the thread is to end.
    bool Step(std::uint64_t run);
    SendEnd SendTo(std::uint64_t run, std::size_t row, const std::string& target,
                   const std::string& content);
    wechat::ExchangeResult SendOnce(const std::string& target, const std::string& content);
    void Report(std::size_t row, const std::string& target, const std::string& content,
                const wechat::ExchangeResult& result);
    // Waits through quiet hours and until the day's cap of `kind` allows one more, then takes
    // its count. False when the run is to end or shutdown cut the wait short.
    bool AwaitTurn(std::uint64_t run, PacedAction kind);
    // Waits until `until`, a minute at most; false when shutdown cut it short.
    bool PauseUntil(std::chrono::system_clock::time_point until);
    void WaitInterval();
    // Publishes where the run stands; `currentDealtWith` counts the target in hand as done.
    void PublishProgress(BroadcastPhase phase, std::chrono::system_clock::time_point resumeAt = {},
                         bool currentDealtWith = false);
    bool RemoveTarget(std::size_t row, const std::string& target);
    std::string TargetName(std::size_t row) const;
    void StartFresh();

    wechat::WeChatContext& ctx_;
    const BroadcastSetup setup_;
    const std::unique_ptr<Pacer> ownPacer_;  // only when none was given
    Pacer& pacer_;
    std::atomic<std::uint64_t> run_{0};
    std::atomic<std::int64_t> cycleCount_{0};
    BroadcastEvents events_;
    BroadcastTicks ticks_;
    BroadcastPolicy* policy_ = nullptr;
    // The round in hand has begun (its start awaited); only the run's thread touches it.
    bool roundOpen_ = false;
};

}  // namespace wxp::marketing

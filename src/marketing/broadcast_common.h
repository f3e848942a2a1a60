#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "domain/model.h"
#include "marketing/broadcast_events.h"
#include "marketing/broadcast_hold.h"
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
// Sends refused for frequency in a row after which a broadcast gives up: the account needs a
// long rest, not more tries.
inline constexpr int kMaxRateLimitsInARow = 6;
// The longest a broadcast waits for quiet hours or the next day before it looks again: the user
// may have changed the pacing meanwhile.
inline constexpr std::chrono::milliseconds kPacingRecheck = std::chrono::minutes(1);
// How long a broadcast waits before it tries again to keep a send's intent.
inline constexpr std::chrono::milliseconds kIntentRecheck = std::chrono::seconds(10);

// What tells the group broadcast and the friend broadcast apart.
struct BroadcastSetup {
    BroadcastList list;
    runtime::ThreadSlot slot;

    domain::ContactList& targets;   // only ticked contacts receive
    domain::ContentList& contents;  // sent in turn; those that cannot be sent are stepped over

    // A failed picture with the auto box ticked also takes the target out of the list.
    bool removeAfterFailedPicture;
};

// A broadcast: rotates the contents over the ticked targets, one send a step, on its own worker
// thread from its start until it is stopped or its rounds are done. Each step has three parts:
// NextTarget picks the next ticked target (holding while the session is not signed in or the
// list is empty), SendTo sends to it, and WaitBetweenSends waits the interval that follows every
// send, whatever its outcome. Unticked rows cost nothing, and a round counts only when the last
// ticked target of the list has been dealt with.
//
// Every send's intent is kept (SetIntentKeeper) with its message id before the request goes.
// A reply showing Ret 0 is a sent message. A send that got no reply after its request went out,
// or a reply that does not say how it ended, is unknown: it counts as sent (the target is dealt
// with, and counted against the friend's day) and is never sent again, so that no target gets
// a broadcast twice; its row and line say it may have been sent.
//
// Only the service's refusal of a target (Outcome::Refused) counts against the target: with the
// auto box ticked it is taken out or given a "000" remark. A send refused for frequency, or one
// that got no answer or a broken one, is owed: the same target and content come again after a
// pause that doubles with each such failure in a row (never shorter than the interval); after
// kMaxRateLimitsInARow refusals for frequency the broadcast stops where it is. A sign-out holds
// the broadcast until the next completed login, whose lists are loaded; the interrupted send is
// the first to go then.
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

    // The check box's click: ticking starts a new run from the first target and content,
    // unticking lets the thread end after the step in hand.
    void SetEnabled(bool ticked);
    // Starts a run that goes on from the model's position and rounds (a broadcast that was
    // running before the program stopped).
    void Resume();

    // Rounds completed in the current run.
    std::int64_t RoundCount() const { return Run().Position().rounds; }
    void SetRoundCount(std::int64_t rounds);

    // Where each send and the run's progress are published.
    BroadcastEvents& Events() { return events_; }

    // Personal texts, opt-outs, the per-friend limit and start times (see BroadcastPolicy);
    // none: every ticked target gets the contents as written, rounds follow each other. Set it
    // before a run starts; it must outlive the broadcast's threads.
    void SetPolicy(BroadcastPolicy* policy) { policy_ = policy; }

    // Keeps the intent of each send (target, content, message id) before its request goes
    // out: true once kept. When it cannot be kept (a full disk) nothing is sent: the pause is
    // said once and the same send is tried again after kIntentRecheck. None: nothing is kept.
    // Set it before a run starts.
    using IntentKeeper = std::function<bool(const BroadcastSend&)>;
    void SetIntentKeeper(IntentKeeper keep) { keepIntent_ = std::move(keep); }

  private:
    // How the send of a step ended.
    enum class SendEnd {
        Finished,  // sent, or failed for good: the step moves on
        Retry,     // refused for frequency or failed on the way: the same send after a pause
        Deferred,  // the session ended, or the run is to end: the same send comes again
        Stopped,   // refused for frequency too often: the broadcast ends here
    };
    struct Target {
        std::size_t row = 0;  // where the contact was in the list when picked
        domain::Contact contact;
    };

    domain::BroadcastRun& Run() const { return ctx_.Model().Run(setup_.list); }
    void Start(bool fresh);
    void Work(std::uint64_t run, bool fresh);
    bool KeepGoing(std::uint64_t run) const;
    bool RoundsDone() const;
    void Finish();

    // The next ticked target from the run's position on, the owed one first. Holds (until the
    // session, the work or the list changes) while the session is not signed in, the list is
    // empty or nothing is ticked; counts the round when the position has passed the last ticked
    // target. nullopt when the step has no target (held, or a round ended): the caller looks
    // again.
    std::optional<Target> NextTarget(std::uint64_t run);
    // Waits for a change after `mark`, taken before the look that decided to hold.
    bool Hold(std::uint64_t run, BroadcastPhase phase, std::uint64_t mark);
    // Before a round begins: waits for the policy's next start; false when the run is to end.
    bool AwaitRoundStart(std::uint64_t run);
    // The run's position after `target` was dealt with; true when that ended the round.
    bool MovePast(const Target& target);
    SendEnd SendTo(std::uint64_t run, const Target& target, const domain::Content& content);
    // Waits `wait` after a send (the interval, or a longer pause before the same send again);
    // false when shutdown cut it short.
    bool PauseFor(std::chrono::milliseconds wait);
    // Before a send: waits what is left of the pause after the last one, when something cut
    // that pause short (a sign-out, a new run). False when shutdown cut the wait short.
    bool AwaitSendDue();

    wechat::ExchangeResult SendOnce(const std::string& userName, const domain::Content& content,
                                    const std::string& messageId);
    BroadcastSend SendEvent(const Target& target, const domain::Content& content,
                            const wechat::ExchangeResult& result) const;
    void PublishSend(const Target& target, const domain::Content& content,
                     const wechat::ExchangeResult& result);
    void Report(const Target& target, const domain::Content& content,
                const wechat::ExchangeResult& result);
    // Waits through quiet hours and until the day's cap of `kind` allows one more, then takes
    // its count. False when the run is to end or shutdown cut the wait short.
    bool AwaitTurn(std::uint64_t run, PacedAction kind);
    // Waits until `until`, a minute at most; false when shutdown cut it short.
    bool PauseUntil(std::chrono::system_clock::time_point until);
    std::chrono::milliseconds Interval() const;
    // Publishes where the run stands. `dealtWith`: the target just dealt with, counted as done;
    // `roundEnded`: it was the round's last.
    void PublishProgress(BroadcastPhase phase, std::chrono::system_clock::time_point resumeAt = {},
                         const Target* dealtWith = nullptr, bool roundEnded = false);
    bool RemoveTarget(const Target& target);
    void StartFresh();
    void Say(const domain::Notice& notice) { ctx_.Notify(notice); }

    wechat::WeChatContext& ctx_;
    const BroadcastSetup setup_;
    const std::unique_ptr<Pacer> ownPacer_;  // only when none was given
    Pacer& pacer_;
    std::atomic<std::uint64_t> run_{0};
    // Failures in a row of the send in hand (Retry), and of them refusals for frequency.
    int failures_ = 0;
    int rateLimits_ = 0;
    std::chrono::milliseconds retryPause_{0};  // before the same send again
    // When the next request may go at the earliest: no outcome and no restart of the run makes
    // a broadcast send faster than its interval.
    std::chrono::system_clock::time_point nextSendAt_{};
    BroadcastEvents events_;
    BroadcastTicks ticks_;
    HoldWaker holdWaker_;
    BroadcastPolicy* policy_ = nullptr;
    IntentKeeper keepIntent_;
    // The send in hand's message id; the run's thread's alone.
    std::string messageId_;
    bool intentPaused_ = false;  // an intent could not be kept, and none has been since
    // The round in hand has begun (its start awaited); only the run's thread touches it.
    bool roundOpen_ = false;
};

}  // namespace wxp::marketing

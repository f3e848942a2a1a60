#pragma once
// Where each broadcast stands, as numbers and enums: the row it looks from for its next target,
// the content row its next send takes, the rounds it has completed, and the target whose send a
// sign-out or a failure interrupted. The window's hidden position boxes only show this.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "data/observers.h"

namespace wxp::domain {

enum class BroadcastList : std::uint8_t { Group, Friend };

// Where a run stands.
enum class BroadcastPhase : std::uint8_t {
    Sending,         // between sends, with no wait of its own
    Waiting,         // the interval after a send, until resumeAt
    Quiet,           // quiet hours, until resumeAt
    BackingOff,      // refused for frequency or failed, the same send again at resumeAt
    DailyLimit,      // the day's cap is reached, until resumeAt (the next local day)
    Scheduled,       // the next round begins at resumeAt, its scheduled start
    SignedOut,       // the session ended; goes on after the next completed login
    WaitingForList,  // the target list is empty or still loading
    NothingTicked,   // the list is loaded but no target is ticked
    Done,            // its rounds are complete
    Stopped,         // unticked, or given up after refusals for frequency
};

// Where a run stands, as its page's progress line and the terminal show it.
struct BroadcastProgress {
    BroadcastList list = BroadcastList::Group;
    BroadcastPhase phase = BroadcastPhase::Sending;
    std::int64_t round = 1;                          // the round in hand, from 1
    std::int64_t rounds = 0;                         // the rounds asked for; 0: no limit
    std::int64_t sent = 0;                           // targets of this round dealt with so far
    std::int64_t total = 0;                          // ticked targets in the list
    std::chrono::system_clock::time_point resumeAt;  // with a phase that waits
};

struct RunPosition {
    std::int64_t target = 0;   // the row from which the next ticked target is looked for
    std::int64_t content = 0;  // the content row of the next send
    std::int64_t rounds = 0;   // rounds completed in the current run
    // Display name of the target whose send has to come again first (a sign-out, a rate limit
    // or an outage cut it short); empty when none is owed. A new login may order the rows
    // differently: the name finds the row again.
    std::string owed;

    friend bool operator==(const RunPosition&, const RunPosition&) = default;
};

class RunListener {
  public:
    virtual void OnRunMoved(BroadcastList list, const RunPosition& position) = 0;

  protected:
    ~RunListener() = default;
};

// One broadcast's position; safe from any thread.
class BroadcastRun {
  public:
    explicit BroadcastRun(BroadcastList list) : list_(list) {}
    BroadcastRun(const BroadcastRun&) = delete;
    BroadcastRun& operator=(const BroadcastRun&) = delete;

    BroadcastList List() const { return list_; }
    RunPosition Position() const;
    // Listeners hear of the change only when something changed. Negative numbers are read as 0:
    // a position comes from files and must never name a row before the first.
    void Set(RunPosition position);

    Observers<RunListener>& Listeners() { return listeners_; }

  private:
    const BroadcastList list_;
    std::mutex writeOrder_;  // keeps a change and its notification together
    mutable std::mutex mutex_;
    RunPosition position_;
    Observers<RunListener> listeners_;
};

}  // namespace wxp::domain

#pragma once
// What is running and where the session stands, as typed facts. "Answering is on" is a fact of
// its own, not the start button's enabled state; a sign-out holds what ran, and the next
// completed login takes it up again.

#include <atomic>
#include <cstdint>

#include "data/observers.h"

namespace wxp::domain {

enum class SessionState : std::uint8_t {
    SignedOut,  // no login yet, or the service ended the session
    Resuming,   // a login is under way: its lists are being loaded
    SignedIn,   // a login is complete, its lists loaded
};

enum class Work : std::uint8_t { Answering, GroupBroadcast, FriendBroadcast };

// Where the automatic answering stands.
enum class AnsweringState : std::uint8_t {
    Off,      // never started, or stopped by the user
    Running,  // the engine takes what arrives
    Held,     // started, but the session ended: it runs again after the next login
};

class RunningListener {
  public:
    // Heard when whether a work is on changes; a hold leaves answering on.
    virtual void OnWorkChanged(Work /*work*/, bool /*on*/) {}
    virtual void OnAnsweringChanged(AnsweringState /*state*/) {}
    virtual void OnSessionChanged(SessionState /*state*/) {}

  protected:
    ~RunningListener() = default;
};

// Safe from any thread; listeners hear each change on the changing thread.
class Running {
  public:
    // Whether the work is meant to run: started and neither stopped by the user nor through its
    // rounds. A sign-out leaves this on; the work waits for the next login.
    bool IsOn(Work work) const;
    // A broadcast's fact; for answering, on means Running and off means Off.
    void Set(Work work, bool on);

    AnsweringState Answering() const { return answering_.load(); }
    void SetAnswering(AnsweringState state);
    // Running becomes Held; any other state stays. True when the engine was running.
    bool HoldAnswering();

    SessionState Session() const { return session_.load(); }
    void SetSession(SessionState state);

    Observers<RunningListener>& Listeners() { return listeners_; }

  private:
    static std::size_t Index(Work work) { return static_cast<std::size_t>(work); }
    void AnsweringMoved(AnsweringState from, AnsweringState to);

    std::atomic<AnsweringState> answering_{AnsweringState::Off};
    // Indexed by Work; answering's slot is unused, its fact is `answering_`.
    std::atomic<bool> on_[3] = {false, false, false};
    std::atomic<SessionState> session_{SessionState::SignedOut};
    Observers<RunningListener> listeners_;
};

}  // namespace wxp::domain

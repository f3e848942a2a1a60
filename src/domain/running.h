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

class RunningListener {
  public:
    virtual void OnWorkChanged(Work /*work*/, bool /*on*/) {}
    virtual void OnSessionChanged(SessionState /*state*/) {}

  protected:
    ~RunningListener() = default;
};

// Safe from any thread; listeners hear each change on the changing thread.
class Running {
  public:
    // Whether the work is meant to run: started and neither stopped by the user nor through its
    // rounds. A sign-out leaves this on; the work waits for the next login.
    bool IsOn(Work work) const { return on_[Index(work)].load(); }
    void Set(Work work, bool on);

    SessionState Session() const { return session_.load(); }
    void SetSession(SessionState state);

    Observers<RunningListener>& Listeners() { return listeners_; }

  private:
    static std::size_t Index(Work work) { return static_cast<std::size_t>(work); }

    std::atomic<bool> on_[3] = {false, false, false};
    std::atomic<SessionState> session_{SessionState::SignedOut};
    Observers<RunningListener> listeners_;
};

}  // namespace wxp::domain

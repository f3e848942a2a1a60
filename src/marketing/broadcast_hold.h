#pragma once

#include <cstdint>
#include <mutex>
#include <stop_token>

#include "domain/contacts.h"
#include "domain/running.h"

namespace wxp {
class Clock;
}

namespace wxp::marketing {

// Wakes a held broadcast when what it waits for may have come: the session's state moved (a
// login completed, its lists loaded), the work was started or stopped, or its target list got
// rows or ticks. A held broadcast makes no wakeup of its own: for weeks without a login it
// sleeps in one wait.
//
// A change can come between the look that decided to hold and the wait itself, so a hold takes
// a Mark() before it looks, and WaitAfter returns at once when anything changed since.
class HoldWaker final : private domain::RunningListener, private domain::ContactListener {
  public:
    HoldWaker(domain::Running& running, domain::ContactList& targets);
    ~HoldWaker();
    HoldWaker(const HoldWaker&) = delete;
    HoldWaker& operator=(const HoldWaker&) = delete;

    std::uint64_t Mark() const;
    // Waits through `clock` until something changed after `mark` or `shutdown` is requested;
    // false on shutdown.
    bool WaitAfter(std::uint64_t mark, Clock& clock, std::stop_token shutdown);
    // A change the listeners cannot hear (a new run of the same broadcast).
    void Wake();

  private:
    void OnWorkChanged(domain::Work, bool) override { Wake(); }
    void OnSessionChanged(domain::SessionState) override { Wake(); }
    void OnAppended(const domain::ContactList&, std::size_t, std::size_t) override { Wake(); }
    void OnCleared(const domain::ContactList&) override { Wake(); }
    void OnRemoved(const domain::ContactList&, std::size_t) override { Wake(); }
    void OnTicksChanged(const domain::ContactList&, std::size_t, std::size_t) override { Wake(); }

    domain::Running& running_;
    domain::ContactList& targets_;
    mutable std::mutex mutex_;
    std::uint64_t changes_ = 0;
    std::stop_source* waiting_ = nullptr;  // the wait in progress, ended by the next change
};

}  // namespace wxp::marketing

/*
 * Counts changes for a held broadcast and ends its one wait. Every listener callback and Wake
 * raise a counter under the mutex and stop the wait in progress. WaitAfter compares that counter
 * with the caller's mark before it sleeps, so a change that lands between Mark and WaitAfter is
 * never slept through.
 */
#include "marketing/broadcast_hold.h"

#include "data/clock.h"

namespace wxp::marketing {

HoldWaker::HoldWaker(domain::Running& running, domain::ContactList& targets)
    : running_(running), targets_(targets) {
    running_.Listeners().Attach(*this);
    targets_.Listeners().Attach(*this);
}

HoldWaker::~HoldWaker() {
    targets_.Listeners().Detach(*this);
    running_.Listeners().Detach(*this);
}

std::uint64_t HoldWaker::Mark() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

bool HoldWaker::WaitAfter(std::uint64_t mark, Clock& clock, std::stop_token shutdown) {
    std::stop_source wake;
    {
        std::lock_guard lock(mutex_);
        // Something changed since the mark, so return without sleeping.
        if (changes_ != mark) return !shutdown.stop_requested();
        waiting_ = &wake;
    }
    {
        // A shutdown request stops the same wake source, which ends the sleep as a change would.
        const std::stop_callback onShutdown(shutdown, [&wake] { wake.request_stop(); });
        clock.SleepFor(Clock::kUntilStopped, wake.get_token());
    }
    std::lock_guard lock(mutex_);
    waiting_ = nullptr;
    return !shutdown.stop_requested();
}

void HoldWaker::Wake() {
    std::lock_guard lock(mutex_);
    ++changes_;
    if (waiting_ != nullptr) waiting_->request_stop();
}

}  // namespace wxp::marketing

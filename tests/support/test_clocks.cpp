/*
 * Implements the two test clocks. ManualClock sleepers block on a condition variable until Advance
 * moves virtual time to their end; InstantClock records each wait and moves time on by it at once.
 * Each clock guards its time with its own mutex. A ManualClock sleep notifies on entry and on
 * exit, so WaitForSleepers sees the count change either way.
 */
#include "support/test_clocks.h"

#include <algorithm>
#include <thread>

namespace wxp::test {

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : now_(start) {}

std::chrono::system_clock::time_point ManualClock::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualClock::SleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // A stop already requested returns false before the caller counts as a sleeper; a zero or
    // negative wait returns true without counting.
    if (stop.stop_requested()) return false;
    if (duration <= std::chrono::milliseconds::zero()) return true;
    const bool endless = duration == kUntilStopped;
    // An endless wait's end is never used: its predicate stays false, so only a stop ends it, and
    // it returns false.
    const auto end = endless ? now_ : now_ + duration;
    ++sleepers_;
    changed_.notify_all();
    // The stop_token overload returns the predicate's value, so a stop before the end gives false.
    // Example: now 0 and a 100 ms sleep; Advance(60) leaves it asleep, Advance(40) reaches the end
    // and it returns true.
    const bool reached = changed_.wait(lock, stop, [&] { return !endless && now_ >= end; });
    --sleepers_;
    changed_.notify_all();
    return reached;
}

void ManualClock::Advance(std::chrono::milliseconds amount) {
    {
        std::lock_guard lock(mutex_);
        now_ += amount;
    }
    // Notifying after the lock is released lets woken sleepers take the mutex at once.
    changed_.notify_all();
}

bool ManualClock::WaitForSleepers(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sleepers_ >= count; });
}

std::size_t ManualClock::Sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

InstantClock::InstantClock(std::chrono::system_clock::time_point start,
                           std::chrono::microseconds realPause)
    : realPause_(realPause), now_(start) {}

std::chrono::system_clock::time_point InstantClock::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

bool InstantClock::SleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    // This is checked before the clamp below, so an endless wait never moves virtual time.
    if (duration == kUntilStopped) {
        // No time can pass it: it blocks for real until the stop.
        std::unique_lock lock(mutex_);
        waits_.push_back(duration);
        endless_.wait(lock, stop, [] { return false; });
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        waits_.push_back(duration);
        // A negative duration is recorded as given but moves time by zero.
        now_ += std::max(duration, std::chrono::milliseconds::zero());
    }
    if (realPause_ > std::chrono::microseconds::zero()) std::this_thread::sleep_for(realPause_);
    // A stop requested during the real pause makes the wait report false even though time has
    // moved.
    return !stop.stop_requested();
}

void InstantClock::Advance(std::chrono::milliseconds amount) {
    std::lock_guard lock(mutex_);
    now_ += amount;
}

std::vector<std::chrono::milliseconds> InstantClock::Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

std::size_t InstantClock::CountWaits(std::chrono::milliseconds duration) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(waits_.begin(), waits_.end(), duration));
}

void InstantClock::ClearWaits() {
    std::lock_guard lock(mutex_);
    waits_.clear();
}

}  // namespace wxp::test

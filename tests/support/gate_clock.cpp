#include "support/gate_clock.h"

#include <algorithm>

namespace wxp::test {

GateClock::GateClock(Mode mode, std::chrono::microseconds realPause)
    : passed_(test::kTestClockStart, realPause), open_(mode == Mode::Open) {}

std::chrono::system_clock::time_point GateClock::Now() {
    return passed_.Now();
}

bool GateClock::SleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    {
        std::unique_lock lock(mutex_);
        if (stop.stop_requested()) return false;
        lastWait_ = duration;
        if (!open_) {
            // Numbers this sleep; the first held sleep is 1, so one Release lets it go.
            const std::uint64_t mine = ++begun_;
            ++blocked_;
            maxBlocked_ = std::max(maxBlocked_, blocked_);
            changed_.notify_all();
            const bool released =
                changed_.wait(lock, stop, [&] { return open_ || released_ >= mine; });
            --blocked_;
            changed_.notify_all();
            if (!released) return false;
        }
    }
    // Time moves on only once the wait is let go, as it would for a real wait.
    return passed_.SleepFor(duration, stop);
}

void GateClock::SetOpen(bool open) {
    {
        std::lock_guard lock(mutex_);
        open_ = open;
        // Releases every sleep begun so far, even when the gate is being closed.
        released_ = begun_;
    }
    changed_.notify_all();
}

bool GateClock::AwaitGated(std::uint64_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return begun_ >= count; });
}

std::optional<std::chrono::milliseconds> GateClock::Step() {
    std::uint64_t next = 0;
    {
        std::lock_guard lock(mutex_);
        ++released_;
        // Waits for the sleep after the released one. For example, with begun_ at 1 and released_
        // at 0, Step releases sleep 1, then waits for sleep 2 to begin and returns its duration.
        next = released_ + 1;
    }
    changed_.notify_all();
    if (!AwaitGated(next)) return std::nullopt;
    return LastWait();
}

bool GateClock::Steps(int count) {
    for (int i = 0; i < count; ++i) {
        if (!Step()) return false;
    }
    return true;
}

void GateClock::Release() {
    {
        std::lock_guard lock(mutex_);
        ++released_;
    }
    changed_.notify_all();
}

std::uint64_t GateClock::Gated() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

std::size_t GateClock::MaxBlocked() const {
    std::lock_guard lock(mutex_);
    return maxBlocked_;
}

std::chrono::milliseconds GateClock::LastWait() const {
    std::lock_guard lock(mutex_);
    return lastWait_;
}

std::vector<std::chrono::milliseconds> GateClock::Waits() const {
    return passed_.Waits();
}

void GateClock::ClearWaits() {
    passed_.ClearWaits();
}

}  // namespace wxp::test

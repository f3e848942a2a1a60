#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <vector>

#include "data/clock.h"

namespace wxp::test {

// 2024-01-01 00:00:00 UTC: where the test clocks start unless told otherwise.
inline constexpr std::chrono::system_clock::time_point kTestClockStart{
    std::chrono::seconds(1'704'067'200)};

// Virtual time that moves only when the test says so. SleepFor blocks its caller until the test
// has advanced virtual time past the sleep's end, or until stop is requested.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(std::chrono::system_clock::time_point start = kTestClockStart);

    std::chrono::system_clock::time_point Now() override;
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override;

    // Moves virtual time on and wakes every sleeper whose end has come.
    void Advance(std::chrono::milliseconds amount);
    // Waits (in real time, up to `timeout`) until at least `count` threads sleep on this clock.
    bool WaitForSleepers(std::size_t count, std::chrono::milliseconds timeout);
    std::size_t Sleepers() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::chrono::system_clock::time_point now_;
    std::size_t sleepers_ = 0;
};

// Every wait returns at once, after moving virtual time on by its duration, and is recorded;
// but a wait of kUntilStopped (recorded too) lasts until its stop, as it has no duration to
// pass. A small real pause per wait (optional) keeps polling loops from spinning a core.
class InstantClock final : public Clock {
  public:
    explicit InstantClock(std::chrono::system_clock::time_point start = kTestClockStart,
                          std::chrono::microseconds realPause = std::chrono::microseconds(0));

    std::chrono::system_clock::time_point Now() override;
    // Returns false, recording nothing, when stop was requested.
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override;

    void Advance(std::chrono::milliseconds amount);
    // The durations of the waits made so far, in order.
    std::vector<std::chrono::milliseconds> Waits() const;
    std::size_t CountWaits(std::chrono::milliseconds duration) const;
    void ClearWaits();

  private:
    const std::chrono::microseconds realPause_;
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_;
    std::vector<std::chrono::milliseconds> waits_;
    std::condition_variable_any endless_;
};

}  // namespace wxp::test

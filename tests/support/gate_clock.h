#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "data/clock.h"
#include "support/test_clocks.h"

namespace wxp::test {

// A clock for tests that drive workers wait by wait.
// Open: every wait passes at once and moves virtual time on (after `realPause` of real time,
// so loops that wait do not spin a core).
// Gated: each wait blocks until the test ends it, so a test with one waiting worker runs that
// worker one wait at a time and sees what it did in between; a phone action or a queued
// message then lands between two polls, never during one.
// Virtual time and the record of the waits that passed are an InstantClock's.
class GateClock final : public Clock {
  public:
    enum class Mode { Open, Gated };

    explicit GateClock(Mode mode = Mode::Open,
                       std::chrono::microseconds realPause = std::chrono::microseconds(0));

    std::chrono::system_clock::time_point Now() override;
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override;

    // Switches mode; either way, every wait held so far is let go.
    void SetOpen(bool open);

    // Waits (real time) until `count` gated waits have begun in all.
    bool AwaitGated(std::uint64_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends the oldest held wait and waits until the next gated wait begins: one round of a loop
    // that waits once per round. The length of that next wait; nothing when none began in time.
    std::optional<std::chrono::milliseconds> Step();
    bool Steps(int count);
    // Ends the oldest held wait without waiting for another, for a worker that goes on into an
    // exchange the test (or the service) holds open.
    void Release();

    // Gated waits begun so far.
    std::uint64_t Gated() const;
    // The most waits held at one time: more than one means two workers of a kind overlapped.
    std::size_t MaxBlocked() const;
    // The length of the latest wait begun, open or gated; -1 ms before any.
    std::chrono::milliseconds LastWait() const;
    // The lengths of the waits that passed, in order.
    std::vector<std::chrono::milliseconds> Waits() const;
    void ClearWaits();

  private:
    test::InstantClock passed_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_;
    std::chrono::milliseconds lastWait_{-1};
    std::uint64_t begun_ = 0;
    std::uint64_t released_ = 0;
    std::size_t blocked_ = 0;
    std::size_t maxBlocked_ = 0;
};

}  // namespace wxp::test

#pragma once

#include <chrono>
#include <stop_token>

namespace wxp {

// Wall time and waiting, behind an interface so that tests can run 20-second waits at once
// and read time stamps they chose. Every wait in the program goes through a Clock.
class Clock {
  public:
    virtual ~Clock() = default;

    // The current wall-clock time (Unix epoch based).
    virtual std::chrono::system_clock::time_point Now() = 0;

    // Blocks the calling thread for `duration`. Returns true when the whole duration passed,
    // false when `stop` was requested first (shutdown), in which case it returns promptly.
    // kUntilStopped has no end: the wait lasts until `stop`, which may stand for a change the
    // waiter is woken by as well as for shutdown.
    virtual bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) = 0;

    static constexpr std::chrono::milliseconds kUntilStopped = std::chrono::milliseconds::max();
};

// The real clock: system time and real waits, woken early only by a stop request.
Clock& SystemClock();

}  // namespace wxp

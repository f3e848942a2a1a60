#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <vector>

namespace wxp::runtime {

// Gives freed heap memory back to the system, at most once a minute. Trimming walks the whole
// heap (a millisecond or more with a large contact list), while what an idle minute frees is
// small: the idle program's memory stays flat without paying for a walk on every sync check.
void TrimWorkingSet();

// Decides when the next trim is due; any thread may ask.
class TrimPacer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit TrimPacer(Clock::duration interval) : interval_(interval) {}

    // True for the first call and then for one call once `interval` has passed since the last
    // true; concurrent callers never both get true for the same turn.
    bool Due(Clock::time_point now);

  private:
    const Clock::duration interval_;
    std::atomic<Clock::rep> next_{std::numeric_limits<Clock::rep>::min()};
};

// Binds every thread of the process to the given processors (numbers as the system counts them);
// threads started later inherit the binding. Returns false for an empty list, a number the
// system cannot name, or when the system refused for some thread.
bool RestrictToProcessors(const std::vector<int>& processors);

}  // namespace wxp::runtime

#include "data/clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

namespace wxp {
namespace {

// Far enough to mean "for ever" and still fit a time_t when added to the monotonic clock.
constexpr std::int64_t kLongestWaitSeconds = std::int64_t{1} << 40;

long Futex(std::atomic<std::uint32_t>& word, int op, std::uint32_t value,
           const timespec* deadline = nullptr) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), op, value, deadline, nullptr,
                   FUTEX_BITSET_MATCH_ANY);
}

timespec DeadlineAfter(std::chrono::milliseconds duration) {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const std::int64_t ms = duration.count();
    const std::int64_t seconds = ms / 1000 < kLongestWaitSeconds ? ms / 1000 : kLongestWaitSeconds;
    at.tv_sec += static_cast<time_t>(seconds);
    at.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
    if (at.tv_nsec >= 1'000'000'000) {
        at.tv_sec += 1;
        at.tv_nsec -= 1'000'000'000;
    }
    return at;
}

class RealClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::now();
    }

    // The sync loop's pause runs for the whole life of a signed-in program, so a wait is one
    // futex call and nothing more: a condition variable costs a heap mutex per wait and a
    // second system call (its re-locked mutex wakes nobody on unlock) every time.
    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        if (duration.count() <= 0) return !stop.stop_requested();
        std::atomic<std::uint32_t> stopped{0};
        // The callback's destructor waits for a callback running on another thread, so the
        // word outlives the wake.
        const std::stop_callback wake(stop, [&stopped] {
            stopped.store(1);
            Futex(stopped, FUTEX_WAKE_PRIVATE, INT_MAX);
        });
        const timespec deadline = DeadlineAfter(duration);
        while (stopped.load() == 0) {
            // Absolute on the monotonic clock: a wait cut by a signal resumes with the time
            // left, and a change of the wall clock moves nothing.
            if (Futex(stopped, FUTEX_WAIT_BITSET_PRIVATE, 0, &deadline) == -1 &&
                errno == ETIMEDOUT) {
                break;
            }
        }
        return stopped.load() == 0;
    }
};

}  // namespace

Clock& SystemClock() {
    static RealClock clock;
    return clock;
}

}  // namespace wxp

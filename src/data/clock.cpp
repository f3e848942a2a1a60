#include "data/clock.h"

#include <condition_variable>
#include <mutex>

namespace wxp {
namespace {

class RealClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::now();
    }

    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        // The mutex guards nothing but the condition variable's protocol: the wait ends
        // only through the deadline or the stop callback that notify_all()s it.
        std::mutex mutex;
        std::condition_variable_any cv;
        std::unique_lock lock(mutex);
        return !cv.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
    }
};

}  // namespace

Clock& SystemClock() {
    static RealClock clock;
    return clock;
}

}  // namespace wxp

#include "data/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>
#include <vector>

namespace wxp {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

TEST(SystemClockTest, AWaitLastsItsWholeTimeUnlessStopped) {
    std::stop_source idle;
    const auto started = Steady::now();
    EXPECT_TRUE(SystemClock().SleepFor(30ms, idle.get_token()));
    EXPECT_GE(Steady::now() - started, 30ms);
    EXPECT_TRUE(SystemClock().SleepFor(0ms, idle.get_token()));

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(SystemClock().SleepFor(1h, stopped.get_token()));
    EXPECT_FALSE(SystemClock().SleepFor(0ms, stopped.get_token()));
}

// Every worker waits on the one shutdown token: a stop must end all of their waits, however
// long (the shortest would pass whole if the stop did not reach it).
TEST(SystemClockTest, OneStopEndsEveryWaitOnItsToken) {
    std::stop_source shutdown;
    std::vector<std::future<bool>> waits;
    for (const auto duration :
         {500ms, std::chrono::milliseconds(1h), std::chrono::milliseconds::max()}) {
        waits.push_back(std::async(std::launch::async, [&shutdown, duration] {
            return SystemClock().SleepFor(duration, shutdown.get_token());
        }));
    }
    std::this_thread::sleep_for(20ms);  // most likely all waiting by now; it works either way
    shutdown.request_stop();
    for (auto& wait : waits) {
        ASSERT_EQ(wait.wait_for(5s), std::future_status::ready);
        EXPECT_FALSE(wait.get());
    }
}

}  // namespace
}  // namespace wxp

/*
 * Exercises Workers, which runs routines on threads keyed by ThreadSlot, lets them wait through
 * PumpWait on an injected clock, and stops them with Shutdown before a deadline. ManualClock lets
 * a test move virtual time and count the threads sleeping on it, InstantClock returns from waits
 * at once and records their lengths, and SystemClock uses real time. The tests cover wait units,
 * shutdown cutting waits short, routines that ignore the stop, and one running routine per slot
 * with later starts queued behind it. The last test checks ManualClock itself.
 */
#include "runtime/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "support/test_clocks.h"

namespace wxp::runtime {

using test::InstantClock;
using test::ManualClock;
namespace {

using namespace std::chrono_literals;

// Shutdown's deadline is on the real steady clock even when the workers use a virtual clock.
std::chrono::steady_clock::time_point In(std::chrono::milliseconds amount) {
    return std::chrono::steady_clock::now() + amount;
}

TEST(WorkersTest, PumpWaitParksUntilVirtualTimeMovesOn) {
    ManualClock clock;
    Workers workers(clock);
    std::atomic<int> stage{0};
    std::promise<bool> result;
    workers.StartThread(ThreadSlot::GroupBroadcast, [&] {
        stage = 1;
        result.set_value(workers.PumpWait(30, WaitUnit::Seconds));
        stage = 2;
    });
    // Advance only once the routine is asleep on the clock, so the test knows its wait has begun.
    ASSERT_TRUE(clock.WaitForSleepers(1, 5s));
    // 29,999 ms is one millisecond short of the 30 s wait, so the routine must still be asleep.
    clock.Advance(29'999ms);
    ASSERT_TRUE(clock.WaitForSleepers(1, 5s));  // still parked a millisecond short
    EXPECT_EQ(stage, 1);
    clock.Advance(1ms);
    auto finished = result.get_future();
    ASSERT_EQ(finished.wait_for(5s), std::future_status::ready);
    // PumpWait returns true when its whole time passed without a stop.
    EXPECT_TRUE(finished.get());
    EXPECT_TRUE(workers.Shutdown(In(5s)));
    EXPECT_EQ(stage, 2);
}

// The default unit is milliseconds; 1 second becomes 1000 ms and a negative amount is waited as 0
// ms.
TEST(WorkersTest, PumpWaitUnitsAreMillisecondsAndSeconds) {
    InstantClock clock;
    Workers workers(clock);
    EXPECT_TRUE(workers.PumpWait(500));
    EXPECT_TRUE(workers.PumpWait(1, WaitUnit::Seconds));
    EXPECT_TRUE(workers.PumpWait(-5));
    EXPECT_EQ(clock.Waits(), (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 0ms}));
}

TEST(WorkersTest, ShutdownCutsALongRealWaitShortAndRunsItsHooksOnce) {
    Workers workers(SystemClock());
    std::promise<bool> waited;
    workers.StartThread(ThreadSlot::Sync,
                        [&] { waited.set_value(workers.PumpWait(3600, WaitUnit::Seconds)); });
    std::atomic<int> hookCalls{0};
    workers.AddShutdownHook([&] { ++hookCalls; });

    std::this_thread::sleep_for(20ms);  // let the worker reach its wait (it works either way)
    const auto started = std::chrono::steady_clock::now();
    // Shutdown must wake the hour-long real wait; finishing within 5 s shows it was cut short, and
    // PumpWait then returns false.
    EXPECT_TRUE(workers.Shutdown(In(10s)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(waited.get_future().get());
    EXPECT_TRUE(workers.ShutdownRequested());
    // A second Shutdown succeeds at once and does not run the hook again.
    EXPECT_TRUE(workers.Shutdown(In(1s)));
    EXPECT_EQ(hookCalls, 1);

    // After shutdown nothing starts, and a late hook runs at once.
    EXPECT_EQ(workers.StartThread(ThreadSlot::Login, [] {}), 0u);
    workers.AddShutdownHook([&] { ++hookCalls; });
    EXPECT_EQ(hookCalls, 2);
}

TEST(WorkersTest, ShutdownReportsARoutineThatIgnoresTheStop) {
    ManualClock clock;
    Workers workers(clock);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> began;
    // The routine blocks on a future the test controls, not on PumpWait, so the stop cannot reach
    // it.
    workers.StartThread(ThreadSlot::AutoReply, [&began, released] {
        began.set_value();
        released.wait();
    });
    began.get_future().wait();
    // Queued behind the stuck routine: once shutdown has begun it must never start.
    std::atomic<bool> queuedRan{false};
    workers.StartThread(ThreadSlot::AutoReply, [&] { queuedRan = true; });
    // With the routine still blocked, Shutdown gives up at the 50 ms deadline and returns false;
    // after release a second call succeeds.
    EXPECT_FALSE(workers.Shutdown(In(50ms)));
    release.set_value();
    EXPECT_TRUE(workers.Shutdown(In(5s)));
    EXPECT_FALSE(queuedRan);
}

// A second start of a kind must not block its caller, and its routine must not begin until the
// previous routine of that kind has ended; other kinds are not held up.
TEST(WorkersTest, OneThreadOfAKindAtATime) {
    ManualClock clock;
    Workers workers(clock);
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(what));
    };

    const ThreadId first = workers.StartThread(ThreadSlot::GroupBroadcast, [&] {
        note("first begins");
        workers.PumpWait(60'000);
        note("first ends");
    });
    ASSERT_TRUE(clock.WaitForSleepers(1, 5s));

    const auto callerStart = std::chrono::steady_clock::now();
    // The second start of the slot returns at once with a new id, which becomes the slot's id
    // while its routine waits for the first to end.
    const ThreadId second =
        workers.StartThread(ThreadSlot::GroupBroadcast, [&] { note("second begins"); });
    EXPECT_LT(std::chrono::steady_clock::now() - callerStart, 1s);
    EXPECT_NE(first, second);
    EXPECT_EQ(workers.SlotThreadId(ThreadSlot::GroupBroadcast), second);
    EXPECT_TRUE(workers.IsRunning(ThreadSlot::GroupBroadcast));

    std::promise<void> otherKind;
    // A different slot starts without waiting for GroupBroadcast.
    workers.StartThread(ThreadSlot::FriendBroadcast, [&] {
        note("other kind runs");
        otherKind.set_value();
    });
    ASSERT_EQ(otherKind.get_future().wait_for(5s), std::future_status::ready);

    // Ending the first routine's minute-long wait lets the queued routine run; the loop polls up
    // to about 5 s of real time for the slot to go idle.
    clock.Advance(60'000ms);
    for (int i = 0; i < 500 && workers.IsRunning(ThreadSlot::GroupBroadcast); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(workers.IsRunning(ThreadSlot::GroupBroadcast));
    EXPECT_TRUE(workers.Shutdown(In(5s)));

    EXPECT_EQ(order, (std::vector<std::string>{"first begins", "other kind runs", "first ends",
                                               "second begins"}));
    // A slot never started reports id 0.
    EXPECT_EQ(workers.SlotThreadId(ThreadSlot::Login), 0u);
}

// Fifty starts of one slot run one after another; inside counts routines running at once, so a
// non-zero value on entry is an overlap.
TEST(WorkersTest, ManyShortThreadsOfOneKindRunInTurn) {
    InstantClock clock;
    Workers workers(clock);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> runs{0};
    for (int i = 0; i < 50; ++i) {
        workers.StartThread(ThreadSlot::Login, [&] {
            if (inside.fetch_add(1) != 0) ++overlaps;
            workers.PumpWait(1);
            inside.fetch_sub(1);
            ++runs;
        });
    }
    for (int i = 0; i < 1000 && runs < 50; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(workers.Shutdown(In(10s)));
    EXPECT_EQ(runs, 50);
    EXPECT_EQ(overlaps, 0);
}

// SleepFor ends when virtual time reaches its end, returning true, or when its stop token fires,
// returning false. Advancing 1500 ms wakes only the 1000 ms sleeper.
TEST(TestClocksTest, ManualClockWakesOnlySleepersWhoseEndHasCome) {
    ManualClock clock;
    const auto start = clock.Now();
    std::stop_source stop;
    auto shortSleep =
        std::async(std::launch::async, [&] { return clock.SleepFor(1000ms, stop.get_token()); });
    auto longSleep =
        std::async(std::launch::async, [&] { return clock.SleepFor(3000ms, stop.get_token()); });
    ASSERT_TRUE(clock.WaitForSleepers(2, 5s));
    clock.Advance(1500ms);
    EXPECT_TRUE(shortSleep.get());
    EXPECT_EQ(longSleep.wait_for(50ms), std::future_status::timeout);
    stop.request_stop();
    EXPECT_FALSE(longSleep.get());
    // Stopping a sleeper does not move virtual time.
    EXPECT_EQ(clock.Now() - start, 1500ms);
    EXPECT_EQ(clock.Sleepers(), 0u);
}

}  // namespace
}  // namespace wxp::runtime

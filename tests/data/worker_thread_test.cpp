/*
 * WorkerThread runs posted tasks in order on one named thread and, when it is given a round
 * function, runs a round of it after Wake, passing that function a stop token. Finish lets queued
 * work and a running round end before it joins. Stop cuts a round's wait, drops queued tasks and
 * makes later Post and Wake calls return false. ManualClock holds a round in SleepFor until
 * Advance or the stop token ends the wait, and WaitForSleepers lets the test know that the round
 * has reached that point.
 */
#include "data/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_clocks.h"

namespace wxp {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

TEST(WorkerThreadTest, RunsTasksInTheOrderPostedOnOneNamedThread) {
    std::vector<int> done;
    std::string name;
    std::thread::id caller = std::this_thread::get_id(), ran;
    WorkerThread worker("a-rather-long-thread-name");
    worker.Post([&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        ran = std::this_thread::get_id();
    });
    for (int i = 0; i < 200; ++i) worker.Post([&done, i] { done.push_back(i); });
    worker.Finish();

    ASSERT_EQ(done.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(done[i], i);
    // Linux keeps at most 15 bytes of a thread name plus its terminator, so the long name comes
    // back cut.
    EXPECT_EQ(name, "a-rather-long-t");  // what the kernel keeps
    EXPECT_NE(ran, caller);
    EXPECT_FALSE(worker.Post([&] { done.push_back(-1); }));
    EXPECT_EQ(done.size(), 200u);
}

// A round blocked in a long clock wait: stop cuts the wait, drops what is queued behind it and
// refuses what comes after; a second Stop and the destructor are harmless.
TEST(WorkerThreadTest, StopCutsTheRoundsWaitAndDropsWhatHasNotBegun) {
    ManualClock clock;
    std::promise<bool> waited;
    std::atomic<int> later{0};
    WorkerThread worker("waiter",
                        [&](std::stop_token stop) { waited.set_value(clock.SleepFor(1h, stop)); });
    ASSERT_TRUE(worker.Wake());
    ASSERT_TRUE(clock.WaitForSleepers(1, 5s));
    // Because the task is posted only after the round is asleep, it sits behind a running round,
    // and Stop must drop it rather than run it.
    ASSERT_TRUE(worker.Post([&] { ++later; }));

    worker.Stop();
    auto result = waited.get_future();
    // SleepFor returned false because the stop cut it.
    ASSERT_EQ(result.wait_for(0s), std::future_status::ready);  // joined: the round is over
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(worker.Post([&] { ++later; }));
    EXPECT_FALSE(worker.Wake());
    worker.Stop();
    EXPECT_EQ(later, 0);
}

// A task that takes no stop token runs to its end: Stop() returns only after it, so the owner
// may destroy what the task uses.
TEST(WorkerThreadTest, StopWaitsForTheTaskInProgress) {
    std::promise<void> started, release;
    std::atomic<bool> finished{false};
    std::atomic<int> queued{0};
    WorkerThread worker("task");
    worker.Post([&] {
        started.set_value();
        release.get_future().wait();
        finished = true;
    });
    worker.Post([&] { ++queued; });
    started.get_future().wait();

    auto stopping = std::async(std::launch::async, [&] {
        worker.Stop();
        return finished.load();
    });
    auto stopping2 = std::async(std::launch::async, [&] {
        worker.Stop();
        return finished.load();
    });
    // Both Stop calls stay blocked while the first task waits on release, and each then sees
    // finished set to true.
    EXPECT_EQ(stopping.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(stopping.get());
    EXPECT_TRUE(stopping2.get());
    EXPECT_EQ(queued, 0);
}

// The owner's state changes, then it wakes the thread; the round reads the state. Whatever the
// interleaving, the last round sees the last change.
TEST(WorkerThreadTest, NoWakeUpIsLostBetweenTheRoundsLookAndTheWait) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::atomic<int> changes{0};
        std::atomic<int> seen{0};
        WorkerThread worker("watch", [&](std::stop_token) { seen = changes.load(); });
        std::vector<std::jthread> changers;
        for (int t = 0; t < 4; ++t) {
            changers.emplace_back([&] {
                for (int i = 0; i < 50; ++i) {
                    ++changes;
                    worker.Wake();
                }
            });
        }
        // Clearing the vector joins each jthread, so all 200 changes and wakes are done before
        // Finish runs.
        changers.clear();
        worker.Finish();
        ASSERT_EQ(seen, 200) << "attempt " << attempt;
    }
}

TEST(WorkerThreadTest, WakeUpsBeforeTheRoundBeginsAreOneRound) {
    std::promise<void> inFirst, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> rounds{0};
    WorkerThread worker("coalesce", [&](std::stop_token) {
        if (++rounds == 1) {
            inFirst.set_value();
            released.wait();
        }
    });
    worker.Wake();
    inFirst.get_future().wait();
    // These five wakes arrive while the first round is blocked, so together they add only one more
    // round.
    for (int i = 0; i < 5; ++i) worker.Wake();  // during the first round: one more after it
    release.set_value();
    worker.Finish();
    EXPECT_EQ(rounds, 2);
}

TEST(WorkerThreadTest, StopFromItsOwnTaskEndsTheThreadAndTheDestructorJoins) {
    std::atomic<int> after{0};
    std::promise<bool> posted;
    {
        auto worker = std::make_unique<WorkerThread>("self-stop");
        worker->Post([&] {
            // Stop called from the worker's own task returns instead of waiting for its own
            // thread; otherwise the promise would never be set and the five-second wait would
            // fail.
            worker->Stop();
            posted.set_value(worker->Post([&] { ++after; }));
        });
        worker->Post([&] { ++after; });
        auto result = posted.get_future();
        ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
        EXPECT_FALSE(result.get());
    }
    EXPECT_EQ(after, 0);
}

TEST(WorkerThreadTest, DestructionWithoutStopEndsAWaitingRound) {
    ManualClock clock;
    std::atomic<int> rounds{0}, tasks{0};
    {
        WorkerThread worker("dropped", [&](std::stop_token stop) {
            ++rounds;
            clock.SleepFor(24h, stop);
        });
        worker.Wake();
        ASSERT_TRUE(clock.WaitForSleepers(1, 5s));
        // Both this task and the second Wake come while the round is asleep, so the destructor
        // alone must cut the 24-hour wait.
        worker.Post([&] { ++tasks; });
        worker.Wake();
    }
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(tasks, 0);
}

TEST(WorkerThreadTest, FinishRunsWhatWasPostedBeforeAndLetsWaitsRun) {
    ManualClock clock;
    std::vector<std::string> done;
    std::mutex mutex;
    WorkerThread worker("finisher", [&](std::stop_token stop) {
        const bool whole = clock.SleepFor(1s, stop);
        std::lock_guard lock(mutex);
        done.push_back(whole ? "round" : "cut");
    });
    worker.Wake();
    worker.Post([&] {
        std::lock_guard lock(mutex);
        done.push_back("task");
    });
    ASSERT_TRUE(clock.WaitForSleepers(1, 5s));
    auto finishing = std::async(std::launch::async, [&] { worker.Finish(); });
    // Finish asks no stop: the wait runs its course.
    EXPECT_EQ(finishing.wait_for(50ms), std::future_status::timeout);
    // The one-second sleep ends in full, so the round records round, and the task posted after the
    // Wake runs only after that.
    clock.Advance(1s);
    finishing.get();
    EXPECT_EQ(done, (std::vector<std::string>{"round", "task"}));
}

}  // namespace
}  // namespace wxp

#include "runtime/system_tuning.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace wxp::runtime {
namespace {

bool OnlyFirstProcessor(pid_t tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(tid, sizeof set, &set) != 0) return false;
    return CPU_COUNT(&set) == 1 && CPU_ISSET(0, &set);
}

// Affinity is per thread on Linux: a thread that existed before the call must be bound too.
// Runs in a child process so the test runner keeps all its processors.
TEST(SystemTuningTest, RestrictToProcessorsBindsThreadsThatAlreadyRun) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::atomic<pid_t> tid{0};
        std::atomic<bool> done{false};
        std::thread earlier([&] {
            tid = gettid();
            while (!done) std::this_thread::yield();
        });
        while (tid == 0) std::this_thread::yield();
        const bool ok =
            RestrictToProcessors({0}) && OnlyFirstProcessor(0) && OnlyFirstProcessor(tid);
        done = true;
        earlier.join();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A list the system cannot apply binds nothing, so the process keeps every processor.
TEST(SystemTuningTest, RestrictToProcessorsRefusesListsTheSystemCannotName) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    for (const std::vector<int>& list :
         {std::vector<int>{}, std::vector<int>{-1}, std::vector<int>{0, CPU_SETSIZE}}) {
        EXPECT_FALSE(RestrictToProcessors(list));
        cpu_set_t after;
        ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
        EXPECT_TRUE(CPU_EQUAL(&before, &after));
    }
}

// A sync check every second or two asks for a trim; only one a minute may walk the heap.
TEST(SystemTuningTest, TrimIsDueFirstAndThenOnceAMinute) {
    using namespace std::chrono_literals;
    TrimPacer pacer(1min);
    const TrimPacer::Clock::time_point start{1h};
    const struct {
        TrimPacer::Clock::duration at;
        bool due;
    } steps[] = {{0s, true},   {1s, false},  {59s, false},  {60s, true},
                 {61s, false}, {200s, true}, {230s, false}, {260s, true}};
    for (const auto& step : steps) {
        EXPECT_EQ(pacer.Due(start + step.at), step.due) << "at " << step.at.count();
    }
}

TEST(SystemTuningTest, ConcurrentCallersShareOneTrim) {
    TrimPacer pacer(std::chrono::minutes(1));
    const TrimPacer::Clock::time_point now{std::chrono::hours(1)};
    std::atomic<int> due{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) due += pacer.Due(now);
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(due.load(), 1);
}

}  // namespace
}  // namespace wxp::runtime

#include "app/system_tuning.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace wxp::app {
namespace {

bool OnlyFirstProcessor(pid_t tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(tid, sizeof set, &set) != 0) return false;
    return CPU_COUNT(&set) == 1 && CPU_ISSET(0, &set);
}

// Affinity is per thread on Linux: a thread that existed before the call must be bound too.
// Runs in a child process so the test runner keeps all its processors.
TEST(SystemTuningTest, RestrictToFirstProcessorBindsThreadsThatAlreadyRun) {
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
            RestrictToFirstProcessor() && OnlyFirstProcessor(0) && OnlyFirstProcessor(tid);
        done = true;
        earlier.join();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace wxp::app

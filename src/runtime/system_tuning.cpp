#include "runtime/system_tuning.h"

#include <malloc.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace wxp::runtime {

bool TrimPacer::Due(Clock::time_point now) {
    const Clock::rep at = now.time_since_epoch().count();
    const Clock::rep following = (now + interval_).time_since_epoch().count();
    Clock::rep due = next_.load();
    while (at >= due) {
        if (next_.compare_exchange_weak(due, following)) return true;
    }
    return false;
}

void TrimWorkingSet() {
    static TrimPacer pacer(std::chrono::minutes(1));
    if (pacer.Due(TrimPacer::Clock::now())) malloc_trim(0);
}

bool RestrictToProcessors(const std::vector<int>& processors) {
    if (processors.empty()) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int processor : processors) {
        if (processor < 0 || processor >= CPU_SETSIZE) return false;
        CPU_SET(processor, &set);
    }
    // On Linux the affinity belongs to each thread, so every existing thread is set, not just
    // the caller (a GUI toolkit may already have started threads of its own).
    bool ok = sched_setaffinity(0, sizeof set, &set) == 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const pid_t tid = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
        // A thread may end between the listing and the call; that is not a failure.
        if (tid > 0 && sched_setaffinity(tid, sizeof set, &set) != 0 && errno != ESRCH) ok = false;
    }
    return ok;
}

}  // namespace wxp::runtime

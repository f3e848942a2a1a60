#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "data/worker_thread.h"

namespace wxp {
class Clock;
}

namespace wxp::runtime {

// The kinds of worker thread; each kind has one slot holding the id of its latest thread.
enum class ThreadSlot : std::size_t {
    Login,
    Sync,
    AutoReply,
    GroupBroadcast,
    FriendBroadcast,
};
inline constexpr std::size_t kThreadSlotCount = 5;

using ThreadId = std::uint32_t;  // 0 = no thread started yet

// The unit codes of PumpWait.
enum class WaitUnit : int { Milliseconds = 0, Seconds = 1 };

// Worker threads and their waits. Threads are kept (never detached) so that the program can end
// cleanly: Shutdown() asks every worker to stop, cuts every wait short, runs the registered
// hooks (the network layer aborts its transfers there) and joins.
//
// Only one thread of each kind works at a time: a new start of a kind first waits, on the new
// thread, for the previous thread of that kind to end, so the caller (the window's thread) never
// blocks and the new routine never works beside the old one.
class Workers {
  public:
    explicit Workers(Clock& clock);
    // Shuts down and joins every thread, however long that takes.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts `routine` on a new thread of the slot's kind and records its id in the slot.
    // After a shutdown request nothing is started and 0 is returned.
    ThreadId StartThread(ThreadSlot slot, std::function<void()> routine);
    // The id of the latest thread started in the slot (0 before the first).
    ThreadId SlotThreadId(ThreadSlot slot) const;
    // True while a thread of the slot's kind has not finished its routine (including one still
    // waiting for its predecessor).
    bool IsRunning(ThreadSlot slot) const;

    // Waits amount × unit through the clock. Returns true when the whole time passed, false
    // when shutdown cut it short (then promptly). Meant for workers; the window's thread never
    // waits.
    bool PumpWait(std::int64_t amount, WaitUnit unit = WaitUnit::Milliseconds);
    bool ShutdownRequested() const;
    // Requested when shutdown begins; pass it to anything that can block (waits, transfers).
    std::stop_token ShutdownToken() const;

    // Called once, on the thread that calls Shutdown(), right after stop is requested. A hook
    // added after shutdown began runs at once.
    void AddShutdownHook(std::function<void()> hook);

    // Requests stop on every worker, wakes every wait, runs the hooks and joins the threads
    // until `deadline`. Returns true when every thread has ended. When it returns false some
    // routine ignored the stop; the caller should end the process rather than destroy the
    // objects that routine still uses.
    bool Shutdown(std::chrono::steady_clock::time_point deadline);

    Clock& GetClock() const { return clock_; }

  private:
    // The end of one routine, waited for by the next thread of its kind and by Shutdown().
    struct Finish {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        void Set();
        bool IsDone();
        void Wait();
        bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    };
    struct Worker {
        std::shared_ptr<Finish> finish = std::make_shared<Finish>();
        // Runs the routine once; destroying it joins.
        std::unique_ptr<WorkerThread> thread;
    };

    bool ShutdownUntil(const std::chrono::steady_clock::time_point* deadline);

    Clock& clock_;
    std::stop_source shutdown_;
    mutable std::mutex mutex_;
    std::list<Worker> workers_;
    std::array<ThreadId, kThreadSlotCount> slotIds_{};
    std::array<std::shared_ptr<Finish>, kThreadSlotCount> slotLatest_{};
    ThreadId nextId_ = 1;
    std::vector<std::function<void()>> hooks_;
    bool hooksRun_ = false;
};

}  // namespace wxp::runtime

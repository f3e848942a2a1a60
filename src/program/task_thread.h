#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wxp::program {

// Runs posted tasks one after another, in the order posted, on a thread of its own. For work
// that may not run where it arises: a window observer must not write the window state from
// inside its notification.
class TaskThread {
  public:
    TaskThread();
    // Stop() if the owner has not.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Callable from any thread, never waits for a task; dropped after Stop().
    void Post(std::function<void()> task);

    // Ends the thread once the task in progress is over; tasks not begun yet are dropped. Not to
    // be called from a task.
    void Stop();

  private:
    void Run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any posted_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
    std::jthread thread_;
};

}  // namespace wxp::program

/*
 * Runs posted tasks in posting order on one jthread, guarded by a mutex and a stop-aware condition
 * variable. Stop marks the object stopped, drops tasks not yet begun, then requests stop and
 * joins. A task already running therefore finishes first, and later posts are ignored.
 */
#include "program/task_thread.h"

namespace wxp::program {

TaskThread::TaskThread() {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TaskThread::~TaskThread() {
    Stop();
}

void TaskThread::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

void TaskThread::Run(std::stop_token stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!posted_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void TaskThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        tasks_.clear();
    }
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace wxp::program

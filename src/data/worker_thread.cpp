#include "data/worker_thread.h"

#include <pthread.h>

namespace wxp {

namespace {

constexpr std::size_t kKernelNameBytes = 15;

}  // namespace

WorkerThread::WorkerThread(std::string name, Round round)
    : name_(std::move(name)), round_(std::move(round)) {
    thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
    // Read by the thread only in work, which is handed over under the mutex after this.
    id_ = thread_.get_id();
    stop_ = thread_.get_stop_source();
}

WorkerThread::~WorkerThread() {
    Stop();
    // Stop() left the join to this destructor when it was called from the thread itself.
    Join();
}

bool WorkerThread::Post(Task task) {
    if (!task) return false;
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return false;
        queue_.push_back({std::move(task)});
    }
    ready_.notify_one();
    return true;
}

bool WorkerThread::Wake() {
    if (!round_) return false;
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return false;
        if (roundQueued_) return true;
        roundQueued_ = true;
        queue_.push_back({});
    }
    ready_.notify_one();
    return true;
}

void WorkerThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        queue_.clear();
        roundQueued_ = false;
    }
    stop_.request_stop();
    if (IsCurrent()) return;
    Join();
}

void WorkerThread::Finish() {
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        finishing_ = true;
    }
    ready_.notify_one();
    if (IsCurrent()) return;
    Join();
}

void WorkerThread::Join() {
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable() && !IsCurrent()) thread_.join();
}

bool WorkerThread::IsCurrent() const {
    return id_ == std::this_thread::get_id();
}

void WorkerThread::Loop(std::stop_token stop) {
    const std::string shortName = name_.substr(0, kKernelNameBytes);
    pthread_setname_np(pthread_self(), shortName.c_str());
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, stop, [this] { return !queue_.empty() || finishing_; });
            // Work left when stop came was dropped by Stop(); finishing ends once all is done.
            if (stop.stop_requested() || queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
            // A wake-up from now on asks for another round: this one may have looked already.
            if (!work.task) roundQueued_ = false;
        }
        if (work.task) {
            work.task();
        } else {
            round_(stop);
        }
    }
}

}  // namespace wxp

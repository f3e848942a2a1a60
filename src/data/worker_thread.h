#pragma once
// A thread the program owns for as long as its owner lives: named (so `top -H` and a debugger
// say whose it is), stopped through a std::stop_token, fed with posted tasks and with wake-ups
// of one round of work, and joined when it is stopped or destroyed.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace wxp {

class WorkerThread {
  public:
    using Task = std::function<void()>;
    // Gets the thread's stop token, to pass to whatever it may block in (clock waits, polls).
    using Round = std::function<void(std::stop_token)>;

    // Starts the thread at once. The kernel keeps the first 15 bytes of `name`. `round` is the
    // work that Wake() asks for; an owner that only posts tasks leaves it empty.
    explicit WorkerThread(std::string name, Round round = {});
    // Stop() when the owner has not stopped or finished the thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `task` after everything posted or woken before it. Callable from any thread (also
    // from a task), never waits for the work. False, and the task dropped, once Stop() or
    // Finish() has begun.
    bool Post(Task task);

    // Has the round run once more, beginning after this call: a signal is never lost between
    // the round's last look at its owner's state and the thread's wait. Wake-ups that come
    // before the round they asked for has begun are one round. False once stopping or finishing.
    bool Wake();

    // Requests stop (waits on the stop token end at once), drops every task and round not begun,
    // and joins the thread once the one in progress is over. Later calls, also from other
    // threads, return once it has ended. From the thread itself it only requests stop; the join
    // is then left to the destructor.
    void Stop();

    // Refuses new work, runs everything posted or woken so far, then ends and joins the thread.
    // The stop token is not requested, so that work still waits as it would. Not from the thread
    // itself.
    void Finish();

    // True on the thread itself (a task that must not wait for its own thread).
    bool IsCurrent() const;

  private:
    struct Work {
        Task task;  // empty: a round
    };

    void Loop(std::stop_token stop);
    void Join();

    const std::string name_;
    const Round round_;

    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<Work> queue_;
    bool roundQueued_ = false;
    bool accepting_ = true;
    bool finishing_ = false;

    std::mutex joinMutex_;
    std::jthread thread_;
    // Kept apart from thread_, which a join changes while another thread may ask.
    std::thread::id id_;
    std::stop_source stop_;
};

}  // namespace wxp

#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/worker_thread.h"

namespace wxp::program {

// Runs outside programs that nobody waits for (the operator's notification script): no shell,
// standard input and output on /dev/null, the exit status ignored. Each run has a watcher thread
// of its own that reaps the program when it ends, or kills it (with everything it started) once
// `limit` has passed, so the caller never blocks and no zombie is left behind.
class CommandRunner {
  public:
    // `failed` hears, on the watcher's thread, why a program could not be started.
    explicit CommandRunner(
        std::chrono::milliseconds limit = std::chrono::seconds(30),
        std::function<void(const std::string& program, const std::string& error)> failed = {});
    // Kills and reaps whatever still runs.
    ~CommandRunner();
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    // Starts argv[0] (a path, or a name looked up in PATH) with the rest as its arguments, and
    // returns at once.
    void Run(std::vector<std::string> argv);

    // Runs whose program has not yet been reaped.
    std::size_t Running() const;

  private:
    struct Watcher {
        std::optional<WorkerThread> thread;
        bool done = false;  // under mutex_; a watcher that is done no longer takes it
    };

    void Watch(const std::vector<std::string>& argv, Watcher& watcher);

    const std::chrono::milliseconds limit_;
    const std::function<void(const std::string&, const std::string&)> failed_;
    int stopFd_ = -1;  // an eventfd made readable when the runner goes
    mutable std::mutex mutex_;
    std::list<Watcher> watchers_;  // a list: a watcher's address stays put while others come
};

}  // namespace wxp::program

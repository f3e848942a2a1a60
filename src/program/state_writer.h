#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>

#include "data/clock.h"
#include "data/worker_thread.h"

namespace wxp::program {

class StateFile;

// Writes a StateFile at most once per `delay` after changes, on a thread of its own, and once
// more at Stop() when something changed since. A burst of changes (a broadcast step moves two
// positions, a tick-all changes a thousand rows) costs one write. The delay goes through the
// clock, so tests decide when it has passed.
class StateWriter {
  public:
    // `capture` runs on the writer's thread right before each write, to copy the current values
    // into the file; it may read anything that is safe to read from another thread.
    StateWriter(StateFile& file, Clock& clock, std::function<void()> capture,
                std::chrono::milliseconds delay = std::chrono::seconds(1));
    // Stops without a final write if Stop() was not called.
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Something to keep has changed; callable from any thread, never blocks on a write.
    void Changed();

    // Ends the thread (cutting a pending delay short) and writes once more when something
    // changed since the last write. Later calls do nothing.
    void Stop();

    // Writes made so far, counted once each is over (tests).
    std::uint64_t Writes() const;

  private:
    void Round(std::stop_token stop);
    void WriteNow();

    StateFile& file_;
    Clock& clock_;
    const std::function<void()> capture_;
    const std::chrono::milliseconds delay_;

    mutable std::mutex mutex_;
    bool pending_ = false;
    std::uint64_t writes_ = 0;
    bool stopped_ = false;
    WorkerThread thread_;  // last: its rounds use everything above
};

}  // namespace wxp::program

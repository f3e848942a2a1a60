#include "program/state_writer.h"

#include "program/state_file.h"

namespace wxp::program {

StateWriter::StateWriter(StateFile& file, Clock& clock, std::function<void()> capture,
                         std::chrono::milliseconds delay)
    : file_(file),
      clock_(clock),
      capture_(std::move(capture)),
      delay_(delay),
      thread_("state-writer", [this](std::stop_token stop) { Round(stop); }) {}

StateWriter::~StateWriter() {
    thread_.Stop();
}

void StateWriter::Changed() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    thread_.Wake();
}

std::uint64_t StateWriter::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void StateWriter::WriteNow() {
    {
        std::lock_guard lock(mutex_);
        // Changes from now on may miss this write's capture; they make a next one.
        pending_ = false;
    }
    if (capture_) capture_();
    file_.Write();
    std::lock_guard lock(mutex_);
    ++writes_;
}

void StateWriter::Round(std::stop_token stop) {
    {
        // A change during the last delay woke this round, but went out with that write.
        std::lock_guard lock(mutex_);
        if (!pending_) return;
    }
    // Whatever changes during the delay goes out with this write.
    if (!clock_.SleepFor(delay_, stop)) return;
    WriteNow();
}

void StateWriter::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    thread_.Stop();
    bool pending = false;
    {
        std::lock_guard lock(mutex_);
        pending = pending_;
    }
    if (pending) WriteNow();
}

}  // namespace wxp::program

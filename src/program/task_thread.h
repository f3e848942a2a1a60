#pragma once

#include "data/worker_thread.h"

namespace wxp::program {

// Runs posted tasks one after another, in the order posted, on a thread of its own. For work
// that may not run where it arises: a listener must not change what it listens to from
// inside its notification. Stop() ends it once the task in progress is over and drops the
// tasks not begun; Post() after that drops the task.
class TaskThread final : public WorkerThread {
  public:
    TaskThread() : WorkerThread("state-tasks") {}
};

}  // namespace wxp::program

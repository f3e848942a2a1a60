#pragma once

#include "app/window_state.h"
#include "app/workers.h"
#include "data/clock.h"

namespace wxp::app {

// What the upper layers pass around instead of reaching for globals: the clock every wait and
// time stamp goes through, the window as state, and the worker threads.
struct Runtime {
    Clock& clock;
    WindowState& window;
    Workers& workers;
};

}  // namespace wxp::app

#pragma once

#include "data/clock.h"
#include "runtime/workers.h"
#include "state/window_state.h"

namespace wxp::runtime {

// What the upper layers pass around instead of reaching for globals: the clock every wait and
// time stamp goes through, the window as state, and the worker threads.
struct Runtime {
    Clock& clock;
    state::WindowState& window;
    Workers& workers;

    // What the work tells the user.
    domain::Notices& Notices() const { return window.notices; }
    // What the work is and where it stands.
    domain::Model& Model() const { return window.model; }
};

}  // namespace wxp::runtime

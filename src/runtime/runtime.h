#pragma once

#include <optional>
#include <string>
#include <string_view>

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
    // What arrived for the answering engine.
    domain::Inbox& Inbox() const { return window.inbox; }
    // The display name of a friend by user name, as the friend list shows it; nothing for
    // someone not in the list.
    std::optional<std::string> FriendName(std::string_view userName) const;
    // What the work is and where it stands.
    domain::Model& Model() const { return window.model; }
};

}  // namespace wxp::runtime

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/clock.h"
#include "domain/model.h"
#include "runtime/workers.h"

namespace wxp::runtime {

// What the upper layers pass around instead of reaching for globals: the clock every wait and
// time stamp goes through, the model of the work, and the worker threads.
struct Runtime {
    Clock& clock;
    domain::Model& model;
    Workers& workers;

    // What the work tells the user.
    domain::Notices& Notices() const { return model.notices; }
    // What arrived for the answering engine.
    domain::Inbox& Inbox() const { return model.inbox; }
    // The display name of a friend by user name, as the friend list shows it; nothing for
    // someone not in the list.
    std::optional<std::string> FriendName(std::string_view userName) const;
    // What the work is and where it stands.
    domain::Model& Model() const { return model; }
};

}  // namespace wxp::runtime

#pragma once
// The web console's JSON: what its pages read (GET) and the changes they ask for (POST), each
// through the same model, list commands and words as the window and the terminal.

#include <optional>
#include <string>
#include <string_view>

#include "domain/broadcast_run.h"

namespace wxp::program {
class Program;
}

namespace wxp::program::console {

class Feed;

struct Reply {
    int status = 200;
    std::string json;  // inert (see InertJson)
};

std::string OverviewJson(Program& program, const Feed& feed);
std::string FlowsJson(Program& program);
std::string BroadcastJson(Program& program, const Feed& feed, domain::BroadcastList list);
// "group" or "friend".
std::optional<domain::BroadcastList> ListNamed(std::string_view name);

// A change asked for by POST /api/<what> with a JSON body: "work", "flows", "answering",
// "contents", "ticks" or "settings". 404 for another, 400 with the refusal's words for a
// change the lists or settings refuse.
Reply Act(Program& program, std::string_view what, std::string_view body);

}  // namespace wxp::program::console

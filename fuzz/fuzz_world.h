#pragma once
// A WeChat context without a service behind it, for the routines that only read replies and
// fill the model (and the window's view of it), and what the targets that feed it share: the input
// read as a reply body is, and the checks of the lists it fills.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/clock.h"
#include "data/encoding.h"
#include "domain/contacts.h"
#include "fuzz_support.h"
#include "runtime/runtime.h"
#include "views/window_state.h"
#include "wechat/wechat_context.h"

namespace wxp::fuzz {

struct World {
    Clock& clock = SystemClock();
    domain::Model model;
    views::WindowState window{model};
    runtime::Workers workers{clock};
    runtime::Runtime runtime{clock, model, workers};
    wechat::WebSession session;
    wechat::WeChatContext ctx{session, {}, runtime};
};

// The world of one input: made once per process (its workers start no thread until asked), its
// lists emptied for every input so that no input sees what an earlier one left.
inline World& FreshWorld() {
    static World world;
    world.model.friends.Clear();
    world.model.groups.Clear();
    // What an earlier input left waiting is taken and finished, then its rows go.
    domain::Inbox& inbox = world.model.inbox;
    while (inbox.PendingCount() > 0) {
        std::optional<domain::InboxEntry> entry =
            inbox.Take({}, [] { return domain::TakeGate::Take; });
        if (entry) inbox.Finish(*entry);
    }
    world.window.eventLog.Clear();
    return world;
}

// Bytes as the exchanges take a reply body in.
inline std::string ReplyText(std::string_view bytes) {
    return ReplaceInvalidUtf8(bytes);
}
inline std::string ReplyText(const std::uint8_t* data, std::size_t size) {
    return ReplyText(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Names cut out of a reply are shown and written to files: they must be valid UTF-8 whatever
// the reply held.
inline void RequireValidNames(const domain::ContactList& list) {
    for (const domain::ContactEntry& entry : list.Entries(0, list.Count()))
        Require(IsValidUtf8(entry.contact.name), "a list's names are valid UTF-8");
}

}  // namespace wxp::fuzz

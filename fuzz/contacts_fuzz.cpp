// The contact reply through the real entry points: parsed, cut into one piece per well-formed
// contact, then sorted into the friend and group lists of a window state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/json_document.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "wechat/contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wxp::fuzz::World& world = wxp::fuzz::FreshWorld();
    const std::string reply = wxp::fuzz::ReplyText(data, size);
    wxp::JsonDocument doc;
    doc.Parse(reply);

    const std::vector<std::string> pieces = wxp::wechat::ContactListPieces(reply, doc);
    wxp::wechat::FillContactLists(world.ctx, pieces);

    wxp::fuzz::Require(
        world.window.model.friends.Count() + world.window.model.groups.Count() <= pieces.size(),
        "at most one row per contact piece");
    wxp::fuzz::RequireValidNames(world.window.model.friends);
    wxp::fuzz::RequireValidNames(world.window.model.groups);
    return 0;
}

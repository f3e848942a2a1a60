// The contact reply through the real entry points: cut into one piece per contact, then sorted
// into the friend and group lists of a window state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/encoding.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "state/contact_row.h"
#include "wechat/contacts.h"

namespace {

using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static wxp::fuzz::World world;
    world.ClearLists();

    const std::string reply =
        wxp::Utf8BytesToLocal(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> pieces = wxp::wechat::ContactPieces(reply);
    wxp::wechat::FillContactLists(world.ctx, pieces);

    Require(world.window.friendList.RowCount() + world.window.groupList.RowCount() <= pieces.size(),
            "at most one row per contact piece");
    for (const auto* list : {&world.window.friendList, &world.window.groupList}) {
        for (std::size_t row = 0; row < list->RowCount(); ++row) {
            Require(IsValidUtf8(list->Cell(row, wxp::state::ContactRow::kName)),
                    "a contact's name is valid UTF-8");
        }
    }
    return 0;
}

// The batch contact reply that completes the group list. RefreshGroupList asks the service and
// reads the reply in one function, so this reads a reply the way it does: one piece per group,
// kept when the account is a member, named by its topic or else by its members.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/encoding.h"
#include "data/text.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "state/contact_row.h"
#include "wechat/contacts.h"
#include "wechat/display_text.h"

namespace {

using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static wxp::fuzz::World world;
    world.ClearLists();
    FuzzedDataProvider in(data, size);
    const std::string own = in.ConsumeRandomLengthString(40);
    const std::string reply = wxp::Utf8BytesToLocal(in.ConsumeRemainingBytesAsString());

    wxp::state::TableModel& groups = world.window.groupList;
    for (const std::string& piece : wxp::ExtractAllBetween(reply, "\"@@", "EncryChatRoomId")) {
        if (!wxp::ContainsText(piece, own)) continue;
        std::string name = wxp::wechat::NameFromReply(piece, "NickName\": \"");
        if (name.empty()) {
            for (const std::string& member : wxp::wechat::NamesFromReply(piece, "NickName\": \""))
                name += member + "、";
        }
        wxp::state::Cells cells(wxp::state::ContactRow::kColumnCount);
        cells[wxp::state::ContactRow::kName] = std::move(name);
        cells[wxp::state::ContactRow::kUserName] = wxp::ExtractBetween(piece, "&username=", "&");
        cells[wxp::state::ContactRow::kHeadImage] = wxp::ExtractBetween(piece, "/cgi-bin/", "\"");
        groups.AppendRowIfKeyAbsent(std::move(cells), true);
    }
    for (std::size_t row = 0; row < groups.RowCount(); ++row)
        Require(IsValidUtf8(groups.Cell(row, wxp::state::ContactRow::kName)),
                "a group's name is valid UTF-8");
    return 0;
}

#include "runtime/runtime.h"

#include "state/contact_row.h"

namespace wxp::runtime {

std::optional<std::string> Runtime::FriendName(std::string_view userName) const {
    const state::TableModel& friends = window.friendList;
    const std::optional<std::size_t> row = friends.FindRow(state::ContactRow::kUserName, userName);
    if (!row) return std::nullopt;
    return friends.Cell(*row, state::ContactRow::kName);
}

}  // namespace wxp::runtime

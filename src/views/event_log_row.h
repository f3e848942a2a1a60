#pragma once

#include <cstddef>
#include <string>

#include "views/packed_cells.h"

namespace wxp::views {

// One row of the event log: what arrived (written once by the sync side) and what the
// auto-reply engine did with it (action, detail, status, written later).
struct EventLogRow {
    enum Column : std::size_t {
        kName = 0,      // the person's display name, or "未知"
        kKind = 1,      // "申请加好友", "收到红包" or "收到消息"
        kContent = 2,   // what was received
        kAction = 3,    // the engine's action
        kDetail = 4,    // what the engine sent, or the failure text
        kStatus = 5,    // "未处理", then "已处理"
        kUserName = 6,  // the sender's user name
        kTicket = 7,    // friend requests: the verification ticket
    };
    static constexpr std::size_t kColumnCount = 8;

    std::string name;
    std::string kind;
    std::string content;
    std::string action;
    std::string detail;
    std::string status;
    std::string userName;
    std::string ticket;

    Cells ToCells() const;
    // Missing cells read as empty.
    static EventLogRow FromCells(const Cells& cells);

    bool operator==(const EventLogRow&) const = default;
};

}  // namespace wxp::views

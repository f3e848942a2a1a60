#pragma once

#include <cstddef>
#include <string>

#include "state/packed_cells.h"

namespace wxp::state {

// One row of the friend list or the group list. A list holds at most one row per user name;
// group chats' user names begin with "@@".
struct ContactRow {
    enum Column : std::size_t {
        kOrdinal = 0,
        kName = 1,
        kUserName = 2,
        kHeadImage = 3,
        kRemarkName = 4
    };
    static constexpr std::size_t kColumnCount = 5;

    std::string ordinal;    // the list's row count before the row was added, plus 1
    std::string name;       // display name
    std::string userName;   // the row's key
    std::string headImage;  // head-image address after "/cgi-bin/"; nothing reads it
    // The account's remark for a friend (empty: none); fills {备注} in broadcast texts and
    // tells opted-out friends apart across logins.
    std::string remarkName = {};

    Cells ToCells() const;
    // Missing cells read as empty.
    static ContactRow FromCells(const Cells& cells);

    bool operator==(const ContactRow&) const = default;
};

}  // namespace wxp::state

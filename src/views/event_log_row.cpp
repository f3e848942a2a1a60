/*
 * Converts event log rows to and from list cells in kName…kTicket order; FromCells pads short
 * input with empty cells and drops any beyond kColumnCount.
 */
#include "views/event_log_row.h"

namespace wxp::views {

Cells EventLogRow::ToCells() const {
    return {name, kind, content, action, detail, status, userName, ticket};
}

EventLogRow EventLogRow::FromCells(const Cells& cells) {
    Cells full = cells;
    full.resize(kColumnCount);
    return {std::move(full[kName]),     std::move(full[kKind]),   std::move(full[kContent]),
            std::move(full[kAction]),   std::move(full[kDetail]), std::move(full[kStatus]),
            std::move(full[kUserName]), std::move(full[kTicket])};
}

}  // namespace wxp::views

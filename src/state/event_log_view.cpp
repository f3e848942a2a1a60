#include "state/event_log_view.h"

#include "state/inbox_text.h"

namespace wxp::state {

void EventLogView::OnAppended(const std::vector<domain::InboxEntry>& entries) {
    std::vector<Cells> rows;
    rows.reserve(entries.size());
    for (const domain::InboxEntry& entry : entries) rows.push_back(RowOf(entry).ToCells());
    // One append for the batch: a reader never sees half of it, and the list is told once.
    const std::size_t first = log_.AppendRows(rows);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < entries.size(); ++i) rowOf_[entries[i].id] = first + i;
}

void EventLogView::OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) {
    std::size_t row = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = rowOf_.find(entry.id);
        if (it == rowOf_.end()) return;
        row = it->second;
        if (change == domain::InboxChange::Handled) rowOf_.erase(it);
    }
    switch (change) {
        case domain::InboxChange::Taken:
        case domain::InboxChange::CutShort:
            return;  // the row shows "未处理" until the entry is done
        case domain::InboxChange::Updated:
        case domain::InboxChange::PutBack:
        case domain::InboxChange::Handled:
            break;
    }
    const EventLogRow shown = RowOf(entry);
    // Only the columns the engine writes, each only when it changed, the status last: a
    // terminal that prints a row when its status changes prints it whole.
    const auto write = [&](EventLogRow::Column column, const std::string& value) {
        if (log_.Cell(row, column) != value) log_.SetCell(row, column, value);
    };
    write(EventLogRow::kAction, shown.action);
    write(EventLogRow::kDetail, shown.detail);
    write(EventLogRow::kStatus, shown.status);
    if (change == domain::InboxChange::Handled && prompt_.ByteLength() > kPromptClearLimit)
        prompt_.Clear();
}

}  // namespace wxp::state

#include "views/event_log_view.h"

#include "views/inbox_text.h"

namespace wxp::views {

void EventLogView::OnAppended(const std::vector<domain::InboxEntry>& entries) {
    std::vector<Cells> rows;
    rows.reserve(entries.size());
    for (const domain::InboxEntry& entry : entries) {
        EventLogRow row = RowOf(entry);
        // The sender's key and a request's ticket stay with the inbox, which the work reads; the
        // list keeps only what a person reads, so a long log costs no second copy of them.
        row.userName.clear();
        row.ticket.clear();
        rows.push_back(row.ToCells());
    }
    // One append for the batch: a reader never sees half of it, and the list is told once.
    const std::size_t first = log_.AppendRows(rows);
    if (entries.empty()) return;
    std::lock_guard lock(mutex_);
    batches_[entries.front().id] =
        Batch{first, std::vector<bool>(entries.size(), true), entries.size()};
}

std::optional<std::size_t> EventLogView::FindRow(std::uint64_t id, bool handled) {
    std::lock_guard lock(mutex_);
    auto it = batches_.upper_bound(id);
    if (it == batches_.begin()) return std::nullopt;
    --it;
    Batch& batch = it->second;
    const std::uint64_t index = id - it->first;
    if (index >= batch.open.size() || !batch.open[index]) return std::nullopt;
    const std::size_t row = batch.firstRow + static_cast<std::size_t>(index);
    if (handled) {
        batch.open[index] = false;
        if (--batch.openCount == 0) batches_.erase(it);
    }
    return row;
}

void EventLogView::OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) {
    const std::optional<std::size_t> found =
        FindRow(entry.id, change == domain::InboxChange::Handled);
    if (!found) return;
    const std::size_t row = *found;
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

}  // namespace wxp::views

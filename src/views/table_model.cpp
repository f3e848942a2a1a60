/*
 * Holds one list's rows and selection behind mutex_ and reports each change to the window
 * observers. Every write takes writeOrder_ first, changes the data under mutex_ in an inner scope,
 * and then notifies with mutex_ released but writeOrder_ still held. Observers can therefore read
 * the list during a call, and notifications for this list arrive in the order the changes were
 * made. Rows are stored as PackedCells sized to the column count.
 */
#include "views/table_model.h"

#include "views/window_observer.h"

namespace wxp::views {

TableModel::TableModel(std::string layoutName, std::vector<ColumnSpec> columns,
                       ObserverList& observers)
    : Control(std::move(layoutName), Kind::List, observers), columns_(std::move(columns)) {}

std::size_t TableModel::RowCount() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

std::string TableModel::Cell(std::size_t row, std::size_t column) const {
    std::lock_guard lock(mutex_);
    if (row >= rows_.size()) return {};
    return rows_[row].Cell(column, columns_.size());
}

Cells TableModel::Row(std::size_t row) const {
    std::lock_guard lock(mutex_);
    if (row >= rows_.size()) return {};
    return rows_[row].Unpack(columns_.size());
}

// The caller must hold mutex_. The return value is the new row's index.
std::size_t TableModel::AppendLocked(const Cells& cells) {
    rows_.emplace_back(cells, columns_.size());
    return rows_.size() - 1;
}

std::size_t TableModel::AppendRow(const Cells& cells) {
    std::lock_guard order(writeOrder_);
    std::size_t row;
    {
        std::lock_guard lock(mutex_);
        row = AppendLocked(cells);
    }
    // The call is made after mutex_ is released, so an observer that reads this list does not
    // block on it.
    Observers().ForEach([&](WindowObserver& o) { o.RowsAppended(*this, row, 1); });
    return row;
}

std::size_t TableModel::AppendRows(const std::vector<Cells>& rows) {
    std::lock_guard order(writeOrder_);
    std::size_t first;
    {
        std::lock_guard lock(mutex_);
        // first is taken before appending, so an empty input returns the current row count and
        // sends no notification.
        first = rows_.size();
        for (const Cells& cells : rows) AppendLocked(cells);
    }
    if (!rows.empty())
        Observers().ForEach([&](WindowObserver& o) { o.RowsAppended(*this, first, rows.size()); });
    return first;
}

void TableModel::ResetRows(const std::vector<Cells>& rows) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        // The selection is dropped here without a SelectionChanged call; observers see only
        // ListCleared and the refill.
        selected_.reset();
        for (const Cells& cells : rows) AppendLocked(cells);
    }
    Observers().ForEach([&](WindowObserver& o) {
        o.ListCleared(*this);
        // Each observer receives the clear and then, when there are rows, one RowsAppended for all
        // of them starting at 0.
        if (!rows.empty()) o.RowsAppended(*this, 0, rows.size());
    });
}

bool TableModel::SetCell(std::size_t row, std::size_t column, std::string value) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        // An out-of-range row or column returns false before any notification.
        if (row >= rows_.size() || column >= columns_.size()) return false;
        rows_[row].SetCell(column, columns_.size(), value);
    }
    Observers().ForEach([&](WindowObserver& o) { o.CellChanged(*this, row, column); });
    return true;
}

bool TableModel::RemoveRow(std::size_t row) {
    std::lock_guard order(writeOrder_);
    bool selectionMoved = false;
    std::optional<std::size_t> selected;
    {
        std::lock_guard lock(mutex_);
        if (row >= rows_.size()) return false;
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
        // Only a selection at or below the removed row changes. With the selection on row 5,
        // removing row 2 moves it to 4, removing row 5 drops it, and removing row 7 leaves it
        // unchanged with no SelectionChanged.
        if (selected_ && *selected_ >= row) {
            selectionMoved = true;
            if (*selected_ == row)
                selected_.reset();
            else
                --*selected_;
        }
        // Copied under the lock so the notification carries the selection as of this change.
        selected = selected_;
    }
    Observers().ForEach([&](WindowObserver& o) {
        o.RowRemoved(*this, row);
        if (selectionMoved) o.SelectionChanged(*this, selected);
    });
    return true;
}

void TableModel::Clear() {
    // Clearing goes through ResetRows with no rows, so observers get ListCleared alone.
    ResetRows({});
}

std::optional<std::size_t> TableModel::SelectedRow() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void TableModel::SetSelectedRow(std::optional<std::size_t> row) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        // An out-of-range index becomes no selection; an unchanged selection returns without
        // notifying anyone.
        if (row && *row >= rows_.size()) row.reset();
        if (selected_ == row) return;
        selected_ = row;
    }
    Observers().ForEach([&](WindowObserver& o) { o.SelectionChanged(*this, row); });
}

}  // namespace wxp::views

/*
 * Keeps a list control's rows as packed cells, each with a tick flag, plus an optional selected
 * row, all behind one mutex. When a key column is set, firstRowByKey_ maps each key text to the
 * first row holding it. Every append, cell write and removal keeps that map in step, so FindRow on
 * the key column avoids a scan. Each write takes writeOrder_ first, changes rows under mutex_, and
 * releases mutex_ before telling observers, so notifications arrive in write order and observers
 * may read the model back.
 */
#include "state/table_model.h"

#include "state/window_observer.h"

namespace wxp::state {

TableModel::TableModel(std::string layoutName, std::vector<ColumnSpec> columns, bool checkable,
                       std::optional<std::size_t> keyColumn, ObserverList& observers)
    : Control(std::move(layoutName), Kind::List, observers),
      columns_(std::move(columns)),
      checkable_(checkable),
      keyColumn_(keyColumn && *keyColumn < columns_.size() ? keyColumn : std::nullopt) {}

std::size_t TableModel::RowCount() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

std::string TableModel::Cell(std::size_t row, std::size_t column) const {
    std::lock_guard lock(mutex_);
    if (row >= rows_.size()) return {};
    return rows_[row].cells.Cell(column, columns_.size());
}

Cells TableModel::Row(std::size_t row) const {
    std::lock_guard lock(mutex_);
    if (row >= rows_.size()) return {};
    return rows_[row].cells.Unpack(columns_.size());
}

void TableModel::IndexAfterAppendLocked(std::size_t row) {
    if (!keyColumn_) return;
    // emplace keeps an existing entry: the index names the first row holding the key.
    firstRowByKey_.emplace(rows_[row].cells.Cell(*keyColumn_, columns_.size()), row);
}

std::size_t TableModel::AppendLocked(const Cells& cells) {
    // New rows start unticked, with their cells packed to the model's column count.
    rows_.push_back(Entry{PackedCells(cells, columns_.size()), false});
    const std::size_t row = rows_.size() - 1;
    IndexAfterAppendLocked(row);
    return row;
}

std::size_t TableModel::AppendRow(const Cells& cells) {
    std::lock_guard order(writeOrder_);
    std::size_t row;
    {
        std::lock_guard lock(mutex_);
        row = AppendLocked(cells);
    }
    Observers().ForEach([&](WindowObserver& o) { o.RowsAppended(*this, row, 1); });
    return row;
}

std::size_t TableModel::AppendRows(const std::vector<Cells>& rows) {
    std::lock_guard order(writeOrder_);
    std::size_t first;
    {
        std::lock_guard lock(mutex_);
        first = rows_.size();
        // All rows go in under one lock, so a reader sees none or all of the batch. first is the
        // index the first of them received, and it is returned even for an empty batch, which
        // notifies nobody.
        for (const Cells& cells : rows) AppendLocked(cells);
    }
    if (!rows.empty())
        Observers().ForEach([&](WindowObserver& o) { o.RowsAppended(*this, first, rows.size()); });
    return first;
}

std::optional<std::size_t> TableModel::AppendRowIfKeyAbsent(Cells cells, bool numberFirstCell) {
    std::lock_guard order(writeOrder_);
    std::size_t row;
    {
        std::lock_guard lock(mutex_);
        if (keyColumn_) {
            // A row too short to have the key cell is checked under the empty key.
            const std::string_view key =
                *keyColumn_ < cells.size() ? std::string_view(cells[*keyColumn_]) : "";
            if (firstRowByKey_.find(key) != firstRowByKey_.end()) return std::nullopt;
        }
        if (numberFirstCell) {
            if (cells.empty()) cells.resize(1);
            // The first cell becomes the row's 1-based position: with 3 rows it is "4". Numbering
            // happens under the same lock as the key check, so two callers cannot get the same
            // number.
            cells[0] = std::to_string(rows_.size() + 1);
        }
        row = AppendLocked(cells);
    }
    Observers().ForEach([&](WindowObserver& o) { o.RowsAppended(*this, row, 1); });
    return row;
}

void TableModel::ResetRows(const std::vector<Cells>& rows) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        firstRowByKey_.clear();
        selected_.reset();
        for (const Cells& cells : rows) AppendLocked(cells);
    }
    // Observers first drop everything, then hear of the new rows as one range starting at 0.
    Observers().ForEach([&](WindowObserver& o) {
        o.ListCleared(*this);
        if (!rows.empty()) o.RowsAppended(*this, 0, rows.size());
    });
}

std::optional<std::size_t> TableModel::ScanLocked(std::size_t column,
                                                  std::string_view value) const {
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].cells.CellEquals(column, columns_.size(), value)) return row;
    return std::nullopt;
}

// Rebuilds one key's entry from a linear scan, so it names the lowest row now holding the key, or
// disappears when none does.
void TableModel::ReindexKeyLocked(const std::string& key) {
    firstRowByKey_.erase(key);
    if (const auto row = ScanLocked(*keyColumn_, key)) firstRowByKey_.emplace(key, *row);
}

bool TableModel::SetCell(std::size_t row, std::size_t column, std::string value) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        if (row >= rows_.size() || column >= columns_.size()) return false;
        Entry& entry = rows_[row];
        // Both keys are rescanned: the old key may now first appear in a later row or nowhere, and
        // this row may now precede the new key's indexed row.
        if (keyColumn_ && column == *keyColumn_) {
            std::string oldKey = entry.cells.Cell(column, columns_.size());
            entry.cells.SetCell(column, columns_.size(), value);
            ReindexKeyLocked(oldKey);
            ReindexKeyLocked(value);
        } else {
            entry.cells.SetCell(column, columns_.size(), value);
        }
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
        std::string key;
        if (keyColumn_) key = rows_[row].cells.Cell(*keyColumn_, columns_.size());
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
        if (keyColumn_) {
            // Indexes above the removed row move down by one, while an index equal to row is left
            // as is for the check below. For example, with rows a, b, a, removing row 0 moves b to
            // 0, leaves a at 0, and the rescan moves a to 1.
            for (auto& [k, index] : firstRowByKey_)
                if (index > row) --index;
            const auto it = firstRowByKey_.find(key);
            if (it != firstRowByKey_.end() && it->second == row) ReindexKeyLocked(key);
        }
        // A selection above the removed row moves down by one and a selection on it is cleared. A
        // selection below it is untouched and not announced.
        if (selected_ && *selected_ >= row) {
            selectionMoved = true;
            if (*selected_ == row)
                selected_.reset();
            else
                --*selected_;
        }
        selected = selected_;
    }
    Observers().ForEach([&](WindowObserver& o) {
        o.RowRemoved(*this, row);
        if (selectionMoved) o.SelectionChanged(*this, selected);
    });
    return true;
}

void TableModel::Clear() {
    ResetRows({});
}

bool TableModel::IsTicked(std::size_t row) const {
    std::lock_guard lock(mutex_);
    return row < rows_.size() && rows_[row].ticked;
}

bool TableModel::SetTicked(std::size_t row, bool ticked) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        if (row >= rows_.size()) return false;
        // Ticking a row to the state it already has succeeds without notifying.
        if (rows_[row].ticked == ticked) return true;
        rows_[row].ticked = ticked;
    }
    Observers().ForEach([&](WindowObserver& o) { o.TicksChanged(*this, row, 1); });
    return true;
}

void TableModel::TickAll() {
    ChangeAllTicks(false);
}

void TableModel::InvertTicks() {
    ChangeAllTicks(true);
}

void TableModel::ChangeAllTicks(bool invert) {
    std::lock_guard order(writeOrder_);
    std::size_t count;
    {
        std::lock_guard lock(mutex_);
        // TickAll passes false, ticking every row, and InvertTicks passes true, flipping each row.
        // The whole range is announced, even rows whose tick did not change.
        for (Entry& entry : rows_) entry.ticked = invert ? !entry.ticked : true;
        count = rows_.size();
    }
    if (count > 0) Observers().ForEach([&](WindowObserver& o) { o.TicksChanged(*this, 0, count); });
}

std::vector<std::size_t> TableModel::TickedRows() const {
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> ticked;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].ticked) ticked.push_back(row);
    return ticked;
}

std::optional<std::size_t> TableModel::FindRow(std::size_t column, std::string_view value) const {
    std::lock_guard lock(mutex_);
    if (column >= columns_.size()) return std::nullopt;
    // The key column answers from the index, which names the first row holding the value, the same
    // row a scan would return.
    if (keyColumn_ && column == *keyColumn_) {
        const auto it = firstRowByKey_.find(value);
        if (it == firstRowByKey_.end()) return std::nullopt;
        return it->second;
    }
    return ScanLocked(column, value);
}

std::optional<std::size_t> TableModel::SelectedRow() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void TableModel::SetSelectedRow(std::optional<std::size_t> row) {
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        // A row past the end is taken as no selection, and setting the current selection again
        // notifies nobody.
        if (row && *row >= rows_.size()) row.reset();
        if (selected_ == row) return;
        selected_ = row;
    }
    Observers().ForEach([&](WindowObserver& o) { o.SelectionChanged(*this, row); });
}

}  // namespace wxp::state

#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "state/control.h"
#include "state/packed_cells.h"

namespace wxp::state {

struct ColumnSpec {
    std::string title;
    int width = 0;  // pixels; 0 = a hidden data column
};

// A report list of the main window: rows of text cells, a tick per row, and the row the user
// selected. Every operation is atomic under the list's lock, so a reader never sees half a row
// and workers need no lock of their own; a sequence of operations is not atomic (a row index read
// in one call may name another row in the next when a row was removed in between). Rows that
// are out of range read as empty and writes to them do nothing.
//
// A list with a key column (the contact lists: the user name) keeps a hash index from key to the
// first row holding it, so lookups by user name cost O(1) however long the list.
class TableModel final : public Control {
  public:
    TableModel(std::string layoutName, std::vector<ColumnSpec> columns, bool checkable,
               std::optional<std::size_t> keyColumn, ObserverList& observers);

    const std::vector<ColumnSpec>& Columns() const { return columns_; }
    std::size_t ColumnCount() const { return columns_.size(); }
    // Rows carry a check box the user can tick.
    bool Checkable() const { return checkable_; }
    std::optional<std::size_t> KeyColumn() const { return keyColumn_; }

    std::size_t RowCount() const;
    std::string Cell(std::size_t row, std::size_t column) const;
    // All cells of the row (ColumnCount() of them); empty when the row does not exist.
    Cells Row(std::size_t row) const;

    // Appends the whole row at once and returns its index. Missing cells are empty, extra cells
    // are dropped. New rows are unticked.
    std::size_t AppendRow(const Cells& cells);
    // Appends all rows under one lock and one notification; returns the index of the first.
    std::size_t AppendRows(const std::vector<Cells>& rows);
    // Appends the row only when no row holds its key yet (lists with a key column; otherwise it
    // always appends). With `numberFirstCell`, cell 0 becomes the ordinal "row count + 1" taken
    // at the moment of the append. Returns the new row's index, or nothing when the key was found.
    std::optional<std::size_t> AppendRowIfKeyAbsent(Cells cells, bool numberFirstCell = false);
    // Clears the list and fills it with `rows` as one change (a store reload).
    void ResetRows(const std::vector<Cells>& rows);

    bool SetCell(std::size_t row, std::size_t column, std::string value);
    // Removes the row; the rows below move up. Ordinals in cells are not renumbered.
    bool RemoveRow(std::size_t row);
    void Clear();

    bool IsTicked(std::size_t row) const;
    bool SetTicked(std::size_t row, bool ticked);
    void TickAll();
    void InvertTicks();
    std::vector<std::size_t> TickedRows() const;

    // The first row from the top whose `column` equals `value` exactly.
    std::optional<std::size_t> FindRow(std::size_t column, std::string_view value) const;

    // The row the user selected (for the delete buttons and the editors), if any. Removing rows
    // keeps it on the same row; clearing the list drops it.
    std::optional<std::size_t> SelectedRow() const;
    void SetSelectedRow(std::optional<std::size_t> row);

  private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    struct Entry {
        PackedCells cells;
        bool ticked = false;
    };

    // Ticks every row, or flips every row's tick, as one change.
    void ChangeAllTicks(bool invert);
    std::size_t AppendLocked(const Cells& cells);
    void IndexAfterAppendLocked(std::size_t row);
    void ReindexKeyLocked(const std::string& key);
    std::optional<std::size_t> ScanLocked(std::size_t column, std::string_view value) const;

    const std::vector<ColumnSpec> columns_;
    const bool checkable_;
    const std::optional<std::size_t> keyColumn_;

    std::mutex writeOrder_;  // held across a change and its notification, so they stay in order
    mutable std::mutex mutex_;
    std::deque<Entry> rows_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> firstRowByKey_;
    std::optional<std::size_t> selected_;
};

}  // namespace wxp::state

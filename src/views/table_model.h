#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "views/control.h"
#include "views/packed_cells.h"

namespace wxp::views {

struct ColumnSpec {
    std::string title;
    int width = 0;  // pixels; 0 = a hidden data column
};

// A report list of the main window: rows of text cells and the row the user selected. Every
// operation is atomic under the list's lock, so a reader never sees half a row and workers need no
// lock of their own; a sequence of operations is not atomic (a row index read in one call may name
// another row in the next when a row was removed in between). Rows that are out of range read as
// empty and writes to them do nothing.
class TableModel final : public Control {
  public:
    TableModel(std::string layoutName, std::vector<ColumnSpec> columns, ObserverList& observers);

    const std::vector<ColumnSpec>& Columns() const { return columns_; }
    std::size_t ColumnCount() const { return columns_.size(); }

    std::size_t RowCount() const;
    std::string Cell(std::size_t row, std::size_t column) const;
    // All cells of the row (ColumnCount() of them); empty when the row does not exist.
    Cells Row(std::size_t row) const;

    // Appends the whole row at once and returns its index. Missing cells are empty, extra cells
    // are dropped.
    std::size_t AppendRow(const Cells& cells);
    // Appends all rows under one lock and one notification; returns the index of the first.
    std::size_t AppendRows(const std::vector<Cells>& rows);
    // Clears the list and fills it with `rows` as one change (a store reload).
    void ResetRows(const std::vector<Cells>& rows);

    bool SetCell(std::size_t row, std::size_t column, std::string value);
    // Removes the row; the rows below move up. Ordinals in cells are not renumbered.
    bool RemoveRow(std::size_t row);
    void Clear();

    // The row the user selected (for the delete buttons and the editors), if any. Removing rows
    // keeps it on the same row; clearing the list drops it.
    std::optional<std::size_t> SelectedRow() const;
    void SetSelectedRow(std::optional<std::size_t> row);

  private:
    std::size_t AppendLocked(const Cells& cells);

    const std::vector<ColumnSpec> columns_;

    std::mutex writeOrder_;  // held across a change and its notification, so they stay in order
    mutable std::mutex mutex_;
    std::deque<PackedCells> rows_;
    std::optional<std::size_t> selected_;
};

}  // namespace wxp::views

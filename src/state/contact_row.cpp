/*
 * Converts a contact row to and from its five list cells in column order. Reading tolerates short
 * rows by giving empty text for any missing column.
 */
#include "state/contact_row.h"

namespace wxp::state {
namespace {

std::string CellOrEmpty(const Cells& cells, std::size_t column) {
    return column < cells.size() ? cells[column] : std::string();
}

}  // namespace

Cells ContactRow::ToCells() const {
    return {ordinal, name, userName, headImage, remarkName};
}

ContactRow ContactRow::FromCells(const Cells& cells) {
    return {CellOrEmpty(cells, kOrdinal), CellOrEmpty(cells, kName), CellOrEmpty(cells, kUserName),
            CellOrEmpty(cells, kHeadImage), CellOrEmpty(cells, kRemarkName)};
}

}  // namespace wxp::state

#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wxp::views {

using Cells = std::vector<std::string>;

// The cells of one list row in one heap block: each cell is its length (LEB128) followed by its
// bytes. An event log of a million rows costs one small allocation per row instead of eight
// strings. The column count belongs to the list and is passed in; it is not stored per row.
class PackedCells {
  public:
    PackedCells() = default;
    // Cells beyond `columns` are dropped, missing ones are empty.
    PackedCells(const Cells& cells, std::size_t columns);

    std::string Cell(std::size_t column, std::size_t columns) const;
    Cells Unpack(std::size_t columns) const;
    void SetCell(std::size_t column, std::size_t columns, std::string_view value);
    // Bytes of the block (0 for a default-constructed row).
    std::size_t ByteSize(std::size_t columns) const;

  private:
    std::string_view CellView(std::size_t column, std::size_t columns) const;

    std::unique_ptr<char[]> data_;
};

}  // namespace wxp::views

/*
 * Stores a row's cells in one heap block, each cell as a varint length followed by its bytes, so a
 * row costs a single allocation. The column count is not stored: every accessor takes it from the
 * caller, and it must match the count used when packing, since reads walk the block cell by cell
 * without checking its end. Reading one cell walks past the cells before it, and SetCell repacks
 * the whole row.
 */
#include "app/packed_cells.h"

#include <cstring>

namespace wxp::app {
namespace {

// Seven bits go in each byte: a length of 300 needs 2 bytes, and any length under 128 needs 1.
std::size_t VarintSize(std::size_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// The low seven bits go first, with the high bit set on every byte but the last; 300 becomes 0xAC
// 0x02.
char* PutVarint(char* out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

// Reverses PutVarint: 0xAC 0x02 gives 0x2C plus 2 shifted left by 7, which is 300; it stops at the
// first byte whose high bit is clear.
const char* GetVarint(const char* in, std::size_t& value) {
    value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return in;
        shift += 7;
    }
}

// The block is sized exactly before anything is written, so the write loop never grows it; an
// empty cell takes a single zero length byte.
std::unique_ptr<char[]> Pack(const std::vector<std::string_view>& cells) {
    std::size_t total = 0;
    for (std::string_view cell : cells) total += VarintSize(cell.size()) + cell.size();
    auto data = std::make_unique_for_overwrite<char[]>(total);
    char* out = data.get();
    for (std::string_view cell : cells) {
        out = PutVarint(out, cell.size());
        // An empty view may hold a null pointer, which memcpy must not be given even with a zero
        // size.
        if (!cell.empty()) std::memcpy(out, cell.data(), cell.size());
        out += cell.size();
    }
    return data;
}

}  // namespace

PackedCells::PackedCells(const Cells& cells, std::size_t columns) {
    std::vector<std::string_view> views(columns);
    // Cells past columns are dropped, and columns the row lacks are packed empty.
    for (std::size_t i = 0; i < columns && i < cells.size(); ++i) views[i] = cells[i];
    data_ = Pack(views);
}

std::string_view PackedCells::CellView(std::size_t column, std::size_t columns) const {
    // A row never packed reads every column as empty, as does a column at or past the count.
    if (!data_ || column >= columns) return {};
    const char* in = data_.get();
    for (std::size_t i = 0;; ++i) {
        std::size_t length = 0;
        in = GetVarint(in, length);
        if (i == column) return {in, length};
        in += length;
    }
}

std::string PackedCells::Cell(std::size_t column, std::size_t columns) const {
    return std::string(CellView(column, columns));
}

bool PackedCells::CellEquals(std::size_t column, std::size_t columns,
                             std::string_view value) const {
    return CellView(column, columns) == value;
}

Cells PackedCells::Unpack(std::size_t columns) const {
    Cells cells(columns);
    if (!data_) return cells;
    const char* in = data_.get();
    for (std::size_t i = 0; i < columns; ++i) {
        std::size_t length = 0;
        in = GetVarint(in, length);
        cells[i].assign(in, length);
        in += length;
    }
    return cells;
}

void PackedCells::SetCell(std::size_t column, std::size_t columns, std::string_view value) {
    if (column >= columns) return;
    std::vector<std::string_view> views(columns);
    for (std::size_t i = 0; i < columns; ++i) views[i] = i == column ? value : CellView(i, columns);
    data_ = Pack(views);  // the views point into the old block, which lives until this line ends
}

std::size_t PackedCells::ByteSize(std::size_t columns) const {
    if (!data_) return 0;
    std::size_t total = 0;
    const char* in = data_.get();
    for (std::size_t i = 0; i < columns; ++i) {
        std::size_t length = 0;
        const char* next = GetVarint(in, length);
        // Counts the bytes of the length prefix as well as the cell's own bytes.
        total += static_cast<std::size_t>(next - in) + length;
        in = next + length;
    }
    return total;
}

}  // namespace wxp::app

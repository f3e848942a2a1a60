/*
 * Stores one row's cells as a single heap block of length-prefixed strings and reads them back by
 * walking that block. Pack sizes the block in a first pass and fills it in a second, calling
 * cellAt twice for each cell, so cellAt must give the same bytes both times. Readers decode each
 * prefix with GetVarint and skip that many bytes. Every operation takes the list's column count,
 * which has to match the count the block was packed with.
 */
#include "views/packed_cells.h"

#include <cstring>

namespace wxp::views {
namespace {

// One byte for each 7 bits of the value: for 300, one shift leaves 2, which is below 0x80, so the
// size is 2.
std::size_t VarintSize(std::size_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// Writes the low 7-bit groups first, with the high bit set on every byte but the last: 300 becomes
// 0xAC 0x02.
char* PutVarint(char* out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

// Reverses PutVarint: 0xAC adds 0x2C and continues, then 0x02 shifted left by 7 adds 256, giving
// 300.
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

// Packs `columns` cells, cell i being `cellAt(i)`, without any buffer beyond the block itself.
template <typename CellAt>
std::unique_ptr<char[]> Pack(std::size_t columns, CellAt cellAt) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const std::string_view cell = cellAt(i);
        total += VarintSize(cell.size()) + cell.size();
    }
    // The bytes are left uninitialised; the second loop writes exactly `total` of them.
    auto data = std::make_unique_for_overwrite<char[]>(total);
    char* out = data.get();
    for (std::size_t i = 0; i < columns; ++i) {
        const std::string_view cell = cellAt(i);
        out = PutVarint(out, cell.size());
        // An empty cell copies nothing, so a null data() from an empty view is never passed to
        // memcpy.
        if (!cell.empty()) std::memcpy(out, cell.data(), cell.size());
        out += cell.size();
    }
    return data;
}

}  // namespace

PackedCells::PackedCells(const Cells& cells, std::size_t columns) {
    data_ = Pack(columns, [&](std::size_t i) {
        return i < cells.size() ? std::string_view(cells[i]) : std::string_view();
    });
}

std::string_view PackedCells::CellView(std::size_t column, std::size_t columns) const {
    // A default-constructed row and a column past the count both read as empty.
    if (!data_ || column >= columns) return {};
    const char* in = data_.get();
    for (std::size_t i = 0;; ++i) {
        std::size_t length = 0;
        in = GetVarint(in, length);
        // The view points into data_ and becomes invalid once SetCell replaces the block.
        if (i == column) return {in, length};
        in += length;
    }
}

std::string PackedCells::Cell(std::size_t column, std::size_t columns) const {
    return std::string(CellView(column, columns));
}

Cells PackedCells::Unpack(std::size_t columns) const {
    // A default-constructed row unpacks to `columns` empty strings.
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
    // A column past the count is ignored and leaves the row unchanged.
    if (column >= columns) return;
    // The cells are read from the old block, which lives until the new one is assigned.
    data_ =
        Pack(columns, [&](std::size_t i) { return i == column ? value : CellView(i, columns); });
}

std::size_t PackedCells::ByteSize(std::size_t columns) const {
    if (!data_) return 0;
    std::size_t total = 0;
    const char* in = data_.get();
    for (std::size_t i = 0; i < columns; ++i) {
        std::size_t length = 0;
        const char* next = GetVarint(in, length);
        // Prefix width plus cell length, the same sum Pack allocated: the cells "ab" and "" give
        // (1+2)+(1+0) = 4.
        total += static_cast<std::size_t>(next - in) + length;
        in = next + length;
    }
    return total;
}

}  // namespace wxp::views

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/history_text.h"

namespace wxp::views {

// Local time as "YYYY-MM-DD HH:MM:SS".
std::string HistoryTimeText(std::int64_t timeMs);

// The start of a local calendar day given as "YYYY-MM-DD", in Unix milliseconds; nothing when
// the text is not such a date.
std::optional<std::int64_t> ParseHistoryDate(std::string_view text);

// The lines as a spreadsheet opens them: UTF-8 with a byte-order mark (without it spreadsheet
// programs read the Chinese as the local code page), a header line, every field quoted, CRLF
// between records; line breaks inside a field stay inside its quotes.
std::string HistoryCsv(const std::vector<HistoryLine>& lines);

// Writes HistoryCsv to `file`; false when it cannot be written whole.
bool WriteHistoryCsv(const std::filesystem::path& file, const std::vector<HistoryLine>& lines);

}  // namespace wxp::views

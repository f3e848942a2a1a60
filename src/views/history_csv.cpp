#include "views/history_csv.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "data/atomic_file.h"

namespace wxp::views {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader[] = {"时间",         "类别",     "名称", "内容",
                                        "回复操作类型", "操作内容", "状态"};

// A customer's message is not to become a formula in the spreadsheet of the shop owner: a
// field that a spreadsheet would evaluate is led by an apostrophe, which it shows as text. Tab
// and CR count (a spreadsheet skips them before a formula), and so do the full-width signs an
// input method types, which some spreadsheets take for the ASCII ones.
bool LooksLikeFormula(std::string_view field) {
    if (field.empty()) return false;
    switch (field[0]) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            break;
    }
    for (std::string_view fullWidth : {"\uFF1D", "\uFF0B", "\uFF0D", "\uFF20"}) {
        if (field.starts_with(fullWidth)) return true;  // ＝ ＋ － ＠
    }
    return false;
}

void AppendField(std::string& out, std::string_view field) {
    out += '"';
    if (LooksLikeFormula(field)) out += '\'';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendLine(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) out += ',';
        first = false;
        AppendField(out, field);
    }
    out += "\r\n";
}

}  // namespace

std::string HistoryTimeText(std::int64_t timeMs) {
    const std::time_t seconds = static_cast<std::time_t>(timeMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::optional<std::int64_t> ParseHistoryDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int year = 0, month = 0, day = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    std::sscanf(std::string(text).c_str(), "%d-%d-%d", &year, &month, &day);
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;  // whatever daylight saving says for that midnight
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

std::string HistoryCsv(const std::vector<HistoryLine>& lines) {
    std::string out(kBom);
    AppendLine(
        out, {kHeader[0], kHeader[1], kHeader[2], kHeader[3], kHeader[4], kHeader[5], kHeader[6]});
    for (const HistoryLine& r : lines) {
        AppendLine(out, {HistoryTimeText(r.timeMs), r.category, r.name, r.content, r.action,
                         r.detail, r.status});
    }
    return out;
}

bool WriteHistoryCsv(const std::filesystem::path& file, const std::vector<HistoryLine>& lines) {
    // The customers' names and messages: the user's alone, and never written through a link.
    return WriteFileAtomically(file.string(), HistoryCsv(lines), 0600);
}

}  // namespace wxp::views

#include "program/headless_printer.h"

#include "data/encoding.h"
#include "marketing/broadcast_progress_text.h"
#include "program/qr_terminal.h"
#include "state/event_log_row.h"
#include "state/table_model.h"

namespace wxp::program {

namespace {

constexpr std::string_view kVisibleNul = "\u2400";  // SYMBOL FOR NULL

// A prompt line as the terminal gets it: valid UTF-8 only, and a NUL shown rather than sent
// (terminals drop it silently, and line-reading scripts may stop at it).
std::string PrintablePromptLine(std::string_view line) {
    std::string out;
    for (char c : Utf8ToLocal(line)) {
        if (c == '\0') {
            out += kVisibleNul;
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string EscapeCell(std::string_view cell) {
    // Cells hold valid UTF-8 already when every reader did its job; checking again here means
    // no path a text took can put a broken byte on standard output.
    const std::string text = Utf8ToLocal(cell);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

HeadlessPrinter::HeadlessPrinter(std::ostream& out, std::function<std::string()> currentUuid,
                                 std::string qrImageHost, std::filesystem::path imageDir)
    : out_(out),
      currentUuid_(std::move(currentUuid)),
      qrImageHost_(std::move(qrImageHost)),
      imageDir_(std::move(imageDir)) {}

void HeadlessPrinter::PrintLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

void HeadlessPrinter::PrintProgress(const marketing::BroadcastProgress& progress,
                                    std::chrono::system_clock::time_point now) {
    if (progress.phase != marketing::BroadcastPhase::Waiting) return;
    std::string line = "progress\t";
    line += marketing::BroadcastListName(progress.list);
    for (const std::int64_t n : {progress.round, progress.rounds, progress.sent, progress.total,
                                 marketing::SecondsUntil(progress.resumeAt, now)}) {
        line += '\t';
        line += std::to_string(n);
    }
    PrintLine(line);
}

void HeadlessPrinter::PromptAppended(const state::PromptBox&, std::string_view text) {
    std::lock_guard lock(mutex_);
    // Appends need not end at a line break; the rest waits for the append that ends the line.
    partialPromptLine_.append(text);
    std::size_t start = 0;
    for (std::size_t end; (end = partialPromptLine_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        out_ << PrintablePromptLine(std::string_view(partialPromptLine_).substr(start, end - start))
             << '\n';
    }
    partialPromptLine_.erase(0, start);
    out_.flush();
}

void HeadlessPrinter::PrintEventRow(const state::TableModel& list, std::size_t row) {
    const state::Cells cells = list.Row(row);
    std::string line = "event\t" + std::to_string(row);
    for (std::size_t column = 0; column <= state::EventLogRow::kStatus; ++column) {
        line += '\t';
        if (column < cells.size()) line += EscapeCell(cells[column]);
    }
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

void HeadlessPrinter::RowsAppended(const state::TableModel& list, std::size_t first,
                                   std::size_t count) {
    if (&list != eventLog_) return;
    for (std::size_t row = first; row < first + count; ++row) PrintEventRow(list, row);
}

void HeadlessPrinter::CellChanged(const state::TableModel& list, std::size_t row,
                                  std::size_t column) {
    if (&list != eventLog_ || column != state::EventLogRow::kStatus) return;
    PrintEventRow(list, row);
}

void HeadlessPrinter::PictureChanged(const state::PictureControl&, const std::string& imageBytes) {
    const std::string uuid = currentUuid_();
    {
        std::lock_guard lock(mutex_);
        if (uuid.empty() || uuid == lastQrUuid_) return;
        lastQrUuid_ = uuid;
    }
    const std::string address = LoginAddress(qrImageHost_, uuid);
    const std::filesystem::path saved = SaveQrImage(imageDir_, imageBytes);

    std::lock_guard lock(mutex_);
    for (const std::string& line : RenderQrLines(address)) out_ << line << '\n';
    out_ << "qr\t" << address << '\n';
    if (!saved.empty()) out_ << "qr-image\t" << saved.string() << '\n';
    out_.flush();
}

}  // namespace wxp::program

#include "program/headless_printer.h"

#include "data/encoding.h"
#include "program/qr_terminal.h"
#include "views/broadcast_progress_text.h"
#include "views/event_log_row.h"
#include "views/inbox_text.h"
#include "views/notice_text.h"
#include "wechat/endpoints.h"

namespace wxp::program {

namespace {

constexpr std::string_view kVisibleNul = "\u2400";  // SYMBOL FOR NULL

// "\x1b" for a C0 control or DEL, "\u0085" for a C1 control: a terminal or a journal viewer
// never gets a character that could move its cursor, retitle its window or ring its bell.
void AppendControlEscape(std::string& out, unsigned value, bool c1) {
    constexpr char kHex[] = "0123456789abcdef";
    out += c1 ? "\\u00" : "\\x";
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
}

// The C1 control a two-byte UTF-8 sequence at `text[i]` encodes, if it is one.
bool IsC1At(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// `text` (valid UTF-8) with every control character that no caller handles escaped: C0 as
// "\x..", DEL as "\x7f", C1 as "\u00..". `handle` gets each C0 byte and DEL first and returns
// true when it wrote the byte's own form.
template <typename Handle>
std::string EscapeControls(std::string_view text, Handle handle) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            if (!handle(out, static_cast<char>(c))) AppendControlEscape(out, c, false);
        } else if (IsC1At(text, i)) {
            AppendControlEscape(out, static_cast<unsigned char>(text[i + 1]), true);
            ++i;
        } else if (c == '\\') {
            if (!handle(out, '\\')) out += '\\';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A line as the terminal gets it: valid UTF-8 only, a NUL shown rather than sent (terminals
// drop it silently, and line-reading scripts may stop at it), carriage returns dropped, tabs
// kept, every other control character escaped.
std::string PrintableLine(std::string_view line) {
    return EscapeControls(ReplaceInvalidUtf8(line), [](std::string& out, char c) {
        switch (c) {
            case '\0':
                out += kVisibleNul;
                return true;
            case '\r':
                return true;
            case '\t':
            case '\\':
                out += c;
                return true;
            default:
                return false;
        }
    });
}

}  // namespace

std::string EscapeCell(std::string_view cell) {
    // Cells hold valid UTF-8 already when every reader did its job; checking again here means
    // no path a text took can put a broken byte on standard output.
    return EscapeControls(ReplaceInvalidUtf8(cell), [](std::string& out, char c) {
        switch (c) {
            case '\0':
                out += "\\0";
                return true;
            case '\t':
                out += "\\t";
                return true;
            case '\n':
                out += "\\n";
                return true;
            case '\r':
                out += "\\r";
                return true;
            case '\\':
                out += "\\\\";
                return true;
            default:
                return false;
        }
    });
}

HeadlessPrinter::HeadlessPrinter(domain::Model& model, std::ostream& out,
                                 std::function<std::string()> currentUuid, std::string qrImageHost,
                                 std::filesystem::path imageDir)
    : model_(model),
      out_(out),
      currentUuid_(std::move(currentUuid)),
      qrImageHost_(std::move(qrImageHost)),
      imageDir_(std::move(imageDir)) {
    model_.notices.Listeners().Attach(*this);
    model_.inbox.Listeners().Attach(*this);
    model_.account.Listeners().Attach(*this);
}

HeadlessPrinter::~HeadlessPrinter() {
    model_.account.Listeners().Detach(*this);
    model_.inbox.Listeners().Detach(*this);
    model_.notices.Listeners().Detach(*this);
}

void HeadlessPrinter::PrintLine(std::string_view line) {
    // The front end's notes name what the user or a file gave (a target's name, a path).
    const std::string printable = PrintableLine(line);
    std::lock_guard lock(mutex_);
    out_ << printable << '\n';
    out_.flush();
}

void HeadlessPrinter::PrintProgress(const marketing::BroadcastProgress& progress,
                                    std::chrono::system_clock::time_point now) {
    if (progress.phase != marketing::BroadcastPhase::Waiting) return;
    std::string line = "progress\t";
    line += marketing::BroadcastListName(progress.list);
    for (const std::int64_t n : {progress.round, progress.rounds, progress.sent, progress.total,
                                 views::SecondsUntil(progress.resumeAt, now)}) {
        line += '\t';
        line += std::to_string(n);
    }
    PrintLine(line);
}

void HeadlessPrinter::OnNotice(const domain::Notice& notice) {
    const std::string text = views::NoticeLine(notice);
    std::lock_guard lock(mutex_);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out_ << PrintableLine(std::string_view(text).substr(start, end - start)) << '\n';
    // A line is always ended; a notice that is not would still be printed whole.
    if (start < text.size()) out_ << PrintableLine(std::string_view(text).substr(start)) << '\n';
    out_.flush();
}

void HeadlessPrinter::PrintEvent(const domain::InboxEntry& entry) {
    const views::Cells cells = views::RowOf(entry).ToCells();
    std::string line = "event\t" + std::to_string(entry.id);
    for (std::size_t column = 0; column <= views::EventLogRow::kStatus; ++column) {
        line += '\t';
        line += EscapeCell(cells[column]);
    }
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

void HeadlessPrinter::OnAppended(const std::vector<domain::InboxEntry>& entries) {
    for (const domain::InboxEntry& entry : entries) PrintEvent(entry);
}

void HeadlessPrinter::OnChanged(domain::InboxChange change, const domain::InboxEntry& entry) {
    // The status column reads "未处理" until the entry is done.
    if (change == domain::InboxChange::Handled) PrintEvent(entry);
}

void HeadlessPrinter::OnPictureChanged(const std::string& imageBytes) {
    const std::string uuid = currentUuid_();
    {
        std::lock_guard lock(mutex_);
        if (uuid.empty() || uuid == lastQrUuid_) return;
        lastQrUuid_ = uuid;
    }
    const std::string address = wechat::LoginAddress(qrImageHost_, uuid);
    const std::filesystem::path saved = SaveQrImage(imageDir_, imageBytes);

    std::lock_guard lock(mutex_);
    for (const std::string& line : RenderQrLines(address)) out_ << line << '\n';
    out_ << "qr\t" << PrintableLine(address) << '\n';
    if (!saved.empty()) out_ << "qr-image\t" << PrintableLine(saved.string()) << '\n';
    out_.flush();
}

}  // namespace wxp::program

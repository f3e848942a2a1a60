#include "program/state_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "data/atomic_file.h"
#include "data/encoding.h"
#include "program/ini_reader.h"

namespace wxp::program {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == ',';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A value as it is written between the quotes: what the INI reader would not take back as it
// is (control characters, '"', bytes that are not UTF-8), the escape character itself and the
// list separator become \xHH. An item of a list also has its outer blanks escaped, which the
// list's reader would trim.
std::string Escape(std::string_view text, bool listItem) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8CharLength(text.substr(i));
            if (length == 0) {
                AppendEscaped(out, c);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        const bool outer = i == 0 || i + 1 == text.size();
        if (NeedsEscape(c) || (listItem && outer && IsBlank(text[i]))) {
            AppendEscaped(out, c);
        } else {
            out += text[i];
        }
        ++i;
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only \xHH is an escape: a backslash written by hand before anything else stays as it is.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int high = HexDigit(text[i + 2]);
            const int low = HexDigit(text[i + 3]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A value as the INI reader gave it, in the form Escape() writes, so that the next write puts
// it back in quotes that read the same: its \xHH escapes and its commas (the separators of a
// list) stay as they are; anything else Escape() would escape is escaped (a '"' or a backslash
// typed by hand, as in `memo=say "hi"`).
std::string Canonical(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        const bool escape = raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' &&
                            HexDigit(raw[i + 2]) >= 0 && HexDigit(raw[i + 3]) >= 0;
        if (escape) {
            out.append(raw.substr(i, 4));
            i += 3;
        } else if (raw[i] != ',' && c < 0x80 && NeedsEscape(c)) {
            AppendEscaped(out, c);
        } else {
            out += raw[i];
        }
    }
    return out;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

StateFile::StateFile(std::filesystem::path file) : file_(std::move(file)) {}

StateFile::Load StateFile::Read() {
    std::error_code ec;
    const auto status = std::filesystem::status(file_, ec);
    std::lock_guard lock(mutex_);
    sections_.clear();
    unreadableInPlace_ = false;
    if (!std::filesystem::exists(status)) return {LoadStatus::Missing, {}};

    const auto unreadable = [this](std::string problem) {
        sections_.clear();
        unreadableInPlace_ = true;
        return Load{LoadStatus::Unreadable, std::move(problem)};
    };
    int error = 0;
    const std::optional<std::string> text = ReadWholeFile(file_.string(), kSmallFileLimit, &error);
    if (!text) return unreadable(ReadErrorText(error, kSmallFileLimit));
    return ParseLocked(*text);
}

StateFile::Load StateFile::ReadText(std::string_view text) {
    std::lock_guard lock(mutex_);
    sections_.clear();
    unreadableInPlace_ = false;
    return ParseLocked(text);
}

StateFile::Load StateFile::ParseLocked(std::string_view text) {
    IniParse ini = ParseIni(text, file_.filename().string());
    // A file this program wrote never has a line the reader rejects; one that does was damaged
    // or cut short, and none of its values can be trusted.
    if (!ini.diagnostics.empty()) {
        sections_.clear();
        unreadableInPlace_ = true;
        return {LoadStatus::Unreadable, ini.diagnostics.front()};
    }
    for (IniEntry& entry : ini.entries) SetLocked(entry.section, entry.key, Canonical(entry.value));
    return {LoadStatus::Loaded, {}};
}

const std::string* StateFile::FindLocked(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (s.name != section) continue;
        for (const auto& [k, v] : s.values)
            if (k == key) return &v;
    }
    return nullptr;
}

void StateFile::SetLocked(std::string_view section, std::string_view key, std::string escaped) {
    Section* target = nullptr;
    for (Section& s : sections_)
        if (s.name == section) target = &s;
    if (target == nullptr) target = &sections_.emplace_back(Section{std::string(section), {}});
    for (auto& [k, v] : target->values) {
        if (k == key) {
            v = std::move(escaped);
            return;
        }
    }
    target->values.emplace_back(std::string(key), std::move(escaped));
}

std::optional<std::string> StateFile::Get(std::string_view section, std::string_view key) const {
    std::lock_guard lock(mutex_);
    const std::string* value = FindLocked(section, key);
    if (value == nullptr) return std::nullopt;
    return Unescape(*value);
}

std::vector<std::string> StateFile::GetList(std::string_view section, std::string_view key) const {
    std::string raw;
    {
        std::lock_guard lock(mutex_);
        const std::string* value = FindLocked(section, key);
        if (value == nullptr) return {};
        raw = *value;
    }
    std::vector<std::string> items;
    std::string_view rest = raw;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = TrimBlanks(rest.substr(0, comma));
        if (!item.empty()) items.push_back(Unescape(item));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return items;
}

void StateFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    SetLocked(section, key, Escape(value, false));
}

void StateFile::SetList(std::string_view section, std::string_view key,
                        const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        if (!joined.empty()) joined += ',';
        joined += Escape(item, true);
    }
    std::lock_guard lock(mutex_);
    SetLocked(section, key, std::move(joined));
}

std::string StateFile::Text() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const Section& section : sections_) {
        if (!text.empty()) text += '\n';
        text += '[' + section.name + "]\n";
        for (const auto& [key, value] : section.values) text += key + "=\"" + value + "\"\n";
    }
    return text;
}

bool StateFile::SetAsideUnreadable() {
    std::lock_guard lock(mutex_);
    if (!unreadableInPlace_) return true;
    std::error_code ec;
    std::filesystem::rename(file_, std::filesystem::path(file_.string() + ".bad"), ec);
    // Gone in the meantime is as good as set aside.
    if (ec && std::filesystem::exists(file_)) return false;
    unreadableInPlace_ = false;
    return true;
}

bool StateFile::Write() {
    std::lock_guard writing(writeMutex_);
    const std::string text = Text();
    if (!SetAsideUnreadable()) return false;

    // The targets' names and the greeting are the user's own: private like the rest.
    return WriteFileAtomically(file_.string(), text, 0600);
}

}  // namespace wxp::program

#include "wechat/display_text.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace wxp::wechat {

namespace {

constexpr std::string_view kSpanOpen = "<span class=";
constexpr std::string_view kSpanEnd = "></span>";

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithAt(std::string_view text, std::size_t at, std::string_view prefix) {
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

// The class name's code points run together without separators. Their widths follow from what
// they are: U+1Fxxx pictographs and U+E00xx tag characters (regional flags such as England's)
// take five digits, a keycap's base ('#', '*', a digit) two when the keycap or a variation
// selector follows, everything else (joiners, selectors, older symbols) four.
// A span naming a control character or any ASCII or C1 code point names no emoji: it would
// put into a name or text what the service never lets anyone type there (an ESC for the
// terminal, a tab or a quote for a reader). Only a keycap's base ('#', '*', a digit) is ASCII,
// and only before the keycap or a variation selector.
bool EmojiCodePoints(const std::vector<std::uint32_t>& cps) {
    for (std::size_t k = 0; k < cps.size(); ++k) {
        if (cps[k] >= 0xA0) continue;
        const bool keycapBase = cps[k] == '#' || cps[k] == '*' || (cps[k] >= '0' && cps[k] <= '9');
        const bool keycapFollows =
            k + 1 < cps.size() && (cps[k + 1] == 0x20E3 || cps[k + 1] == 0xFE0F);
        if (!keycapBase || !keycapFollows) return false;
    }
    return true;
}

std::optional<std::string> EmojiFromHex(std::string_view hex) {
    std::vector<std::uint32_t> cps;
    std::size_t i = 0;
    while (i < hex.size()) {
        std::size_t width = 4;
        if (StartsWithAt(hex, i, "1f") || StartsWithAt(hex, i, "e00")) {
            width = 5;
        } else if (StartsWithAt(hex, i + 2, "20e3") || StartsWithAt(hex, i + 2, "fe0f")) {
            width = 2;
        }
        width = std::min(width, hex.size() - i);
        std::uint32_t cp = 0;
        for (std::size_t k = i; k < i + width; ++k) cp = cp * 16 + HexValue(hex[k]);
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        cps.push_back(cp);
        i += width;
    }
    if (cps.empty() || !EmojiCodePoints(cps)) return std::nullopt;
    std::string out;
    for (const std::uint32_t cp : cps) AppendUtf8(out, cp);
    return out;
}

// An emoji span at the start of `text`: its characters and the length of its markup.
std::optional<std::pair<std::string, std::size_t>> EmojiSpanAt(std::string_view text) {
    std::size_t at = kSpanOpen.size();
    const bool escaped = StartsWithAt(text, at, "\\\"");
    const std::string_view quote = escaped ? "\\\"" : "\"";
    if (!StartsWithAt(text, at, quote)) return std::nullopt;
    at += quote.size();
    if (!StartsWithAt(text, at, "emoji")) return std::nullopt;
    at += 5;
    const std::size_t blanks = at;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == blanks || !StartsWithAt(text, at, "emoji")) return std::nullopt;
    at += 5;
    std::string hex;
    while (at < text.size() && HexValue(text[at]) >= 0) {
        hex += static_cast<char>(text[at] | 0x20);  // digits are unchanged by the bit
        ++at;
    }
    if (!StartsWithAt(text, at, quote)) return std::nullopt;
    at += quote.size();
    if (!StartsWithAt(text, at, kSpanEnd)) return std::nullopt;
    at += kSpanEnd.size();
    std::optional<std::string> emoji = EmojiFromHex(hex);
    if (!emoji) return std::nullopt;
    return std::pair{std::move(*emoji), at};
}

std::string ReplaceEmojiSpans(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find(kSpanOpen, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        if (auto span = EmojiSpanAt(text.substr(at))) {
            out += span->first;
            pos = at + span->second;
        } else {
            out.append(kSpanOpen);
            pos = at + kSpanOpen.size();
        }
    }
    out.append(text.substr(pos));
    return out;
}

// The body of the JSON string that starts at `at`: up to the first quote no backslash escapes.
std::string_view StringBodyAt(std::string_view json, std::size_t at) {
    std::size_t end = at;
    while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    return json.substr(at, std::min(end, json.size()) - at);
}

}  // namespace

std::string NameFromReply(std::string_view json, std::string_view marker) {
    const std::size_t at = json.find(marker);
    if (at == std::string_view::npos) return {};
    return CleanNameFromReply(StringBodyAt(json, at + marker.size()));
}

std::vector<std::string> NamesFromReply(std::string_view json, std::string_view marker) {
    std::vector<std::string> names;
    for (std::size_t at = json.find(marker); at != std::string_view::npos;
         at = json.find(marker, at + marker.size())) {
        const std::string_view body = StringBodyAt(json, at + marker.size());
        if (!body.empty()) names.push_back(CleanNameFromReply(body));
    }
    return names;
}

std::string CleanName(std::string_view name) {
    std::string text = ReplaceEmojiSpans(name);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // one space
        out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
    return out;
}

std::string CleanNameFromReply(std::string_view jsonStringBody) {
    if (jsonStringBody.find('\\') == std::string_view::npos) return CleanName(jsonStringBody);
    std::string quoted;
    quoted.reserve(jsonStringBody.size() + 2);
    quoted += '"';
    quoted += jsonStringBody;
    quoted += '"';
    const nlohmann::json decoded = nlohmann::json::parse(quoted, nullptr, false);
    if (!decoded.is_string()) return CleanName(jsonStringBody);
    return CleanName(decoded.get<std::string>());
}

std::string CleanMessageText(std::string_view text) {
    return ReplaceEmojiSpans(text);
}

}  // namespace wxp::wechat

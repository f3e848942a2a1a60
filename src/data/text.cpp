/*
 * Searches and slices UTF-8 text by byte, using 1-based positions and -1 for absent in the public
 * functions. FindFrom is the shared 0-based search that all other searches build on. It falls back
 * to std::string_view::find unless a case-insensitive search is asked for and the needle holds an
 * ASCII letter; in that case it scans for either case of the needle's first byte and compares the
 * rest with ASCII folding. Each public caller checks that its needle is non-empty before calling
 * FindFrom, because FindFrom reads what.front(). Spaces for trimming and removal are the ASCII
 * space and the three-byte U+3000.
 */
#include "data/text.h"

#include <algorithm>
#include <cstring>

namespace wxp {
namespace {

constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // U+3000
constexpr std::string_view kQuoteWord = "#引号";

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool HasAsciiLetter(std::string_view s) {
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
}

bool EqualFolded(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (FoldAscii(static_cast<unsigned char>(a[i])) !=
            FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// 0-based search, npos when absent. `what` must not be empty.
size_t FindFrom(std::string_view text, std::string_view what, size_t from, bool caseInsensitive) {
    // A needle that starts on a continuation byte could only ever match inside a character.
    if (IsContinuation(static_cast<unsigned char>(what.front()))) return std::string_view::npos;
    if (!caseInsensitive || !HasAsciiLetter(what)) {
        // Valid UTF-8 needles start on a lead or ASCII byte, so every hit is a character start.
        return text.find(what, from);
    }
    // From here on, `last` is the final position where the whole needle still fits; this early
    // return keeps that subtraction from wrapping.
    if (what.size() > text.size()) return std::string_view::npos;
    const unsigned char first = static_cast<unsigned char>(what.front());
    const unsigned char lower = FoldAscii(first);
    // Both case forms of the first byte are searched for; if it is not a letter they are the same
    // byte and only one memchr runs.
    const unsigned char upper =
        (lower >= 'a' && lower <= 'z') ? static_cast<unsigned char>(lower - ('a' - 'A')) : lower;
    const size_t last = text.size() - what.size();
    const char* data = text.data();
    for (size_t i = from; i <= last; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c != lower && c != upper) {
            // Jump to the next candidate of either case; memchr keeps long texts fast.
            const void* a = std::memchr(data + i, lower, last - i + 1);
            const void* b = lower == upper ? nullptr : std::memchr(data + i, upper, last - i + 1);
            if (!a && !b) return std::string_view::npos;
            const char* next =
                !a   ? static_cast<const char*>(b)
                : !b ? static_cast<const char*>(a)
                     : std::min(static_cast<const char*>(a), static_cast<const char*>(b));
            // The loop jumps straight to the nearest candidate; the comparison below checks only
            // the remaining bytes, and on a mismatch ++i moves on one byte.
            i = static_cast<size_t>(next - data);
        }
        if (EqualFolded(data + i + 1, what.data() + 1, what.size() - 1)) return i;
    }
    return std::string_view::npos;
}

// Converts a 1-based position to 0-based and clamps anything below 1 to the start, e.g. 1 or 0
// gives 0 and 5 gives 4.
size_t StartIndex(long start) {
    return start < 1 ? 0 : static_cast<size_t>(start - 1);
}

// Length of the space at `i` (1 or 3 bytes), or 0 when none starts there.
size_t SpaceAt(std::string_view text, size_t i) {
    if (text[i] == ' ') return 1;
    // substr clamps at the text's end, so fewer than three remaining bytes cannot match the
    // full-width space.
    if (text.substr(i, kFullWidthSpace.size()) == kFullWidthSpace) return kFullWidthSpace.size();
    return 0;
}

std::string_view TrimView(std::string_view text) {
    for (;;) {
        if (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        } else if (text.starts_with(kFullWidthSpace)) {
            text.remove_prefix(kFullWidthSpace.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        } else if (text.ends_with(kFullWidthSpace)) {
            text.remove_suffix(kFullWidthSpace.size());
        } else {
            break;
        }
    }
    return text;
}

}  // namespace

long FindText(std::string_view text, std::string_view what, long start, bool caseInsensitive) {
    // This check has to come first, because FindFrom needs a non-empty needle.
    if (what.empty()) return text.empty() ? -1 : 1;
    const size_t from = StartIndex(start);
    // A start beyond the last byte finds nothing, and this also covers empty text.
    if (from >= text.size()) return -1;
    const size_t at = FindFrom(text, what, from, caseInsensitive);
    return at == std::string_view::npos ? -1 : static_cast<long>(at) + 1;
}

bool ContainsText(std::string_view text, std::string_view what, bool caseInsensitive) {
    return FindText(text, what, 1, caseInsensitive) > 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EqualFolded(a.data(), b.data(), a.size());
}

int CountOccurrences(std::string_view text, std::string_view sought) {
    if (text.empty() || sought.empty()) return 0;
    int count = 0;
    for (size_t at = text.find(sought); at != std::string_view::npos;
         at = text.find(sought, at + sought.size())) {
        ++count;
    }
    return count;
}

std::string TextBeforeFirst(std::string_view text, std::string_view marker) {
    const size_t at = text.find(marker);
    if (marker.empty() || at == std::string_view::npos) return {};
    return std::string(text.substr(0, at));
}

std::string TextAfterLast(std::string_view text, std::string_view marker) {
    const size_t at = text.rfind(marker);
    if (marker.empty() || at == std::string_view::npos) return {};
    return std::string(text.substr(at + marker.size()));
}

std::string ExtractBetween(std::string_view text, std::string_view left, std::string_view right,
                           long start, bool caseInsensitive) {
    const std::string l = ReplaceAll(left, kQuoteWord, "\"");
    const std::string r = ReplaceAll(right, kQuoteWord, "\"");
    const long at = FindText(text, l, start, caseInsensitive);
    if (at < 1) return {};
    // Still 1-based: for "id=12;" with markers "id=" and ";", at = 1 and contentStart = 4.
    const long contentStart = at + static_cast<long>(l.size());
    // The right marker is searched only after the left one, so they cannot overlap. In the example
    // end = 6, and the slice takes 6 - 4 = 2 bytes from index 3, giving "12".
    const long end = FindText(text, r, contentStart, caseInsensitive);
    if (end < 1) return {};
    return std::string(text.substr(static_cast<size_t>(contentStart - 1),
                                   static_cast<size_t>(end - contentStart)));
}

std::vector<std::string> ExtractAllBetween(std::string_view text, std::string_view left,
                                           std::string_view right) {
    std::vector<std::string> pieces;
    // Empty markers are rejected here because FindFrom cannot take them.
    if (left.empty() || right.empty()) return pieces;
    size_t p = 0;
    while (p < text.size()) {
        const size_t l = FindFrom(text, left, p, true);
        if (l == std::string_view::npos) break;
        const size_t contentStart = l + left.size();
        const size_t r = FindFrom(text, right, contentStart, true);
        if (r == std::string_view::npos) break;
        const std::string_view piece = TrimView(text.substr(contentStart, r - contentStart));
        if (!piece.empty()) {
            pieces.emplace_back(piece);
            // Continuing at r, not past it, lets the right marker also serve as the next left
            // marker when both are the same.
            p = r;
        } else {
            // After an empty piece the search continues just past the left marker; this means a
            // right marker equal to the left one is tried as the next opening.
            p = contentStart;
        }
    }
    return pieces;
}

std::string LeftText(std::string_view text, long count) {
    if (count <= 0) return {};
    // substr clamps the count, so a count beyond the length gives the whole text.
    return std::string(text.substr(0, static_cast<size_t>(count)));
}

std::string RightText(std::string_view text, long count) {
    if (count <= 0) return {};
    const size_t n = std::min(text.size(), static_cast<size_t>(count));
    return std::string(text.substr(text.size() - n));
}

std::string MidText(std::string_view text, long start, long count) {
    // start is checked against the size before substr, which would otherwise throw for a start
    // past the end; count is clamped by substr.
    if (start < 1 || count <= 0 || static_cast<size_t>(start) > text.size()) return {};
    return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string RemoveSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Each space is skipped whole, so none of the three bytes of U+3000 is left behind.
        const size_t space = SpaceAt(text, i);
        if (space) {
            i += space;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t p = 0;
    for (;;) {
        // Case-sensitive: "a,,b," split on "," gives "a", "" and "b", and the empty tail after the
        // last comma is dropped by the check below.
        const size_t at = FindFrom(text, separator, p, false);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(p, at - p));
        p = at + separator.size();
    }
    if (p < text.size()) pieces.emplace_back(text.substr(p));
    return pieces;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t p = 0;
    for (;;) {
        // Only the original text is searched, so text inserted by `to` is never matched again.
        const size_t at = FindFrom(text, from, p, false);
        if (at == std::string_view::npos) break;
        out.append(text.substr(p, at - p));
        out.append(to);
        // Resuming after the match keeps matches from overlapping, e.g. "aaa" with "aa" replaced
        // by "b" gives "ba".
        p = at + from.size();
    }
    out.append(text.substr(p));
    return out;
}

}  // namespace wxp

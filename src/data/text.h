#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text helpers over the program's text model: UTF-8 bytes, 1-based byte positions, -1 for
// "absent". A match is only ever accepted where a character starts (never on a UTF-8
// continuation byte), so a marker cannot match from the middle of a multi-byte character.
// A "space" is the ASCII space or the full-width space U+3000; tabs and line breaks are not.
// Case-insensitive searches fold ASCII letters only.
namespace wxp {

// Position of the first occurrence of `what` in `text` at or after `start` (1-based; below 1
// means 1), or -1. An empty `what` gives 1 when `text` is not empty, else -1.
long FindText(std::string_view text, std::string_view what, long start = 1,
              bool caseInsensitive = false);

// True when `what` occurs in `text` (same rule as FindText).
bool ContainsText(std::string_view text, std::string_view what, bool caseInsensitive = false);

// True when both texts are the same but for the case of ASCII letters (header names, keys).
bool EqualsNoCase(std::string_view a, std::string_view b);

// Occurrences of `sought` that do not overlap, counted from the left; 0 when either is empty.
int CountOccurrences(std::string_view text, std::string_view sought);
// The text before the first `marker` / after the last one; empty when the marker is absent or
// empty.
std::string TextBeforeFirst(std::string_view text, std::string_view marker);
std::string TextAfterLast(std::string_view text, std::string_view marker);

// The text between the first `left` marker found from `start` and the first `right` marker
// after it; empty when either is missing. In both markers "#引号" stands for a double quote.
std::string ExtractBetween(std::string_view text, std::string_view left, std::string_view right,
                           long start = 1, bool caseInsensitive = false);

// Every non-empty piece between an occurrence of `left` and the next `right`, trimmed of
// spaces, in order. Markers match regardless of ASCII letter case. After a piece the search
// goes on at its right marker, so that marker may open the next piece; after an empty piece
// it goes on just after the left marker.
std::vector<std::string> ExtractAllBetween(std::string_view text, std::string_view left,
                                           std::string_view right);

// Leftmost / rightmost `count` bytes: empty for count <= 0, the whole text beyond its length.
std::string LeftText(std::string_view text, long count);
std::string RightText(std::string_view text, long count);
// `count` bytes from 1-based `start`; empty when start lies outside the text or count <= 0.
std::string MidText(std::string_view text, long start, long count);

// Spaces removed at both ends / everywhere.
std::string Trim(std::string_view text);
std::string RemoveSpaces(std::string_view text);

// Every separator closes a piece (which may be empty); what follows the last separator is a
// piece only when not empty; empty text gives no pieces. An empty separator gives the whole
// text as its only piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// Every occurrence of `from` (case-sensitive, left to right, not overlapping) replaced by `to`.
// An empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace wxp

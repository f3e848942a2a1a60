#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wxp::program {

// One `key=value` line of an INI file, with where it came from for diagnostics.
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
    int line = 0;  // 1-based
};

struct IniParse {
    std::vector<IniEntry> entries;         // in file order; a later duplicate overrides
    std::vector<std::string> diagnostics;  // "<source>:<line>: <problem>", one per bad line
};

// Reads INI text (UTF-8; a leading byte-order mark is skipped).
//
// - `[section]` starts a section; `key=value` lines belong to the last section.
// - A line whose first non-blank character is ';' or '#' is a comment.
// - Keys and values are trimmed of blanks (space, tab).
// - An inline comment starts at a ';' that follows a blank: `Interval=30   ; seconds`. A ';'
//   right after other text belongs to the value (`Greeting=你好;再见`).
// - A value in double quotes is taken literally between the quotes, so `Greeting=" ; "` keeps
//   its blanks and semicolon. An inline comment may follow the closing quote. When text
//   follows the first quote after the opening one, the value runs to the line's last quote.
// Lines that fit none of these (no '=', an empty key, an unclosed section or quote, text that
// is not valid UTF-8, a key before any section) are reported in `diagnostics` and skipped;
// reading goes on with the next line.
IniParse ParseIni(std::string_view text, std::string_view sourceName);

}  // namespace wxp::program

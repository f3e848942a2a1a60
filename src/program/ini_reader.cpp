/*
 * Turns INI text into entries (section, key, value, line number) and "source:line: problem"
 * diagnostics, skipping each bad line instead of failing. A leading UTF-8 byte order mark is
 * dropped, and lines may end in LF or CRLF. Blank lines and lines starting with ';' or '#' are
 * ignored. A key counts only under a well-formed section header. Values are either quoted or bare,
 * and a bare value ends at a ';' that follows a blank.
 */
#include "program/ini_reader.h"

#include "data/encoding.h"

namespace wxp::program {

namespace {

// Only space and tab are blanks, so other whitespace stays part of keys and values.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// What may follow a closing ']' or '"': nothing but blanks or an inline comment.
bool OnlyCommentFollows(std::string_view rest) {
    const std::string_view trimmed = Trim(rest);
    return trimmed.empty() || trimmed.front() == ';';
}

std::string Diagnostic(std::string_view source, int line, std::string_view problem) {
    std::string text(source);
    text += ':';
    text += std::to_string(line);
    text += ": ";
    text += problem;
    return text;
}

}  // namespace

IniParse ParseIni(std::string_view text, std::string_view sourceName) {
    IniParse result;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    std::string section;
    bool inSection = false;
    // Every physical line is counted, comments and blank lines included, so diagnostics name the
    // line an editor shows.
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A last line without a newline is consumed whole, and a final newline adds no empty extra
        // line because the loop stops once the text is empty.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        auto report = [&](std::string_view problem) {
            result.diagnostics.push_back(Diagnostic(sourceName, lineNumber, problem));
        };

        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        // This check comes after the comment test, so ill-formed bytes inside a comment line pass
        // silently.
        if (!IsValidUtf8(line)) {
            report("not valid UTF-8 text; line ignored");
            continue;
        }

        if (line.front() == '[') {
            const size_t close = line.find(']');
            const std::string_view name = close == std::string_view::npos
                                              ? std::string_view{}
                                              : Trim(line.substr(1, close - 1));
            // For example, "[ main ] ; note" opens section "main", while "[]", "[ ]" and "[a] b"
            // are reported.
            if (close == std::string_view::npos || name.empty() ||
                !OnlyCommentFollows(line.substr(close + 1))) {
                report("malformed section header; expected [name]");
                // Keys that follow must not land in the previous section by mistake.
                inSection = false;
                continue;
            }
            section.assign(name);
            inSection = true;
            continue;
        }

        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            report("malformed line; expected key=value or [section]");
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty()) {
            report("malformed line; the key before '=' is empty");
            continue;
        }
        if (!inSection) {
            report("key outside of any section; line ignored");
            continue;
        }

        const std::string_view rawValue = line.substr(equals + 1);
        std::string_view value = Trim(rawValue);
        if (!value.empty() && value.front() == '"') {
            size_t close = value.find('"', 1);
            // A quote inside the quotes (as an earlier version of the state file wrote a
            // hand-edited `say "hi"`): the value runs to the last quote, when only a comment
            // follows that one.
            if (close != std::string_view::npos && !OnlyCommentFollows(value.substr(close + 1)))
                close = value.rfind('"');
            if (close == std::string_view::npos || close == 0 ||
                !OnlyCommentFollows(value.substr(close + 1))) {
                report("malformed quoted value; expected \"text\"");
                continue;
            }
            value = value.substr(1, close - 1);
        } else {
            // A ';' starts a comment only after a blank, so "a;b" keeps its ';' and "a ; c" gives
            // "a".
            for (size_t i = 1; i < rawValue.size(); ++i) {
                if (rawValue[i] == ';' && IsBlank(rawValue[i - 1])) {
                    value = Trim(rawValue.substr(0, i));
                    break;
                }
            }
        }
        // Duplicate keys are all kept, in file order.
        result.entries.push_back({section, std::string(key), std::string(value), lineNumber});
    }
    return result;
}

}  // namespace wxp::program

#include "net/cookie_jar.h"

#include <unordered_set>

#include "data/text.h"

namespace wxp::net {
namespace {

constexpr std::string_view kSetCookie = "Set-Cookie";
constexpr std::string_view kDeleted = "=deleted";

// Drops the final "; " that joining with a trailing separator leaves.
void DropLastSeparator(std::string& text) {
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
}

}  // namespace

bool CookiePairAllowed(std::string_view pair) {
    return pair.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string CookiesFromHeaders(std::string_view headerLines) {
    std::string result;
    for (const std::string& line : SplitText(headerLines, "\r\n")) {
        // The header's name, from the line's start to its colon: a line that merely mentions
        // Set-Cookie in another header's value sets nothing.
        const auto colon = line.find(':');
        if (colon == std::string::npos ||
            !EqualsNoCase(std::string_view(line).substr(0, colon), kSetCookie)) {
            continue;
        }
        // Only the first pair counts; Path, Domain, Expires and flags are the server's business.
        const std::string_view value = std::string_view(line).substr(colon + 1);
        const std::string pair = Trim(value.substr(0, value.find(';')));
        // A pair that cannot go back out in a Cookie header is dropped alone: the request
        // refuses a header holding a line break, and the session's other cookies must still go.
        if (pair.empty() || !CookiePairAllowed(pair)) continue;
        result += pair;
        result += "; ";
    }
    DropLastSeparator(result);
    return result;
}

std::string CookieName(std::string_view pair) {
    const auto equals = pair.find('=');
    return Trim(equals == std::string_view::npos ? pair : pair.substr(0, equals));
}

std::string RemoveDuplicateItems(std::string_view text, std::string_view separator) {
    std::unordered_set<std::string> seen;
    std::string result;
    bool first = true;
    for (std::string& item : SplitText(text, separator)) {
        if (!seen.insert(item).second) {
            continue;
        }
        if (!first) {
            result += separator;
        }
        result += item;
        first = false;
    }
    return result;
}

std::string MergeCookies(std::string_view jar, std::string_view incoming) {
    // A pair that could break the Cookie header is dropped before anything else, so that it
    // claims no name: the merge then keeps what a jar with that pair already taken out keeps.
    std::vector<std::string> pairs;
    for (std::string& pair : SplitText(RemoveSpaces(incoming), ";")) {
        if (CookiePairAllowed(pair)) pairs.push_back(std::move(pair));
    }
    std::unordered_set<std::string> names;
    for (const std::string& pair : pairs) {
        names.insert(CookieName(pair));
    }
    // An incoming pair wins over an old one of its name; of several old pairs of one name only
    // the first survives, because the list (and so the name set) grows as old pairs join it.
    for (std::string& old : SplitText(RemoveSpaces(jar), ";")) {
        if (CookiePairAllowed(old) && names.insert(CookieName(old)).second) {
            pairs.push_back(std::move(old));
        }
    }
    std::string text;
    for (const std::string& pair : pairs) {
        // The server removes a cookie by setting it to "deleted".
        if (std::string_view(pair).ends_with(kDeleted)) {
            continue;
        }
        text += pair;
        text += "; ";
    }
    DropLastSeparator(text);
    return RemoveDuplicateItems(text, "; ");
}

std::string ReadCookie(std::string_view jar, std::string_view name) {
    // Pair by pair, so that the jar's last pair is found too and a name is never matched as
    // the tail of a longer one ("sid" inside "wxsid").
    for (const std::string& pair : SplitText(jar, ";")) {
        const auto equals = pair.find('=');
        if (equals != std::string::npos && CookieName(pair) == name) {
            return Trim(std::string_view(pair).substr(equals + 1));
        }
    }
    return {};
}

std::string CookieJar::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::string DropUnsafeCookiePairs(std::string jar) {
    if (CookiePairAllowed(jar)) return jar;
    std::string kept;
    for (const std::string& pair : SplitText(jar, ";")) {
        if (!CookiePairAllowed(pair)) continue;
        if (!kept.empty()) kept += ";";
        kept += pair;
    }
    return Trim(kept);
}

void CookieJar::Replace(std::string text) {
    // A jar read back from a kept session passes the same check as a reply's cookies.
    text = DropUnsafeCookiePairs(std::move(text));
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

void CookieJar::Merge(std::string_view incoming) {
    std::lock_guard lock(mutex_);
    text_ = MergeCookies(text_, incoming);
}

}  // namespace wxp::net

#pragma once

#include <mutex>
#include <string>
#include <string_view>

// Cookie texts: name=value pairs joined by "; ", the form in which the session's cookies are
// kept and sent whole as the Cookie header.
namespace wxp::net {

// The first name=value pair of every header line whose name (from the line's start to its
// colon) is "Set-Cookie" in any case, trimmed, joined by "; "; a pair holding a CR, LF or NUL
// is left out. `headerLines` are response header lines joined by "\r\n".
std::string CookiesFromHeaders(std::string_view headerLines);

// False for a cookie pair (or any jar text) holding a CR, LF or NUL: it could not go out in a
// Cookie header line.
bool CookiePairAllowed(std::string_view pair);

// The jar after a response set `incoming`: spaces removed everywhere, the incoming pairs first
// in their order, then the old pairs whose names the response did not set; pairs ending in
// "=deleted" or holding a CR, LF or NUL dropped, and of pairs equal in full only the first kept.
std::string MergeCookies(std::string_view jar, std::string_view incoming);

// `jar` without its pairs that hold a CR, LF or NUL (as they are, otherwise): what a jar read
// back from elsewhere may keep.
std::string DropUnsafeCookiePairs(std::string jar);

// The text before the pair's first "=", trimmed; a pair without "=" is its own name.
std::string CookieName(std::string_view pair);

// `text` split on `separator`, each piece kept only when no earlier kept piece equals it.
std::string RemoveDuplicateItems(std::string_view text, std::string_view separator);

// The value of cookie `name` in `jar`, or empty text when the jar holds no such cookie. The
// value runs to the next ";" or, for the jar's last pair, to the end.
std::string ReadCookie(std::string_view jar, std::string_view name);

// The shared jar of a session. Workers on several threads merge the cookies of their replies
// into it; each merge reads and stores under one lock, so no merge loses another's pairs.
class CookieJar {
  public:
    std::string Text() const;
    // Pairs holding a CR, LF or NUL are left out.
    void Replace(std::string text);
    void Merge(std::string_view incoming);

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace wxp::net

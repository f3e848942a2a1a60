#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wxp::sim {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string Base64(std::string_view bytes);
// MD5 of `bytes` as 32 lower-case hex digits.
std::string Md5Hex(std::string_view bytes);

enum class Quotes { Kept, Escaped };
// "&", "<" and ">" as character entities; with Quotes::Escaped '"' too, for attribute values.
std::string HtmlEscape(std::string_view text, Quotes quotes = Quotes::Kept);

// %XX escapes decoded; "+" stays "+" (the service's clients send "+" of tickets raw).
std::string PercentDecode(std::string_view text);
// %-escapes every byte outside A-Z a-z 0-9 - _ . ~
std::string PercentEncode(std::string_view text);

// The raw query of a request target ("a=1&b=%40x" -> {a,1},{b,@x}), in order, decoded once.
Pairs ParseQuery(std::string_view query);
// A Cookie header's pairs ("a=1; b=2"), in order, undecoded.
Pairs ParseCookieHeader(std::string_view header);
// First value of `key`, or empty; `found` tells an empty value from a missing key.
std::string Lookup(const Pairs& pairs, std::string_view key, bool* found = nullptr);

}  // namespace wxp::sim

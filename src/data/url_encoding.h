#pragma once

#include <string>
#include <string_view>

// Percent-encoding with the exact character sets the web service's parameters were built with.
// Hex digits are upper case.
namespace wxp {

// Every byte for which `keep` is false becomes "%" and two hex digits; the others stay as they
// are. The building block of the encodings below, for callers with a character set of their own.
using KeptByte = bool (*)(unsigned char);
std::string PercentEncode(std::string_view bytes, KeptByte keep);

// With keepUnreserved, ASCII letters, digits, "-" and "." stay; every other byte is encoded
// (so "_", "~", "/", "+", "=" and spaces always are). Without it every byte is encoded.
// viaUtf8 validates the text as UTF-8 first (ill-formed sequences become U+FFFD).
std::string UrlEncode(std::string_view text, bool keepUnreserved, bool viaUtf8);

// ASCII letters and digits stay; every other byte of the UTF-8 text is encoded, "-" and "."
// included.
std::string UrlEncodeUtf8(std::string_view text);

// "%" and two hex digits (either case) give that byte; a "%" not followed by two hex digits
// stays as it is. fromUtf8 validates the result as UTF-8.
std::string UrlDecode(std::string_view text, bool fromUtf8);

}  // namespace wxp

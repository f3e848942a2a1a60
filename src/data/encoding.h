#pragma once

#include <string>
#include <string_view>

// Conversions between outside bytes and the program's text. Inside the program text is UTF-8,
// so the "local" conversions validate instead of changing code pages: every ill-formed
// sequence becomes U+FFFD (one per maximal ill-formed subpart). A NUL is an ordinary character
// here, kept with everything after it: a friend's text holding one must arrive whole, and only
// the front ends decide how to show it.
namespace wxp {

std::string LocalToUtf8(std::string_view text);
std::string Utf8ToLocal(std::string_view text);
// Reply bodies: empty bytes give empty text, otherwise as Utf8ToLocal.
std::string Utf8BytesToLocal(std::string_view bytes);

// The size the prompt box's limit is measured in: 1 for each ASCII character, 2 for every
// other character (what the text would take in the two-byte code page of the original users).
long GbkByteLength(std::string_view text);

// UTF-8 text as code page 936 (GBK) bytes, for the few places the wire still wants them.
// Characters GBK cannot hold become "?".
std::string Utf8ToGbk(std::string_view text);

}  // namespace wxp

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Outside bytes as the program's text, and the few measures and code pages the wire and the
// window still need. Inside the program text is UTF-8 throughout.
namespace wxp {

// The bytes as valid UTF-8: every ill-formed sequence becomes U+FFFD (one per maximal ill-formed
// subpart); everything else is kept as it is. A NUL is an ordinary character here, kept with
// everything after it: a friend's text holding one must arrive whole, and only the front ends
// decide how to show it.
std::string ReplaceInvalidUtf8(std::string_view bytes);

// The bytes of the well-formed UTF-8 character at the start of `text` (1 for ASCII); 0 when
// `text` is empty or starts ill-formed: a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate half or a code point beyond U+10FFFF.
std::size_t Utf8CharLength(std::string_view text);

// True when the whole of `text` is well-formed UTF-8 in the sense of Utf8CharLength.
bool IsValidUtf8(std::string_view text);

// The size the prompt box's limit is measured in: 1 for each ASCII character, 2 for every
// other character (what the text takes in the two-byte Chinese code page the limit was set in).
long GbkByteLength(std::string_view text);

// UTF-8 text as code page 936 (GBK) bytes, for the few places the wire still wants them.
// Characters GBK cannot hold become "?".
std::string Utf8ToGbk(std::string_view text);

}  // namespace wxp

#pragma once

#include <string>
#include <string_view>

namespace wxp {

// Lenient Base64 decoding of the pictures the login service sends. Spaces and "\r\n" are
// removed first; the text is read in groups of four bytes, a short last group counts as
// padded with "A"; inside a group the first byte outside the alphabet ends that group only
// (so "=" padding works and stray bytes spoil one group, not the rest). When the last group
// stopped at its third or fourth byte, the two or one padding bytes are dropped.
// For correct, padded Base64 this is the standard decoding. The result is raw bytes.
std::string Base64Decode(std::string_view text, bool stripTrailingZeros = false);

// The bytes without trailing zero bytes.
std::string StripTrailingZeros(std::string_view bytes);

}  // namespace wxp

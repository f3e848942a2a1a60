#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wxp::wechat {

// The service writes emoji as markup, e.g. <span class="emoji emoji1f604"></span> (inside a
// JSON text also with escaped quotes), and a flag, a skin tone or a joined sequence as all its
// code points in one class name (emoji1f1e81f1f3). Names and texts are shown and matched as the
// person typed them, so that markup becomes the emoji characters themselves. A span that names
// no emoji is left as it is: it is not ours to guess.

// A name that has already been decoded from JSON: emoji markup becomes the emoji, tabs and line
// breaks become spaces (a name is shown on one line), everything else stays as written.
std::string CleanName(std::string_view name);

// A name cut straight out of a reply's JSON text: its escapes (\" \\ \t \u…) are decoded first,
// then as CleanName. A cut that is not a well-formed JSON string body is cleaned as it stands.
std::string CleanNameFromReply(std::string_view jsonStringBody);

// The name that follows the first `marker` (which ends with the name's opening quote) in a
// reply's JSON text, read up to its closing quote (an escaped quote inside does not end it) and
// cleaned as CleanNameFromReply; empty when the marker does not occur.
std::string NameFromReply(std::string_view json, std::string_view marker);

// The same for every occurrence of `marker`, in order; empty names are left out.
std::vector<std::string> NamesFromReply(std::string_view json, std::string_view marker);

// A message's text: emoji markup becomes the emoji; line breaks and everything else stay.
std::string CleanMessageText(std::string_view text);

}  // namespace wxp::wechat

#pragma once
// The web console's page, style and script, compiled into the program: nothing is fetched from
// anywhere else, and the page holds no inline script (the Content-Security-Policy forbids it).

#include <string>
#include <string_view>

namespace wxp::program::console {

extern const std::string_view kAppPage;
extern const std::string_view kAppStyle;
extern const std::string_view kAppScript;

// The sign-in page with one field; `message` (the program's own words, never a client's) above
// it when not empty.
std::string LoginPage(std::string_view message);

}  // namespace wxp::program::console

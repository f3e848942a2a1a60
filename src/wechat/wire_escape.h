#pragma once
// How values taken from the service's replies are put back into the addresses of later
// requests. The service hands out credentials made of letters, digits and "@_+/=%"; those go
// out byte for byte as they came, and anything else is escaped, so a reply cannot add a query
// key of its own.

#include <string>
#include <string_view>

namespace wxp::wechat {

// The value as a query value: ASCII letters, digits and "@_+/=%-.~" stay (a pass ticket arrives
// already percent-encoded, so "%" is never encoded again); every other byte is percent-encoded.
std::string QueryValueText(std::string_view value);

}  // namespace wxp::wechat

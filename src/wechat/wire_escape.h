#pragma once
// How values taken from the service's replies are put back into the addresses and JSON bodies
// of later requests. The service hands out credentials made of letters, digits and "@_+/=%";
// those go out byte for byte as they came, and anything else is escaped for where it goes, so
// a reply cannot add a query key or a JSON member of its own.

#include <string>
#include <string_view>

namespace wxp::wechat {

// The value as the content of a JSON string (without the quotes): quotes, backslashes and
// control characters escaped, everything else as it is.
std::string JsonStringText(std::string_view value);

// The value as a query value: ASCII letters, digits and "@_+/=%-.~" stay (a pass ticket arrives
// already percent-encoded, so "%" is never encoded again); every other byte is percent-encoded.
std::string QueryValueText(std::string_view value);

// Decimal digits stay as they are; anything else is not a uin and goes out as 0.
std::string UinNumberText(std::string_view uin);

}  // namespace wxp::wechat

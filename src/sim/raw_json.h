#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace wxp::sim {

using Json = nlohmann::ordered_json;

// Writes `value` in the service's fixed raw layout: one member per line, a lone comma line
// after a nested object, array elements separated by "}\n,{", no indentation, one final
// line feed. Clients find replies by cutting between markers such as "{\n\"Ret\": 0", so the
// bytes matter, not just the JSON meaning. A binary value is written as a string holding its
// bytes as they are (no escapes, no UTF-8 check).
std::string ToServiceLayout(const Json& value);

}  // namespace wxp::sim

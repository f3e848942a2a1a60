#pragma once
// The flows as the store and the flow list write them (four words per row), read as typed flows
// for the engine.

#include <optional>
#include <vector>

#include "domain/flows.h"
#include "marketing/marketing_store.h"

namespace wxp::marketing {

// The row as a typed flow; nullopt when its trigger or action is none the program knows (a row
// from an older or hand-edited store): such a row answers nothing.
std::optional<domain::Flow> ParseFlow(const FlowRecord& record);

// The rows that parse, in list order.
std::vector<domain::Flow> ParseFlows(const std::vector<FlowRecord>& records);

}  // namespace wxp::marketing

#pragma once
// The flows and broadcast contents as the store and the flow list write them (words and "[图片]"
// prefixes, a file format other versions read), turned into typed values and back.
//
// The stored forms, both ways:
// - Keywords: one keyword as written; a list joined by "|" (a list of one ends in "|", so that
//   it stays a list). The catch-all is stored as an empty keyword: what it always meant.
// - Invitation groups: one name as written; a list joined by "," (a list of one ends in ",").
//   A keyword holding "|", or a group name holding ",", cannot be stored as one.
// - A picture (a flow's reply or a content) is "[图片]" followed by its path; a stored text
//   holding "[图片]" anywhere is a picture whose path is the text without the marker. A text
//   written holding the marker therefore reads back as a picture.

#include <optional>
#include <string>
#include <vector>

#include "domain/content_list.h"
#include "domain/flows.h"
#include "marketing/marketing_store.h"

namespace wxp::marketing {

// The row as a typed flow; a row whose trigger or action is none this version knows (from an
// older or hand-edited store) is kept word for word in Flow::unknown.
domain::Flow FlowOf(const FlowRecord& record);
std::vector<domain::Flow> FlowsOf(const std::vector<FlowRecord>& records);
// The row the flow is stored as; FlowOf reads it back as the same flow.
FlowRecord RecordOf(const domain::Flow& flow);
std::vector<FlowRecord> RecordsOf(const std::vector<domain::Flow>& flows);

domain::Content ContentOf(const ContentRecord& record);
std::vector<domain::Content> ContentsOf(const std::vector<ContentRecord>& records);
ContentRecord RecordOf(const domain::Content& content);
std::vector<ContentRecord> RecordsOf(const std::vector<domain::Content>& contents);

// An invitation's groups as the store writes them; the invitation reads the same text (a list
// paces every group).
std::string GroupNamesText(const domain::Flow& flow);

// The row as a typed flow; nullopt when its trigger or action is none the program knows: such a
// row answers nothing.
std::optional<domain::Flow> ParseFlow(const FlowRecord& record);

// The rows that parse, in list order.
std::vector<domain::Flow> ParseFlows(const std::vector<FlowRecord>& records);

}  // namespace wxp::marketing

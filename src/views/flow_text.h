#pragma once
// The one place where flows and broadcast contents become the words the lists show: the
// window's flow and content lists and the terminal show these, and the editors read back what
// they show.

#include <string>
#include <string_view>
#include <vector>

#include "domain/content_list.h"
#include "domain/flows.h"

namespace wxp::views {

inline constexpr std::string_view kMessageTriggerText = "消息类型";
inline constexpr std::string_view kRedPacketTriggerText = "红包类型";
// The keywords of the catch-all, which answers every message.
inline constexpr std::string_view kCatchAllText = "任何消息";
inline constexpr std::string_view kSendActionText = "发送消息";
inline constexpr std::string_view kInviteActionText = "拉他进群";
// Put before a picture's path.
inline constexpr std::string_view kPictureText = "[图片]";
inline constexpr std::string_view kKeywordSeparatorText = "|";
inline constexpr std::string_view kGroupSeparatorText = ",";

// A flow's four cells in the flow list: what sets it off, its keywords, what it does and with
// what. A stored flow of an unknown kind shows the words it was stored with.
struct FlowCells {
    std::string trigger;
    std::string keywords;
    std::string action;
    std::string value;
    friend bool operator==(const FlowCells&, const FlowCells&) = default;
};
FlowCells FlowText(const domain::Flow& flow);

// The keywords as typed: joined by "|", a list of one (or one whose last keyword is empty)
// ending in "|" so that it reads back as a list. The catch-all has none: "".
std::string KeywordsText(const domain::Flow& flow);
// Typed keywords read back into `flow` (keywords and keywordList); KeywordsText gives the text
// again. Nothing is checked here: the flow list refuses what it would not answer with.
void SetKeywordsFromText(domain::Flow& flow, std::string_view text);

// An invitation's groups joined by ",".
std::string GroupsText(const std::vector<std::string>& groups);

// A content as the content lists show it: its text, or "[图片]" and the picture's path.
std::string ContentText(const domain::Content& content);
// What a reply or content cell shows for a picture.
std::string PictureText(std::string_view path);

}  // namespace wxp::views

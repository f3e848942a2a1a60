/*
 * Renders flows and broadcast contents as list cell text, and reads typed keywords back into a
 * flow. FlowText chooses the trigger, keyword and action words from the header's constants.
 * KeywordsText and SetKeywordsFromText are paired so the text round-trips: a trailing separator
 * marks a list even when it holds only one keyword.
 */
#include "views/flow_text.h"

#include "data/text.h"

namespace wxp::views {

namespace {

std::string Joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) text += separator;
        text += pieces[i];
    }
    return text;
}

}  // namespace

FlowCells FlowText(const domain::Flow& flow) {
    // A flow of unknown kind shows its stored words unchanged.
    if (flow.unknown) {
        const domain::UnknownFlow& kept = *flow.unknown;
        return {kept.trigger, kept.keywords, kept.action, kept.value};
    }
    FlowCells cells;
    cells.trigger =
        std::string(flow.trigger == domain::FlowTrigger::RedPacket ? kRedPacketTriggerText
                                                                   : kMessageTriggerText);
    // The catch-all shows its fixed text, whatever keywords it holds.
    cells.keywords = flow.catchAll ? std::string(kCatchAllText) : KeywordsText(flow);
    switch (flow.action) {
        case domain::FlowAction::SendText:
            cells.action = std::string(kSendActionText);
            cells.value = flow.replyText;
            break;
        case domain::FlowAction::SendPicture:
            cells.action = std::string(kSendActionText);
            cells.value = PictureText(flow.picturePath);
            break;
        case domain::FlowAction::Invite:
            cells.action = std::string(kInviteActionText);
            cells.value = GroupsText(flow.groups);
            break;
    }
    return cells;
}

std::string KeywordsText(const domain::Flow& flow) {
    if (flow.catchAll) return {};
    std::string text = Joined(flow.keywords, kKeywordSeparatorText);
    // A list {"hi"} becomes "hi|" and an empty list becomes "|". Without the trailing "|", "hi"
    // would read back through SetKeywordsFromText as a single keyword with keywordList false.
    if (flow.keywordList && (flow.keywords.size() <= 1 || flow.keywords.back().empty()))
        text += kKeywordSeparatorText;
    return text;
}

void SetKeywordsFromText(domain::Flow& flow, std::string_view text) {
    // A separator anywhere makes the text a list. Empty text leaves no keywords. Any other text
    // becomes one keyword that is not a list.
    flow.keywordList = ContainsText(text, kKeywordSeparatorText);
    if (flow.keywordList) {
        flow.keywords = SplitText(text, kKeywordSeparatorText);
    } else if (text.empty()) {
        flow.keywords.clear();
    } else {
        flow.keywords = {std::string(text)};
    }
}

std::string GroupsText(const std::vector<std::string>& groups) {
    return Joined(groups, kGroupSeparatorText);
}

// Every kind other than Picture shows its text.
std::string ContentText(const domain::Content& content) {
    return content.kind == domain::ContentKind::Picture ? PictureText(content.path) : content.text;
}

std::string PictureText(std::string_view path) {
    return std::string(kPictureText) + std::string(path);
}

}  // namespace wxp::views

#include "marketing/typed_flows.h"

#include "data/text.h"
#include "marketing/picture_content.h"

namespace wxp::marketing {

namespace {

constexpr std::string_view kKeywordSeparator = "|";
constexpr std::string_view kGroupSeparator = ",";

std::optional<domain::FlowTrigger> TriggerOf(std::string_view kind) {
    if (kind == kFlowKindMessage) return domain::FlowTrigger::Message;
    if (kind == kFlowKindRedPacket) return domain::FlowTrigger::RedPacket;
    return std::nullopt;
}

// Pieces as SplitText cuts them (every separator closes a piece; what follows the last one is
// a piece only when not empty), or one piece when `list` is false.
std::vector<std::string> PiecesOf(const std::string& text, std::string_view separator, bool& list) {
    list = ContainsText(text, separator);
    if (list) return SplitText(text, separator);
    if (text.empty()) return {};
    return {text};
}

// Joined so that SplitText gives the pieces back: a list of one, or one whose last piece is
// empty, ends in a separator.
std::string Joined(const std::vector<std::string>& pieces, std::string_view separator, bool list) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) text += separator;
        text += pieces[i];
    }
    if (list && (pieces.size() <= 1 || pieces.back().empty())) text += separator;
    return text;
}

}  // namespace

domain::Flow FlowOf(const FlowRecord& record) {
    domain::Flow flow;
    const std::optional<domain::FlowTrigger> trigger = TriggerOf(record.receivedKind);
    const bool invite = record.actionKind == kFlowActionInvite;
    if (!trigger || (!invite && record.actionKind != kFlowActionSend)) {
        flow.unknown = domain::UnknownFlow{record.receivedKind, record.messageContent,
                                           record.actionKind, record.actionContent};
        return flow;
    }
    flow.trigger = *trigger;
    // A red-packet row's content ("收到红包") is its keyword too: such flows answer messages
    // holding it, as they always have.
    flow.keywords = PiecesOf(record.messageContent, kKeywordSeparator, flow.keywordList);
    flow.catchAll = record.messageContent.empty();
    if (invite) {
        flow.action = domain::FlowAction::Invite;
        flow.groups = PiecesOf(record.actionContent, kGroupSeparator, flow.groupList);
    } else if (IsPictureContent(record.actionContent)) {
        flow.action = domain::FlowAction::SendPicture;
        flow.picturePath = PicturePath(record.actionContent);
    } else {
        flow.action = domain::FlowAction::SendText;
        flow.replyText = record.actionContent;
    }
    return flow;
}

std::vector<domain::Flow> FlowsOf(const std::vector<FlowRecord>& records) {
    std::vector<domain::Flow> flows;
    flows.reserve(records.size());
    for (const FlowRecord& record : records) flows.push_back(FlowOf(record));
    return flows;
}

FlowRecord RecordOf(const domain::Flow& flow) {
    if (flow.unknown) {
        const domain::UnknownFlow& kept = *flow.unknown;
        return {kept.trigger, kept.keywords, kept.action, kept.value};
    }
    FlowRecord record;
    record.receivedKind = std::string(
        flow.trigger == domain::FlowTrigger::RedPacket ? kFlowKindRedPacket : kFlowKindMessage);
    if (!flow.catchAll)
        record.messageContent = Joined(flow.keywords, kKeywordSeparator, flow.keywordList);
    switch (flow.action) {
        case domain::FlowAction::SendText:
            record.actionKind = std::string(kFlowActionSend);
            record.actionContent = flow.replyText;
            break;
        case domain::FlowAction::SendPicture:
            record.actionKind = std::string(kFlowActionSend);
            record.actionContent = std::string(kPictureMarker) + flow.picturePath;
            break;
        case domain::FlowAction::Invite:
            record.actionKind = std::string(kFlowActionInvite);
            record.actionContent = GroupNamesText(flow);
            break;
    }
    return record;
}

std::vector<FlowRecord> RecordsOf(const std::vector<domain::Flow>& flows) {
    std::vector<FlowRecord> records;
    records.reserve(flows.size());
    for (const domain::Flow& flow : flows) records.push_back(RecordOf(flow));
    return records;
}

domain::Content ContentOf(const ContentRecord& record) {
    if (IsPictureContent(record.content))
        return domain::Content::Picture(PicturePath(record.content));
    return domain::Content::Text(record.content);
}

std::vector<domain::Content> ContentsOf(const std::vector<ContentRecord>& records) {
    std::vector<domain::Content> contents;
    contents.reserve(records.size());
    for (const ContentRecord& record : records) contents.push_back(ContentOf(record));
    return contents;
}

ContentRecord RecordOf(const domain::Content& content) {
    if (content.kind == domain::ContentKind::Picture)
        return {std::string(kPictureMarker) + content.path};
    return {content.text};
}

std::vector<ContentRecord> RecordsOf(const std::vector<domain::Content>& contents) {
    std::vector<ContentRecord> records;
    records.reserve(contents.size());
    for (const domain::Content& content : contents) records.push_back(RecordOf(content));
    return records;
}

std::string GroupNamesText(const domain::Flow& flow) {
    return Joined(flow.groups, kGroupSeparator, flow.groupList);
}

std::optional<domain::Flow> ParseFlow(const FlowRecord& record) {
    domain::Flow flow = FlowOf(record);
    if (flow.unknown) return std::nullopt;
    return flow;
}

std::vector<domain::Flow> ParseFlows(const std::vector<FlowRecord>& records) {
    std::vector<domain::Flow> flows;
    flows.reserve(records.size());
    for (const FlowRecord& record : records) {
        if (std::optional<domain::Flow> flow = ParseFlow(record)) flows.push_back(std::move(*flow));
    }
    return flows;
}

}  // namespace wxp::marketing

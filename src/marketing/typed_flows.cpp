#include "marketing/typed_flows.h"

#include "data/text.h"
#include "marketing/picture_content.h"

namespace wxp::marketing {

namespace {

constexpr std::string_view kKeywordSeparator = "|";

std::optional<domain::FlowTrigger> TriggerOf(std::string_view kind) {
    if (kind == kFlowKindMessage) return domain::FlowTrigger::Message;
    if (kind == kFlowKindRedPacket) return domain::FlowTrigger::RedPacket;
    return std::nullopt;
}

}  // namespace

std::optional<domain::Flow> ParseFlow(const FlowRecord& record) {
    const std::optional<domain::FlowTrigger> trigger = TriggerOf(record.receivedKind);
    if (!trigger) return std::nullopt;
    domain::Flow flow;
    flow.trigger = *trigger;
    // A red-packet row's content ("收到红包") is its keyword too: such flows answer messages
    // holding it, as they always have.
    flow.keywordList = ContainsText(record.messageContent, kKeywordSeparator);
    if (flow.keywordList) {
        // A trailing separator adds no keyword; a leading or doubled one adds an empty keyword.
        flow.keywords = SplitText(record.messageContent, kKeywordSeparator);
    } else {
        flow.keywords = {record.messageContent};
    }
    if (record.actionKind == kFlowActionInvite) {
        flow.action = domain::FlowAction::Invite;
        flow.groupNames = record.actionContent;
    } else if (record.actionKind == kFlowActionSend && IsPictureContent(record.actionContent)) {
        flow.action = domain::FlowAction::SendPicture;
        flow.picturePath = PicturePath(record.actionContent);
    } else if (record.actionKind == kFlowActionSend) {
        flow.action = domain::FlowAction::SendText;
        flow.replyText = record.actionContent;
    } else {
        return std::nullopt;
    }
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

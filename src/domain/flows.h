#pragma once
// A flow of the automatic answering as values: what sets it off, what it does, and with what.
// The words the flow list and the store show are turned into this where flows enter the engine,
// so the engine decides on enums and fields, never on display text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wxp::domain {

enum class FlowTrigger : std::uint8_t {
    Message,    // a text or picture message holding one of the keywords
    RedPacket,  // a red packet (such a flow still takes part in matching messages by keyword)
};

enum class FlowAction : std::uint8_t {
    SendText,     // send `replyText` (a template: fields filled and variants drawn per person)
    SendPicture,  // send the file at `picturePath`
    Invite,       // invite the sender into the groups of `groupNames`
};

// How a message matched a flow's keywords. The two are told apart in what is said afterwards.
enum class KeywordMatch : std::uint8_t {
    None,
    OneOfList,  // one keyword of a list matched
    WholeText,  // the flow's single keyword matched
};

struct Flow {
    FlowTrigger trigger = FlowTrigger::Message;
    // Written as a list ("a|b"): each piece is a keyword of its own, empty pieces included,
    // and a match is OneOfList even with one piece ("a|"). Otherwise exactly one keyword,
    // possibly empty (an empty keyword answers every non-empty message).
    std::vector<std::string> keywords;
    bool keywordList = false;
    FlowAction action = FlowAction::SendText;
    std::string replyText;    // SendText
    std::string picturePath;  // SendPicture
    // Invite: names as the group list shows them, ","-separated as the user wrote them; the
    // invitation's pacing depends on whether a separator was written, so the text is kept whole.
    std::string groupNames;
    friend bool operator==(const Flow&, const Flow&) = default;
};

// How `message` matches the flow's keywords (case-sensitive substring).
KeywordMatch MatchKeywords(const Flow& flow, std::string_view message);

}  // namespace wxp::domain

#pragma once
// A flow of the automatic answering as values: what sets it off, what it does, and with what.
// The words the flow list and the store show are turned into this where flows enter the model,
// so the engine decides on enums and fields, never on display text.

#include <cstdint>
#include <optional>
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
    Invite,       // invite the sender into the groups of `groups`
};

// How a message matched a flow's keywords. The two are told apart in what is said afterwards.
enum class KeywordMatch : std::uint8_t {
    None,
    OneOfList,  // one keyword of a list matched
    WholeText,  // the flow's single keyword matched, or the flow is the catch-all
};

// A stored flow of a kind or an action this version does not know, kept word for word so that
// it is shown and written back as it was. It answers nothing.
struct UnknownFlow {
    std::string trigger;
    std::string keywords;
    std::string action;
    std::string value;
    friend bool operator==(const UnknownFlow&, const UnknownFlow&) = default;
};

struct Flow {
    FlowTrigger trigger = FlowTrigger::Message;
    // Answers every non-empty message, whatever its keywords (it has none). Only one flow may be
    // the catch-all, and it comes last: every flow after it would never answer.
    bool catchAll = false;
    // Written as a list ("a|b"): each piece is a keyword of its own, and a match is OneOfList
    // even with one piece ("a|"). Otherwise exactly one keyword.
    std::vector<std::string> keywords;
    bool keywordList = false;
    FlowAction action = FlowAction::SendText;
    std::string replyText;    // SendText
    std::string picturePath;  // SendPicture
    // Invite: the groups' names as the group list shows them, in the order they are tried.
    std::vector<std::string> groups;
    // Invite: the groups were written as a list (a separator was written, even after a single
    // name). A list waits the invitation pause after every group, the last one included; a
    // single group costs no wait.
    bool groupList = false;
    // Set only for a stored flow this version cannot read; the fields above are then unused.
    std::optional<UnknownFlow> unknown;
    friend bool operator==(const Flow&, const Flow&) = default;
};

// How `message` matches the flow's keywords (case-sensitive substring). The catch-all matches
// every non-empty message as a whole text.
KeywordMatch MatchKeywords(const Flow& flow, std::string_view message);

}  // namespace wxp::domain

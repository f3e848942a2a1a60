/*
 * Helpers that fill the outgoing JSON bodies: random device and message ids, strings stored
 * exactly as typed, and the message block of a send. Two readers also take text from a reply: the
 * sync key, and the group names to put into the chats list.
 */
#include "wechat/action_support.h"

#include <cmath>
#include <cstdlib>

#include "data/random.h"
#include "data/text.h"
#include "data/time_stamp.h"

namespace wxp::wechat::detail {

std::string NewDeviceId() {
    return "e" + RandomDigits(15);
}

std::string NewMessageId(Clock& clock) {
    return TimestampText(false, clock) + RandomDigits(4);
}

double NumberFromText(std::string_view text) {
    // Surrounding whitespace is trimmed first; anything left after the number (as in "12ab"), or
    // an infinite or NaN value, gives 0, the same as empty text.
    const std::string s = Trim(text);
    if (s.empty()) return 0;
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(value)) return 0;
    return value;
}

void SetVerbatim(JsonDocument& doc, std::string_view path, std::string_view value) {
    // Doubling each backslash makes Set's escape reading give back exactly the text typed.
    doc.Set(path, ReplaceAll(value, "\\", "\\\\"));
}

void SetOutgoingMessage(JsonDocument& doc, Clock& clock, MsgType type, std::string_view field,
                        std::string_view value, std::string_view fromUserName,
                        std::string_view toUserName, std::string_view givenId) {
    // A given id is used as it is, so every try of one message carries the same LocalID and
    // ClientMsgId.
    const std::string messageId = givenId.empty() ? NewMessageId(clock) : std::string(givenId);
    doc.Set("Msg", "", true);
    doc.SetNumber("Msg.Type", ToNumber(type));
    SetVerbatim(doc, "Msg." + std::string(field), value);
    SetVerbatim(doc, "Msg.FromUserName", fromUserName);
    SetVerbatim(doc, "Msg.ToUserName", toUserName);
    doc.Set("Msg.LocalID", messageId);
    doc.Set("Msg.ClientMsgId", messageId);
    doc.SetNumber("Scene", 0);
}

std::string PrependNamedGroups(std::string_view reply, std::string chats) {
    // Each name is the text between "@@ and the next quote. One that chats does not contain yet
    // goes in front, with its "@@" restored: names A then B over "x" give "@@B,@@A,x".
    for (const std::string& group : ExtractAllBetween(reply, "\"@@", "\"")) {
        if (!ContainsText(chats, group)) chats = "@@" + group + "," + chats;
    }
    return chats;
}

std::string SyncKeyText(const JsonDocument& reply) {
    const long n = reply.Length("SyncKey.List");
    std::string text;
    for (long i = 0; i < n; ++i) {
        const std::string element = "SyncKey.List[" + std::to_string(i) + "]";
        if (i > 0) text += "|";
        text += reply.GetText(element + ".Key") + "_" + reply.GetText(element + ".Val");
    }
    return text;
}

}  // namespace wxp::wechat::detail

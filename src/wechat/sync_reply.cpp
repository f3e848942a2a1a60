#include "wechat/sync_reply.h"

#include <cmath>
#include <limits>

#include "data/text.h"
#include "wechat/action_support.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

namespace {

std::int32_t ToInt32(double value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    if (t < std::numeric_limits<std::int32_t>::min() ||
        t > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(t);
}

// A message id is a string of digits; anything else (or an absurd length) is not one, and the
// message is then treated as one without an id.
std::string MessageIdOf(std::string text) {
    constexpr std::size_t kMaxIdLength = 32;
    if (text.empty() || text.size() > kMaxIdLength) return {};
    for (const char c : text)
        if (c < '0' || c > '9') return {};
    return text;
}

IncomingMessage MessageOf(const JsonDocument& msg) {
    IncomingMessage m;
    m.MsgId = MessageIdOf(msg.GetText("MsgId"));
    m.FromUserName = msg.GetText("FromUserName");
    m.ToUserName = msg.GetText("ToUserName");
    m.MsgType = ToInt32(msg.GetNumber("MsgType"));
    m.Content = msg.GetText("Content");
    if (m.MsgType == 37) {
        m.Ticket = msg.GetText("RecommendInfo.Ticket");
        m.FromUserName = msg.GetText("RecommendInfo.UserName");
        m.NickName = CleanName(msg.GetText("RecommendInfo.NickName"));
    }
    return m;
}

}  // namespace

std::optional<SyncReply> ReadSyncReply(std::string_view reply, const JsonDocument& doc) {
    // A reply without a usable key (no answer, a broken body, an error with an empty list) is
    // not taken in: emptying the key would leave message sync dead for the rest of the session
    // while the sync check keeps reporting news. The next round tries again with the old key.
    if (doc.Length("SyncKey.List") < kMinSyncKeyPairs) return std::nullopt;

    SyncReply read;
    read.syncKey = detail::SyncKeyText(doc);
    read.chats = detail::PrependNamedGroups(reply, {}) +
                 ExtractBetween(reply, "StatusNotifyUserName\": \"", "\"");
    const long n = doc.Length("AddMsgList");
    read.messages.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (long i = 0; i < n; ++i)
        read.messages.push_back(MessageOf(doc.GetElementDocument(i, "AddMsgList")));
    return read;
}

std::string AppendWaitingChats(std::string chats, std::string_view waiting) {
    for (const std::string& item : SplitText(waiting, ",")) {
        if (item.empty() || ContainsText(chats, item)) continue;
        if (!chats.empty() && chats.back() != ',') chats += ",";
        chats += item + ",";
    }
    return chats;
}

}  // namespace wxp::wechat

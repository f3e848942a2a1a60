#pragma once
// Reading a webwxsync reply, apart from the exchange: what the session takes in from it and the
// new messages, as plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_document.h"

namespace wxp::wechat {

// One new message of a webwxsync reply.
struct IncomingMessage {
    std::string MsgId;         // the service's id of the message (digits)
    std::string FromUserName;  // for a friend request: the asker's user name
    std::string ToUserName;
    std::string Content;  // exactly as received
    std::int32_t MsgType = 0;
    std::string Ticket;    // friend requests only
    std::string NickName;  // friend requests only, cleaned
};

// The service's sync keys have more pairs than this; a shorter key is one it would not accept
// (and one that it never hands out on a working session).
inline constexpr long kMinSyncKeyPairs = 4;

struct SyncReply {
    std::string syncKey;  // SyncKeyText's form
    std::string chats;    // ChatsToRefresh's form: the groups named, then the status notice's chats
    std::vector<IncomingMessage> messages;
};

// The reply (`doc` is the parsed `reply`) as the session takes it in; none when it carries no
// usable sync key.
std::optional<SyncReply> ReadSyncReply(std::string_view reply, const JsonDocument& doc);

// `chats` followed by the names of `waiting` (ChatsToRefresh's form) that it lacks.
std::string AppendWaitingChats(std::string chats, std::string_view waiting);

}  // namespace wxp::wechat

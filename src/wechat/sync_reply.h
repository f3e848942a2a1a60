#pragma once
// Reading a webwxsync reply, apart from the exchange, without building a tree of it: a reply
// can hold a hundred thousand messages, and only a few members of each are used. One pass reads
// what the session takes in (the outcome, the new key, the chats to refresh); another hands the
// messages on in batches as they are read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/msg_type.h"

namespace wxp::wechat {

// One new message of a webwxsync reply.
struct IncomingMessage {
    std::string MsgId;         // the service's id of the message (digits)
    std::string FromUserName;  // for a friend request: the asker's user name
    std::string ToUserName;
    std::string Content;   // exactly as received
    MsgType Type{};        // any number the reply carried; one out of range is 0
    std::string Ticket;    // friend requests only
    std::string NickName;  // friend requests only, cleaned
};

// The service's sync keys have more pairs than this; a shorter key is one it would not accept
// (and one that it never hands out on a working session).
inline constexpr long kMinSyncKeyPairs = 4;

// Messages are handed on at most this many at a time, so that what is held at once stays small
// and a stop is seen between two batches.
inline constexpr std::size_t kSyncBatchSize = 500;

// Everything of a reply except its messages.
struct SyncReplySummary {
    bool complete = false;  // the whole text is one JSON object
    bool hasRet = false;    // BaseResponse is an object whose Ret is a number
    double ret = 0;
    std::string syncKey;  // SyncKeyText's form
    long keyPairs = 0;    // elements of SyncKey.List
    std::string chats;    // ChatsToRefresh's form: the groups named, then the status notice's chats
    std::size_t messages = 0;  // elements of AddMsgList (the last, when the member repeats)
    // AddMsgList members of the reply: as a document reader takes a repeated member, only the
    // last one's messages are the reply's.
    std::size_t messageLists = 0;
};

// Says whether reading may go on; asked now and then during a long read.
using KeepReading = std::function<bool()>;

// Reads the reply once. A read that `keepReading` cut short is not complete.
SyncReplySummary SummarizeSyncReply(std::string_view reply, const KeepReading& keepReading = {});

// Hands the messages of AddMsgList to `sink` in order, at most kSyncBatchSize at a time (the sink
// may take them out of the vector). False when the sink answered false (it is not called again),
// `keepReading` answered false (asked between batches and every few thousand parse events
// within one) or the text is not complete JSON; true when every message was handed on.
// `messageList` is the summary's messageLists, which saves counting them first; only that
// AddMsgList member's messages are handed on.
using MessageSink = std::function<bool(std::vector<IncomingMessage>&)>;
inline constexpr std::size_t kCountMessageLists = 0;
bool ReadSyncMessages(std::string_view reply, const MessageSink& sink,
                      std::size_t messageList = kCountMessageLists,
                      const KeepReading& keepReading = {});

struct SyncReply {
    std::string syncKey;
    std::string chats;
    std::vector<IncomingMessage> messages;
};

// The reply as the session takes it in, all at once (for tools and tests); none when it is not
// complete JSON or carries no usable sync key.
std::optional<SyncReply> ReadSyncReply(std::string_view reply);

// `chats` followed by the names of `waiting` (ChatsToRefresh's form) that it lacks.
std::string AppendWaitingChats(std::string chats, std::string_view waiting);

}  // namespace wxp::wechat

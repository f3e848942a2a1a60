#pragma once
// Pieces the outgoing bodies share: ids, text members stored as typed, numbers from text and
// the service's sync key. Internal to the actions, the request builder, the session
// initialisation and the message sync.

#include <string>
#include <string_view>

#include "data/clock.h"
#include "data/json_document.h"
#include "data/msg_type.h"

namespace wxp::wechat::detail {

// "e" followed by 15 random digits; the service wants a fresh one per request and keeps none.
std::string NewDeviceId();

// The 13-digit millisecond time stamp followed by 4 random digits: LocalID and ClientMsgId.
std::string NewMessageId(Clock& clock);

// Decimal text as a JSON number (the uin, time stamps, sync key pairs); text that is not a
// number gives 0.
double NumberFromText(std::string_view text);

// Stores `value` at `path` as a string exactly as given. JsonDocument::Set reads backslash
// escapes, which would drop or change a backslash the user typed.
void SetVerbatim(JsonDocument& doc, std::string_view path, std::string_view value);

// The body of a sent message after its BaseRequest: "Msg" with Type, `field` holding `value` as
// typed, FromUserName, ToUserName, and the message id as LocalID and ClientMsgId (a new one
// when `messageId` is empty); then "Scene": 0. In that order.
void SetOutgoingMessage(JsonDocument& doc, Clock& clock, MsgType type, std::string_view field,
                        std::string_view value, std::string_view fromUserName,
                        std::string_view toUserName, std::string_view messageId = {});

// Key "_" Val for every pair of the reply's "SyncKey"."List", joined by "|" (SyncKeyText's form).
std::string SyncKeyText(const JsonDocument& reply);

// `chats` (ChatsToRefresh's form) with every group named anywhere in `reply` that it lacks put
// in front, the last one named first.
std::string PrependNamedGroups(std::string_view reply, std::string chats);

}  // namespace wxp::wechat::detail

#pragma once
// What a message of the web protocol is: the MsgType of a received message and the Type of an
// outgoing one. The wire may carry any number, so a value not named here is a MsgType too
// (the underlying type is fixed, which makes every 32-bit value representable); code never
// assumes a received value is one of the names.

#include <cstdint>

namespace wxp {

enum class MsgType : std::int32_t {
    Text = 1,
    Image = 3,
    Voice = 34,
    FriendRequest = 37,
    PossibleFriend = 40,
    Card = 42,
    Video = 43,
    Emoticon = 47,
    Location = 48,
    App = 49,  // link, file, transfer
    VoipMessage = 50,
    StatusNotify = 51,
    VoipNotify = 52,
    VoipInvite = 53,
    ShortVideo = 62,
    SystemNotice = 9999,
    SystemText = 10000,  // grey text in the chat: red packets, new friends, group joins
    Recall = 10002,
};

// The number the wire carries.
constexpr std::int32_t ToNumber(MsgType type) {
    return static_cast<std::int32_t>(type);
}

}  // namespace wxp

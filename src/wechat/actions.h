#pragma once
// Implemented by the actions helper: send_text.cpp, accept_friend.cpp, send_image.cpp,
// group_invite.cpp, remark_name.cpp.

#include <string>
#include <string_view>

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Sends a text message. The receiver gets `text` exactly as typed, backslashes included. `text`
// is in and out: on return each CR and LF in it is written as the two characters \r or \n, the
// one-line form callers show (the event log). 1 when the service accepted it, else 0.
int SendText(WeChatContext& ctx, std::string& text, std::string_view fromUserName,
             std::string_view toUserName);

// Accepts a friend request. 1 when the service accepted, else 0.
int AcceptFriend(WeChatContext& ctx, std::string_view userName, std::string_view ticket);

// Uploads `picture` (the whole file's bytes) and sends it as an image message. 1 when the image
// message was accepted, 0 when the upload or the message failed.
//
// An empty `picture` gives 0 at once and sends nothing. Callers read the file themselves and must
// tell an unreadable file apart before calling: a 0 from here means the service refused or could
// not be reached, which may count against the receiver; a file that could not be read says
// nothing about the receiver and must not.
int SendImage(WeChatContext& ctx, std::string_view toUserName, std::string_view picture);

// Invites the user into each group of `groupNames` (names as the group list shows them) and
// writes one prompt line per group found. A single name costs no wait; a ","-separated list
// waits 20 s after every piece, found or not, the last one included, so the calling worker is
// blocked for pieces × 20 s (ended early at shutdown).
void InviteToGroup(WeChatContext& ctx, std::string_view userName, std::string_view groupNames);

// Invites one user into one group. 1 when the service accepted, else 0.
int InviteMember(WeChatContext& ctx, std::string_view userName, std::string_view groupUserName);

// Sets a contact's remark name. 1 when the service accepted, else 0.
int SetRemarkName(WeChatContext& ctx, std::string_view userName, std::string_view remarkName);

}  // namespace wxp::wechat

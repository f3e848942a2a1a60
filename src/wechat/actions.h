#pragma once
// Implemented by the actions helper: send_text.cpp, accept_friend.cpp, send_image.cpp,
// group_invite.cpp, remark_name.cpp.

#include <string>
#include <string_view>

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Sends a text message. `text` is in and out: on return it holds the form that was put into the
// body, line breaks written as backslash sequences. 1 when the service accepted it, else 0.
int SendText(WeChatContext& ctx, std::string& text, std::string_view fromUserName,
             std::string_view toUserName);

// Accepts a friend request. 1 when the service accepted, else 0.
int AcceptFriend(WeChatContext& ctx, std::string_view userName, std::string_view ticket);

// Uploads `picture` (the whole file's bytes) and sends it as an image message. 1 when the image
// message was accepted, 0 when the upload or the message failed (or `picture` is empty).
int SendImage(WeChatContext& ctx, std::string_view toUserName, std::string_view picture);

// Invites the user into each group of `groupNames` found in the group list, with a 20 s wait
// after each; one prompt line per group found.
void InviteToGroup(WeChatContext& ctx, std::string_view userName, std::string_view groupNames);

// Invites one user into one group. 1 when the service accepted, else 0.
int InviteMember(WeChatContext& ctx, std::string_view userName, std::string_view groupUserName);

// Sets a contact's remark name. 1 when the service accepted, else 0.
int SetRemarkName(WeChatContext& ctx, std::string_view userName, std::string_view remarkName);

}  // namespace wxp::wechat

#pragma once
// Implemented by the login helper: session_init.cpp.

#include <string>

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Turns the confirmed login's redirect address into a working session: credentials, webwxinit,
// sync key, own user, head image, chats to refresh. True when the session is usable; then
// `nickName` and `headImage` (image bytes) are filled.
bool InitSession(WeChatContext& ctx, std::string& nickName, std::string& headImage);

}  // namespace wxp::wechat

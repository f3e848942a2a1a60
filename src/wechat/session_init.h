#pragma once
// The web session's initialisation after a confirmed login.

#include <string>

#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Turns the confirmed login's redirect address into a working session: credentials, webwxinit,
// sync key, own user, head image, chats to refresh. True when the session is usable; then
// `nickName` and `headImage` (image bytes) are filled.
bool InitSession(WeChatContext& ctx, std::string& nickName, std::string& headImage);

// The part of InitSession after the credential page: webwxinit with the session's credentials
// and web host (up to `tries` times), then the sync key, own user, head image and chats to
// refresh. Also resumes a kept session. A reply without the own nick name is a broken one.
ExchangeResult InitWithCredentials(WeChatContext& ctx, int tries, std::string& nickName,
                                   std::string& headImage);

}  // namespace wxp::wechat

#pragma once
// Implemented by the login helper: login_driver.cpp.

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Carries one login from the QR code on screen to a usable session with loaded contacts and a
// first message sync. Holds LoginInProgress while it works. Returns when the login is complete
// or shutdown was requested.
void LoginDriver(WeChatContext& ctx);

}  // namespace wxp::wechat

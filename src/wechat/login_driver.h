#pragma once
// The login from QR code to loaded lists, and what follows every successful init.

#include <string>
#include <string_view>

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Carries one login from the QR code on screen to a usable session with loaded contacts and a
// first message sync. Holds LoginInProgress while it works. Returns when the login is complete
// or shutdown was requested.
void LoginDriver(WeChatContext& ctx);

// Asks for a new QR code, shows it in the picture box and announces it (OnQrCodeReady).
// `afterSignOut`: the code replaces a session that was working.
void OfferQrCode(WeChatContext& ctx, bool afterSignOut = false);

// Tells the listeners that the login is complete (OnLoginCompleted), with the lists' counts.
void AnnounceLoginCompleted(WeChatContext& ctx, bool resumed);

// What follows a successful init, for a new login and a resumed one alike: the login's notice
// (resumed or not), the own account, the lists with their counts line and a first message sync.
// Ends by clearing LoginInProgress and then, when the lists are in, announcing the completed login.
void FinishLogin(WeChatContext& ctx, const std::string& nick, const std::string& headImage,
                 bool resumed);

}  // namespace wxp::wechat

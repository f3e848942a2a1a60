#pragma once
// The QR-code login: asking for a code, polling until the phone confirms, the credentials.

#include <string>

#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Starts a new login on the service (first visit with a fresh cookie jar, jslogin, QR image)
// and returns the QR image bytes as served (empty when the exchanges failed). Sets Uuid.
std::string RequestQrCode(WeChatContext& ctx);

// One poll of the login state of the session's Uuid: "408" (not used, a new code is wanted),
// "400" (the code expired), "201", "200" or "0". On "201"
// `avatar` receives the Base64 text of the phone owner's avatar; on "200" RedirectUrl, WebHost
// and PushHost are set.
// Includes a 1000 ms wait.
std::string PollLoginState(WeChatContext& ctx, std::string& avatar);

// Polls until the phone confirms (then RedirectUrl, WebHost and PushHost hold the new
// session's values and true is returned), updating the picture box and the prompt box on the
// way. Returns false only when shutdown was requested.
bool WaitForConfirmation(WeChatContext& ctx);

}  // namespace wxp::wechat

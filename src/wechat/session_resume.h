#pragma once
// Bringing back a session kept from an earlier run: first without the phone (webwxinit with the
// kept credentials), then with a confirmation on the phone that needs no scan.

#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

// webwxinit with the credentials, cookies and web host already restored into the session. On
// success the session goes on as after a new login: "已恢复上次的登录", the own account, the
// lists with their counts line and a first sync (LoginInProgress is cleared at the end).
// Otherwise nothing is shown and the outcome tells whether the service refused the session.
ExchangeResult ResumeSession(WeChatContext& ctx);

enum class PushLogin {
    Started,      // the phone asks its owner; the session's Uuid is the login to poll
    Refused,      // the service answered, but has no session of this account to revive
    Unreachable,  // no usable answer came
};

// Asks the service to have the phone confirm a new web login of the restored session's account,
// with the session's cookies. On Started the prompt box says "请在手机上确认登录" and the
// session's Uuid is set for WaitForConfirmation.
PushLogin RequestPushLogin(WeChatContext& ctx);

}  // namespace wxp::wechat

#pragma once
// A sign-out as the session learns of it: from the sync check, or from an action's reply, which
// the sync check then confirms (the service answers a send with a sign-out code now and then on a
// session that lives on).

#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

// The sign-out path: the prompt line, outgoing work held (the model's session state), answering
// held, and on the login worker a new QR code and a login driver waiting for its scan. Runs once
// per session, whichever thread finds the sign-out first; a later call while that login is under
// way does nothing.
void HandleSignOut(WeChatContext& ctx);

// An action's result as the session takes it. A sign-out code is asked about at once with a sync
// check: when the session has ended, the sign-out path runs and the result stays SignedOut (the
// work waits for the next login); when it lives on, the result becomes BrokenReply (this attempt
// failed, and nothing about the target is implied) and work goes on. Any other result is
// returned as it is.
ExchangeResult ConfirmSignOut(WeChatContext& ctx, ExchangeResult result);

}  // namespace wxp::wechat

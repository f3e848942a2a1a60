#include "wechat/sign_out.h"

#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"

namespace wxp::wechat {

void HandleSignOut(WeChatContext& ctx) {
    WebSession& session = ctx.session;
    // The sync loop and a sender confirming its reply may find the same sign-out at once; the
    // first one through handles it. Set before anything else: the loop must not check with the
    // ended session between now and the new driver's first step.
    if (session.LoginInProgress.exchange(true)) return;
    ctx.Notify(domain::notice::SignedOut{});
    // Outgoing work stops at once and waits for the next login.
    ctx.Model().running.SetSession(domain::SessionState::SignedOut);
    // Nobody is signed in any more; the new QR code must not sit under the old name.
    ctx.Model().account.SetName({});
    session.ContactsPending = false;
    session.Events().ForEach([](SessionListener& l) { l.OnSignedOut(); });
    // Answering stays on and runs again after the next login; the engine hears the hold and
    // ends its wait.
    ctx.Model().running.HoldAnswering();
    ctx.Notify(domain::notice::AutoReplyStopped{});
    // The new QR code and the wait for its scan belong to the login worker, whichever thread
    // found the sign-out: a sender goes back to its own work at once.
    ctx.Workers().StartThread(runtime::ThreadSlot::Login, [&ctx] {
        OfferQrCode(ctx, /*afterSignOut=*/true);
        if (!ctx.Workers().ShutdownRequested()) LoginDriver(ctx);
    });
}

ExchangeResult ConfirmSignOut(WeChatContext& ctx, ExchangeResult result) {
    if (!result.SignedOut()) return result;
    WebSession& session = ctx.session;
    // Senders that meet one sign-out at once ask once: the later ones find it decided.
    std::lock_guard asking(session.SignOutCheck);
    // Already known (or a login is replacing the session): nothing to ask.
    if (ctx.SessionEnded() || session.LoginInProgress) return result;
    const int check = SyncCheck(ctx);
    // A stop cut the check short: the work is to be done after the next start, not failed.
    if (ctx.Workers().ShutdownRequested()) return result;
    if (check == kSyncCheckSignedOut) {
        HandleSignOut(ctx);
        return result;
    }
    // The check found the session alive (or could not reach the service, which says nothing
    // of a sign-out either): this attempt failed, the next one goes out as usual.
    result.outcome = Outcome::BrokenReply;
    return result;
}

}  // namespace wxp::wechat

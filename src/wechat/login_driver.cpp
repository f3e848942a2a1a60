#include "wechat/login_driver.h"

#include <string>
#include <vector>

#include "wechat/contacts.h"
#include "wechat/endpoints.h"
#include "wechat/event_log.h"
#include "wechat/login.h"
#include "wechat/message_sync.h"
#include "wechat/session_init.h"
#include "wechat/session_retry.h"
#include "wechat/sync_loop.h"

namespace wxp::wechat {

void LoginDriver(WeChatContext& ctx) {
    WebSession& session = ctx.session;
    runtime::Workers& workers = ctx.Workers();

    // Set before anything else and cleared only after the first sync: the sync loop must not
    // check with credentials that are being replaced.
    session.LoginInProgress = true;

    std::string nick;
    std::string headImage;
    // A failed initialisation (a refused account, a broken reply) is not the end: the user gets
    // a new QR code and can try again without restarting. The flag stays set meanwhile.
    for (;;) {
        if (!WaitForConfirmation(ctx)) return;
        if (InitSession(ctx, nick, headImage)) break;
        ctx.Notify(domain::notice::LoginFailed{});
        if (workers.ShutdownRequested()) return;
        OfferQrCode(ctx);
    }

    FinishLogin(ctx, nick, headImage, false);
}

void OfferQrCode(WeChatContext& ctx, bool afterSignOut) {
    QrCodeReady ready;
    ready.image = RequestQrCode(ctx);
    ctx.Model().account.SetPicture(ready.image);
    // No code could be had: there is nothing to scan, and the login asks again later.
    const std::string uuid = ctx.session.Uuid();
    if (uuid.empty()) return;
    ready.loginAddress = LoginAddress(ctx.endpoints.QrImageHost, uuid);
    ready.wasSignedIn = afterSignOut;
    ctx.session.Events().ForEach([&](SessionListener& l) { l.OnQrCodeReady(ready); });
}

void AnnounceLoginCompleted(WeChatContext& ctx, bool resumed) {
    const domain::Model& model = ctx.Model();
    const LoginCompleted done{model.friends.Count(), model.groups.Count(), resumed};
    ctx.Model().running.SetSession(domain::SessionState::SignedIn);
    ctx.session.Events().ForEach([&](SessionListener& l) { l.OnLoginCompleted(done); });
}

void FinishLogin(WeChatContext& ctx, const std::string& nick, const std::string& headImage,
                 bool resumed) {
    WebSession& session = ctx.session;
    domain::Model& model = ctx.Model();
    runtime::Workers& workers = ctx.Workers();

    // Credentials and init are in place: outgoing work may use the session again, but work that
    // walks the lists waits for the login to complete.
    model.running.SetSession(domain::SessionState::Resuming);
    if (resumed) {
        ctx.Notify(domain::notice::LoginResumed{});
    } else {
        ctx.Notify(domain::notice::LoginSucceeded{});
    }
    model.account.SetName(nick);
    model.account.SetPicture(headImage);

    // Contacts of an earlier account must not survive into this one; the keys change with
    // each login anyway.
    model.groups.Clear();
    model.friends.Clear();
    ctx.Notify(domain::notice::LoadingContacts{});

    // Lists that could not be loaded are said so, never shown as "0个好友"; the sync loop asks
    // for them again until they are in and then writes the counts line.
    const bool loaded = LoadContactLists(ctx, kSessionStepTries);
    if (workers.ShutdownRequested()) return;
    session.ContactsPending = !loaded;
    if (!loaded) ctx.Notify(domain::notice::ContactsLoadFailed{});

    // The first sync names chats the contact list lacked: what it adds comes after the counts
    // line, which is then completed by a line for each. Without a counts line (the lists did
    // not load) the one written later counts them.
    if (TakeNews(ctx) == 1)
        RefreshGroupList(ctx, loaded ? NewGroupsLine::Say : NewGroupsLine::Quiet);

    session.LoginInProgress = false;
    // Only now: what listeners do next (tick targets, start work) needs the session let go.
    if (loaded) AnnounceLoginCompleted(ctx, resumed);
}

}  // namespace wxp::wechat

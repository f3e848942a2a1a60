#include "program/session_keeper.h"

#include "data/atomic_file.h"
#include "wechat/session_resume.h"

namespace wxp::program {

namespace {

// Equal but for when they were taken: nothing new to write.
bool SameValues(const wechat::SavedSession& a, const wechat::SavedSession& b) {
    const auto& x = a.credentials;
    const auto& y = b.credentials;
    return a.cookies == b.cookies && a.redirectUrl == b.redirectUrl && a.webHost == b.webHost &&
           a.pushHost == b.pushHost && a.ownUserName == b.ownUserName && a.syncKey == b.syncKey &&
           x.Uin == y.Uin && x.Sid == y.Sid && x.Skey == y.Skey && x.PassTicket == y.PassTicket &&
           x.DataTicket == y.DataTicket;
}

// Said once when the kept file is there but cannot be used (then deleted; a QR code follows).
domain::Notice UnreadableSessionNotice(const std::filesystem::path& file,
                                       std::string_view problem) {
    return domain::notice::SessionFileUnreadable{file.string(), std::string(problem)};
}

}  // namespace

SessionKeeper::SessionKeeper(wechat::WeChatContext& ctx, std::filesystem::path file)
    : ctx_(ctx), file_(std::move(file)) {
    ctx_.session.Events().Attach(*this);
}

SessionKeeper::~SessionKeeper() {
    ctx_.session.Events().Detach(*this);
}

KeptLogin SessionKeeper::TryResume() {
    std::string problem;
    const std::optional<wechat::SavedSession> saved =
        wechat::ReadSessionFile(file_.string(), &problem);
    if (!problem.empty()) {
        // Nothing in it can be trusted, and keeping it would fail every start the same way.
        wechat::DeleteSessionFile(file_.string());
        ctx_.Notify(UnreadableSessionNotice(file_, problem));
    }
    if (!saved) return KeptLogin::None;
    wechat::RestoreSession(ctx_.session, *saved, ctx_.endpoints);
    // A file naming a host outside the service's would send the cookies there.
    if (!wechat::HostAllowed(ctx_.endpoints, ctx_.session.WebHost())) {
        wechat::DeleteSessionFile(file_.string());
        return KeptLogin::None;
    }

    const wechat::ExchangeResult resumed = wechat::ResumeSession(ctx_);
    if (resumed.Ok()) return KeptLogin::Resumed;
    if (ctx_.Workers().ShutdownRequested()) return KeptLogin::None;

    switch (wechat::RequestPushLogin(ctx_)) {
        case wechat::PushLogin::Started:
            return KeptLogin::PushLogin;
        case wechat::PushLogin::Refused:
            // Neither the session nor the account's phone takes it back: it is worth nothing
            // but a risk now.
            wechat::DeleteSessionFile(file_.string());
            return KeptLogin::None;
        case wechat::PushLogin::Unreachable:
            break;
    }
    // A session the service refused cannot come back whatever the phone says; one that merely
    // went unanswered may still be good at the next start.
    if (resumed.SignedOut()) wechat::DeleteSessionFile(file_.string());
    return KeptLogin::None;
}

void SessionKeeper::WriteLocked(std::chrono::system_clock::time_point now) {
    wechat::SavedSession saved = wechat::CaptureSession(ctx_.session, now);
    if (!saved.Usable()) return;
    if (written_ && SameValues(*written_, saved)) return;
    const std::string dir = file_.parent_path().string();
    if (!dir.empty() && !MakeDirectories(dir, 0700)) return;
    if (wechat::WriteSessionFile(file_.string(), saved)) written_ = std::move(saved);
}

void SessionKeeper::WriteNow() {
    std::lock_guard lock(mutex_);
    if (signedIn_) WriteLocked(ctx_.GetClock().Now());
}

void SessionKeeper::OnLoginCompleted(const wechat::LoginCompleted& /*event*/) {
    std::lock_guard lock(mutex_);
    signedIn_ = true;
    // A new login always gets its own file, whatever an earlier one left.
    written_.reset();
    WriteLocked(ctx_.GetClock().Now());
}

void SessionKeeper::OnSignedOut() {
    std::lock_guard lock(mutex_);
    signedIn_ = false;
    written_.reset();
    wechat::DeleteSessionFile(file_.string());
}

void SessionKeeper::OnSyncCheck(std::chrono::system_clock::time_point when) {
    std::lock_guard lock(mutex_);
    // A check is answered only while a session is in use, also one whose lists did not load.
    signedIn_ = true;
    // A clock set back since the last write counts as due: otherwise the file would stay
    // behind until the clock has caught up again, hours perhaps.
    if (written_ && when >= written_->savedAt && when - written_->savedAt < kSessionWriteInterval)
        return;
    WriteLocked(when);
}

void ForgetKeptSession(const std::filesystem::path& dataDir) {
    wechat::DeleteSessionFile((dataDir / kSessionFileName).string());
}

}  // namespace wxp::program

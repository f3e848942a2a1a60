#include "program/login_watch.h"

#include "wechat/web_session.h"

namespace wxp::program {

LoginWatch::LoginWatch(wechat::WebSession& session) : session_(session) {}

void LoginWatch::Start() {
    if (thread_) return;
    thread_.emplace("login-watch", [this](std::stop_token) { Round(); });
    session_.Events().Attach(*this);
}

LoginWatch::~LoginWatch() {
    Stop();
}

std::uint64_t LoginWatch::Handled() const {
    std::lock_guard lock(mutex_);
    return handled_;
}

void LoginWatch::Stop() {
    session_.Events().Detach(*this);
    if (thread_) thread_->Stop();
}

void LoginWatch::OnLoginCompleted(const wechat::LoginCompleted&) {
    {
        std::lock_guard lock(mutex_);
        ++completed_;
    }
    // Attached only while the thread exists.
    thread_->Wake();
}

void LoginWatch::Round() {
    std::uint64_t completed = 0;
    {
        std::lock_guard lock(mutex_);
        // A completion that came while the last round ran was acted on by it.
        if (completed_ == handled_) return;
        completed = completed_;
    }
    // The completion is sent after the login let go; a login under way again means a sign-out
    // came since, and that login's own completion follows.
    if (!session_.LoginInProgress) {
        listeners_.ForEach([&](AfterLoginListener& l) { l.AfterLogin(completed); });
    }
    std::lock_guard lock(mutex_);
    handled_ = completed;
}

AfterLoginCall::AfterLoginCall(LoginWatch& watch, std::function<void(std::uint64_t)> work)
    : watch_(watch), work_(std::move(work)) {
    watch_.Listeners().Attach(*this);
}

AfterLoginCall::~AfterLoginCall() {
    watch_.Listeners().Detach(*this);
}

}  // namespace wxp::program

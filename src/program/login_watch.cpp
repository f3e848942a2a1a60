#include "program/login_watch.h"

#include "wechat/web_session.h"

namespace wxp::program {

LoginWatch::LoginWatch(wechat::WebSession& session) : session_(session) {}

void LoginWatch::Start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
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
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void LoginWatch::OnLoginCompleted(const wechat::LoginCompleted&) {
    {
        std::lock_guard lock(mutex_);
        ++completed_;
    }
    changed_.notify_all();
}

void LoginWatch::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!changed_.wait(lock, stop, [this] { return completed_ > handled_; })) return;
        const std::uint64_t completed = completed_;
        lock.unlock();
        // The completion is sent after the login let go; a login under way again means a
        // sign-out came since, and that login's own completion follows.
        if (!session_.LoginInProgress) {
            listeners_.ForEach([&](AfterLoginListener& l) { l.AfterLogin(completed); });
        }
        lock.lock();
        handled_ = completed;
    }
}

AfterLoginCall::AfterLoginCall(LoginWatch& watch, std::function<void(std::uint64_t)> work)
    : watch_(watch), work_(std::move(work)) {
    watch_.Listeners().Attach(*this);
}

AfterLoginCall::~AfterLoginCall() {
    watch_.Listeners().Detach(*this);
}

}  // namespace wxp::program

#include "program/login_watch.h"

#include <chrono>

#include "state/window_state.h"
#include "wechat/web_session.h"

namespace wxp::program {

LoginWatch::LoginWatch(state::WindowState& window, wechat::WebSession& session,
                       std::function<void(std::uint64_t)> afterLogin)
    : window_(window), session_(session), afterLogin_(std::move(afterLogin)) {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    session_.Events().Attach(*this);
}

LoginWatch::~LoginWatch() {
    session_.Events().Detach(*this);
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

// The work is not done from inside the notification: the login's thread sends it, and the
// work writes the window state and starts workers.
void LoginWatch::OnLoginCompleted(const wechat::LoginCompleted&) {
    {
        std::lock_guard lock(mutex_);
        ++loaded_;
    }
    changed_.notify_all();
}

void LoginWatch::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!changed_.wait(lock, stop, [this] { return loaded_ > handled_; })) return;
        // The lists are in before the login's first message sync; the flag is the
        // driver's own and has no notification, so it is looked at every few milliseconds.
        while (session_.LoginInProgress) {
            changed_.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
            if (stop.stop_requested()) return;
        }
        const std::uint64_t loaded = loaded_;
        lock.unlock();
        afterLogin_(loaded);
        lock.lock();
        handled_ = loaded;
    }
}

}  // namespace wxp::program

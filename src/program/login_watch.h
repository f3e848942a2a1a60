#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "wechat/session_events.h"

namespace wxp::wechat {
class WebSession;
}

namespace wxp::state {
class WindowState;
}

namespace wxp::program {

// Calls `afterLogin` on a thread of its own once each login is complete: its lists are loaded
// (the session's LoginCompleted event) and the login driver has let go of the session, so the start
// button is accepted. Several loads in a row (a quick second login) are settled once, after the
// last. The argument counts the completed logins seen so far, from 1.
class LoginWatch final : private wechat::SessionListener {
  public:
    LoginWatch(state::WindowState& window, wechat::WebSession& session,
               std::function<void(std::uint64_t login)> afterLogin);
    ~LoginWatch() override;
    LoginWatch(const LoginWatch&) = delete;
    LoginWatch& operator=(const LoginWatch&) = delete;

  private:
    void OnLoginCompleted(const wechat::LoginCompleted& event) override;
    void Run(std::stop_token stop);

    state::WindowState& window_;
    wechat::WebSession& session_;
    const std::function<void(std::uint64_t)> afterLogin_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::uint64_t loaded_ = 0;
    std::uint64_t handled_ = 0;
    std::jthread thread_;
};

}  // namespace wxp::program

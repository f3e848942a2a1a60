#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "data/observers.h"
#include "data/worker_thread.h"
#include "wechat/session_events.h"

namespace wxp::wechat {
class WebSession;
}

namespace wxp::program {

// What a front end does once a login is complete (tick targets, start work).
class AfterLoginListener {
  public:
    virtual ~AfterLoginListener() = default;
    // `login` counts the completed logins seen so far, from 1.
    virtual void AfterLogin(std::uint64_t login) = 0;
};

// The program's one place that acts on completed logins: calls its listeners on a thread of its
// own after each. The session's LoginCompleted comes on the thread of the login, which must not
// wait for work that changes the model and starts workers. Several completions in a row
// (a quick second login) are acted on once, after the last; one that a newer login has already
// overtaken (a sign-out right after it) is passed over, for its lists are being replaced.
class LoginWatch final : private wechat::SessionListener {
  public:
    explicit LoginWatch(wechat::WebSession& session);
    // Stop() if the owner has not.
    ~LoginWatch() override;
    LoginWatch(const LoginWatch&) = delete;
    LoginWatch& operator=(const LoginWatch&) = delete;

    // Listens to the session from now on. The session's listeners are called in the order they
    // were attached: those attached before have heard of a login before its work begins.
    void Start();

    // Attach and Detach from any thread; Detach waits for a call in flight.
    wxp::Observers<AfterLoginListener>& Listeners() { return listeners_; }

    // Completed logins whose listeners have been called (or passed over) so far.
    std::uint64_t Handled() const;

    // No login is acted on from now on; waits for the work in flight.
    void Stop();

  private:
    void OnLoginCompleted(const wechat::LoginCompleted& event) override;
    void Round();

    wechat::WebSession& session_;
    wxp::Observers<AfterLoginListener> listeners_;

    mutable std::mutex mutex_;
    std::uint64_t completed_ = 0;
    std::uint64_t handled_ = 0;
    std::optional<WorkerThread> thread_;  // from Start on
};

// Calls `work` after each completed login for as long as it lives.
class AfterLoginCall final : public AfterLoginListener {
  public:
    AfterLoginCall(LoginWatch& watch, std::function<void(std::uint64_t)> work);
    // Waits for a call in flight.
    ~AfterLoginCall() override;
    AfterLoginCall(const AfterLoginCall&) = delete;
    AfterLoginCall& operator=(const AfterLoginCall&) = delete;

  private:
    void AfterLogin(std::uint64_t login) override { work_(login); }

    LoginWatch& watch_;
    const std::function<void(std::uint64_t)> work_;
};

}  // namespace wxp::program

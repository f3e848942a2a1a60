#pragma once

#include <atomic>
#include <cstdint>

#include "domain/inbox.h"
#include "marketing/history.h"
#include "program/login_watch.h"
#include "wechat/web_session.h"

namespace wxp::program {

// Answers that the program's last stop cut short are answered after this run's first login:
// the kept history's records marked so go back into the inbox (and are answered when answering
// runs), each still continuing its record. The user names they were sent from belong to the
// session they came in, so that takes a resumed session; a login with a new scan leaves them as
// they are shown ("未处理") and no longer carried.
class CarriedAnswers final : private wechat::SessionListener, private AfterLoginListener {
  public:
    CarriedAnswers(wechat::WebSession& session, LoginWatch& logins, marketing::History& history,
                   domain::Inbox& inbox);
    ~CarriedAnswers() override;
    CarriedAnswers(const CarriedAnswers&) = delete;
    CarriedAnswers& operator=(const CarriedAnswers&) = delete;

  private:
    void OnLoginCompleted(const wechat::LoginCompleted& event) override;
    void AfterLogin(std::uint64_t login) override;

    wechat::WebSession& session_;
    LoginWatch& logins_;
    marketing::History& history_;
    domain::Inbox& inbox_;
    std::atomic<bool> lastResumed_{false};
    bool done_ = false;  // the LoginWatch's thread's alone
};

}  // namespace wxp::program

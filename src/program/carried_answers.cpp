#include "program/carried_answers.h"

namespace wxp::program {

CarriedAnswers::CarriedAnswers(wechat::WebSession& session, LoginWatch& logins,
                               marketing::History& history, domain::Inbox& inbox)
    : session_(session), logins_(logins), history_(history), inbox_(inbox) {
    // Ahead of the LoginWatch, which is attached when it starts: the flag is set before the
    // watch acts on the login.
    session_.Events().Attach(*this);
    logins_.Listeners().Attach(*this);
}

CarriedAnswers::~CarriedAnswers() {
    logins_.Listeners().Detach(*this);
    session_.Events().Detach(*this);
}

void CarriedAnswers::OnLoginCompleted(const wechat::LoginCompleted& event) {
    lastResumed_ = event.resumed;
}

void CarriedAnswers::AfterLogin(std::uint64_t) {
    if (done_) return;
    done_ = true;
    std::vector<domain::InboxEntry> carried = history_.CutShortEntries();
    if (carried.empty()) return;
    if (lastResumed_) {
        inbox_.AppendCarried(std::move(carried));
    } else {
        history_.Abandon(carried);
    }
}

}  // namespace wxp::program

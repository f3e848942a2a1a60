#pragma once

#include <string>
#include <utility>

#include "runtime/runtime.h"
#include "wechat/endpoints.h"
#include "wechat/web_session.h"

namespace wxp::wechat {

// What every WeChat routine works with: the one session record, the endpoint settings and the
// program's runtime (clock, model, workers). The program makes one; tests make their own,
// so no routine reaches for a global.
struct WeChatContext {
    WebSession& session;
    Endpoints endpoints;
    runtime::Runtime& runtime;

    runtime::Workers& Workers() const { return runtime.workers; }
    Clock& GetClock() const { return runtime.clock; }
    domain::Model& Model() const { return runtime.Model(); }
    // No request may go out: no login has given this session credentials yet, or the service
    // ended it. The model's session state is the one fact; the next login changes it.
    bool SessionEnded() const {
        return runtime.Model().running.Session() == domain::SessionState::SignedOut;
    }
    void Notify(const domain::Notice& notice) const { runtime.Notices().Publish(notice); }
};

}  // namespace wxp::wechat

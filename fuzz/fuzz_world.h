#pragma once
// A WeChat context without a service behind it, for the routines that only read replies and
// fill the window state. One per run: its workers start no thread until asked.

#include "data/clock.h"
#include "runtime/runtime.h"
#include "wechat/wechat_context.h"

namespace wxp::fuzz {

struct World {
    Clock& clock = SystemClock();
    state::WindowState window;
    runtime::Workers workers{clock};
    runtime::Runtime runtime{clock, window, workers};
    wechat::WebSession session;
    wechat::WeChatContext ctx{session, {}, runtime};

    void ClearLists() {
        window.friendList.Clear();
        window.groupList.Clear();
        window.eventLog.Clear();
    }
};

}  // namespace wxp::fuzz

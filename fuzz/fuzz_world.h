#pragma once
// A WeChat context without a service behind it, for the routines that only read replies and
// fill the window state. One per run: its workers start no thread until asked.

#include "app/runtime.h"
#include "data/clock.h"
#include "wechat/wechat_context.h"

namespace wxp::fuzz {

struct World {
    Clock& clock = SystemClock();
    app::WindowState window;
    app::Workers workers{clock};
    app::Runtime runtime{clock, window, workers};
    wechat::WebSession session;
    wechat::WeChatContext ctx{session, {}, runtime};

    void ClearLists() {
        window.friendList.Clear();
        window.groupList.Clear();
        window.eventLog.Clear();
    }
};

}  // namespace wxp::fuzz

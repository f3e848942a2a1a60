#pragma once
// The answering engine's setup over the window's lists and boxes, while flows, the friend
// list and the friend-request settings still live there.

#include <functional>
#include <string_view>

#include "marketing/auto_reply_engine.h"
#include "marketing/opt_out.h"
#include "state/window_state.h"

namespace wxp::marketing {

// Flows from 流程超级列表框 (rows that do not parse left out), acceptance from a_同意加好友选择框,
// the greeting from a_发送消息编辑框, accepted friends appended to 好友超级列表框, remark names
// from the lists; `answeredBefore` as given; opt-out keywords answered when `optOuts` is given (it
// must outlive the setup).
AnswerSetup WindowAnswerSetup(state::WindowState& window,
                              std::function<bool(std::string_view)> answeredBefore = {},
                              OptOutList* optOuts = nullptr);

}  // namespace wxp::marketing

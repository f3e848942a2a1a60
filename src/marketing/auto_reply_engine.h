#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "marketing/marketing_store.h"
#include "marketing/opt_out.h"
#include "marketing/pacer.h"
#include "wechat/wechat_context.h"

namespace wxp::marketing {

// Texts the engine writes into the event log and the prompt box.
inline constexpr std::string_view kSendFailedDetail = "发送失败，可能内容有违规字符";
inline constexpr std::string_view kHandledStatus = "已处理";
// The detail of a row whose answer the day's cap held back.
inline constexpr std::string_view kDailyCapDetail = "今日发送已达上限，未发送";
// The action of a row whose whole message asked for no more broadcasts.
inline constexpr std::string_view kOptOutAction = "退订";

// Waits of the engine, in milliseconds.
inline constexpr std::int64_t kEnginePassPauseMs = 2000;
inline constexpr std::int64_t kAcceptToGreetingPauseMs = 1000;
// Tries of one send that the service keeps refusing for frequency, before the row shows the
// failure.
inline constexpr int kEngineSendTries = 3;
// Beyond this size (GbkByteLength) the prompt box is cleared at the end of a pass.
inline constexpr long kPromptClearLimit = 5000;

// Which flow answers a message, and how its keyword text matched.
struct FlowMatch {
    std::size_t flow = 0;    // index in the flow list
    bool wholeText = false;  // true: the whole keyword text matched; false: one "|" keyword
};

// The first flow, in list order, whose keywords occur in `message` (case-sensitive). A keyword
// text with "|" is tried keyword by keyword first (a keyword of a flow whose action is neither
// sending nor inviting does not count), then as a whole. An empty keyword occurs in every
// non-empty message.
std::optional<FlowMatch> MatchMessage(std::string_view message,
                                      const std::vector<FlowRecord>& flows);

// The auto-reply engine's thread routine: takes the event-log rows one at a time from the
// cursor 日志记录编辑框 and answers them (friend requests, red packets, messages), until a pass
// begins with AutoReplyRunning clear or shutdown was requested. The 2000 ms pause follows a row
// that sent something and a pass that found no row; a row only marked is followed by the next
// at once. While the session is known to have ended it takes no row; a row whose first send met
// the sign-out is left untaken.
//
// The pacer spreads the pause after a row that sent and the invitations' pauses, and holds
// back every action over the day's cap of its kind (the row says kDailyCapDetail); quiet hours
// do not hold answers. Without a pacer the waits are exact and nothing is capped.
//
// With `optOuts`, a friend's message that is one opt-out keyword is answered (once) with the
// opt-out reply instead of by the flows, and the friend leaves the friend broadcasts; the flows
// still answer that friend's other messages.
void AutoReplyEngine(wechat::WeChatContext& ctx, Pacer* pacer = nullptr,
                     OptOutList* optOuts = nullptr);

}  // namespace wxp::marketing

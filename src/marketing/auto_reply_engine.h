#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/flows.h"
#include "marketing/content_template.h"
#include "marketing/pacer.h"
#include "wechat/wechat_context.h"

namespace wxp::marketing {

// Waits of the engine, in milliseconds.
inline constexpr std::int64_t kEnginePassPauseMs = 2000;
inline constexpr std::int64_t kAcceptToGreetingPauseMs = 1000;
// Tries of one send that the service refuses for frequency or that cannot reach it, before the
// entry shows the failure.
inline constexpr int kEngineSendTries = 3;

// Which flow answers a message, and how its keyword text matched.
struct FlowMatch {
    std::size_t flow = 0;    // index in the flows matched against
    bool wholeText = false;  // true: the whole keyword text matched; false: one "|" keyword
};

// The first flow, in list order, whose keywords occur in `message` (case-sensitive). An empty
// keyword occurs in every non-empty message.
std::optional<FlowMatch> MatchMessage(std::string_view message,
                                      const std::vector<domain::Flow>& flows);

// What the engine reads and changes besides the inbox and the session. Each is called on the
// engine's thread; an empty one reads as nothing (no flows, no greeting, acceptance off).
struct AnswerSetup {
    // The flows to try, in order; one snapshot a message, so an edit meanwhile never splits one.
    std::function<std::shared_ptr<const std::vector<domain::Flow>>()> flows;
    std::function<bool()> autoAcceptFriends;
    std::function<std::string()> greeting;
    // A friend request was accepted: the new friend (user name, name) joins the friend list.
    std::function<void(const std::string&, const std::string&)> friendAdded;
    // Whether the message with this MsgId was answered before (by an earlier run, say); the
    // engine itself remembers what it answered lately.
    std::function<bool(std::string_view)> answeredBefore;
    // The person a flow's text is filled in for (name, remark name), by user name and name.
    std::function<TemplateTarget(const std::string&, const std::string&)> whoIs;
    // A friend's message that asks for no more broadcasts (user name, name, message, now): the
    // reply to send, empty when the friend had opted out already; nothing when the message is
    // no opt-out.
    std::function<std::optional<std::string>(const std::string&, const std::string&,
                                             const std::string&,
                                             std::chrono::system_clock::time_point)>
        optOut;
    // Keeps the intent of the entry's answer (its message id, its sender) before its first
    // request goes out: false when it could not be kept, and then nothing goes out. Empty:
    // nothing is kept.
    std::function<bool(const domain::InboxEntry&)> keepIntent;
};

// How long the engine waits before it tries again to keep an intent that could not be kept.
inline constexpr std::int64_t kIntentRecheckMs = 10000;

// The auto-reply engine's thread routine: takes the inbox's entries one at a time, oldest
// first, and answers them (friend requests, red packets, messages), until answering stops or is
// held (domain::Running::Answering) or shutdown is requested. It is woken by the inbox: with
// nothing to do it does not run at all. The one wait of its own is the account's pacing after an
// entry on which it sent something (kEnginePassPauseMs, spread by the pacer); an entry only marked
// is followed by the next at once.
//
// Every message an entry sends carries a message id chosen once, before the first try, and kept
// with the entry's intent (AnswerSetup::keepIntent) before anything goes out; every try and a
// send again after a restart reuse it. A reply that shows Ret 0 is final. A send that got no
// reply after its request went out is tried again with the same id; the entry then shows it
// as maybe sent. When the intent cannot be kept (a full disk), nothing goes out: the entry waits,
// the pause is said once, and it is tried again every kIntentRecheckMs.
//
// While the session is known to have ended it takes nothing; an entry whose first send met the
// sign-out is put back for the next login. A message whose MsgId was answered before is marked
// but not answered again. When the program stops, the entry it was answering (unless part of
// its answer already took effect) and every entry still waiting are heard as cut short, to be
// answered after the next start.
//
// The pacer spreads the pause after a send and the invitations' pauses, and holds back every
// action over the day's cap of its kind; quiet hours do not hold answers. Without a pacer the
// waits are exact and nothing is capped.
void AutoReplyEngine(wechat::WeChatContext& ctx, const AnswerSetup& setup, Pacer* pacer = nullptr);

}  // namespace wxp::marketing

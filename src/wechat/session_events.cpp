/*
 * Turns each ActionKind into its short lowercase name, and reports a finished action to every
 * session listener before handing the same result back to the caller.
 */
#include "wechat/session_events.h"

namespace wxp::wechat {

std::string_view ActionName(ActionKind action) {
    switch (action) {
        case ActionKind::Text:
            return "text";
        case ActionKind::Picture:
            return "picture";
        case ActionKind::Invite:
            return "invite";
        case ActionKind::Accept:
            return "accept";
        case ActionKind::Remark:
            return "remark";
    }
    // All five kinds return inside the switch, so only a value outside the enum reaches this line,
    // and it reads as "text".
    return "text";
}

ExchangeResult AnnounceAction(SessionEvents& events, ActionKind action, std::string_view target,
                              ExchangeResult result) {
    const ActionDone event{action, std::string(target), result};
    events.ForEach([&](SessionListener& listener) { listener.OnActionDone(event); });
    return result;
}

}  // namespace wxp::wechat

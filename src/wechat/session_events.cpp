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
    return "text";
}

}  // namespace wxp::wechat

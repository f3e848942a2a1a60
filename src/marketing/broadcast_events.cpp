/*
 * Names a broadcast list in text: Group is "group", any other value "friend".
 */
#include "marketing/broadcast_events.h"

namespace wxp::marketing {

std::string_view BroadcastListName(BroadcastList list) {
    return list == BroadcastList::Group ? "group" : "friend";
}

}  // namespace wxp::marketing

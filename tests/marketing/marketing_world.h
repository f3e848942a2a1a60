#pragma once

// What the engine and broadcast tests share: a whole login through the login driver, a clock
// that records every wait and can be gated, a pacer with exact waits, and the sync loop's
// delivery of queued messages into the event log.

#include <vector>

#include "marketing/pacer.h"
#include "marketing/pacing.h"
#include "support/eventually.h"
#include "support/wechat_world.h"
#include "wechat/event_log.h"
#include "wechat/message_sync.h"

namespace wxp::marketing::testing {

using namespace std::chrono_literals;
using test::Eventually;

// Pacing whose waits are exactly the configured ones, so that a test knows each wait's length;
// the tests of the jitter set their own.
inline PacingSettings ExactPacing() {
    PacingSettings settings;
    settings.jitterPercent = 0;
    return settings;
}

struct MarketingWorld : test::WeChatWorld {
    MarketingWorld() : WeChatWorld({.realPause = 200us}) {}

    // Brings what the service queued into the event log, as the sync loop does.
    bool Deliver() {
        std::vector<wechat::IncomingMessage> messages;
        if (wechat::SyncMessages(ctx, messages) != 1) return false;
        wechat::AppendReceivedEvents(ctx, messages);
        return true;
    }

    // For the work that runs paced; it outlives that work (the tests shut the workers down
    // first).
    Pacer pacer{ExactPacing()};
};

}  // namespace wxp::marketing::testing

#pragma once
// What a broadcast does, as typed events: each send with its outcome (for the kept history and
// metrics) and where the run stands (for the progress line of each page and headless output).

#include <chrono>
#include <cstdint>
#include <string>

#include "data/observers.h"
#include "domain/broadcast_run.h"
#include "wechat/outcome.h"

namespace wxp::marketing {

using BroadcastList = domain::BroadcastList;
std::string_view BroadcastListName(BroadcastList list);  // "group", "friend"

struct BroadcastSend {
    BroadcastList list = BroadcastList::Group;
    std::string userName;
    std::string targetName;  // as the list shows it
    std::string content;
    wechat::ExchangeResult result;
    std::string clientMsgId;  // the message id it goes out with; empty for none chosen
    std::chrono::system_clock::time_point when;
};

using BroadcastPhase = domain::BroadcastPhase;

using BroadcastProgress = domain::BroadcastProgress;

// Calls come on the broadcast's worker thread; a listener must return quickly.
class BroadcastListener {
  public:
    virtual ~BroadcastListener() = default;
    virtual void OnBroadcastSend(const BroadcastSend& /*event*/) {}
    virtual void OnBroadcastProgress(const BroadcastProgress& /*event*/) {}
};

using BroadcastEvents = wxp::Observers<BroadcastListener>;

}  // namespace wxp::marketing

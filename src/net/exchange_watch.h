#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "net/http_request.h"

namespace wxp::net {

// A finished exchange as a watcher sees it.
struct FinishedExchange {
    std::string_view method;
    std::string_view address;  // as opened, query included
    int status = 0;            // 0 when no response came
    TransportFailure failure = TransportFailure::None;
};

using ExchangeWatcher = std::function<void(const FinishedExchange&)>;

// Lets a part of the program (the operators' metrics) follow the exchanges of every worker
// without the code that makes them knowing. `watcher` is called after each exchange of the
// process, on the thread that made it, until the returned handle is dropped; dropping it waits
// for calls in flight, so the watcher may refer to its owner. Keep watchers short: the
// exchange's thread runs them.
[[nodiscard]] std::shared_ptr<void> WatchExchanges(ExchangeWatcher watcher);

namespace detail {
void NotifyExchangeWatchers(const FinishedExchange& exchange);
}

}  // namespace wxp::net

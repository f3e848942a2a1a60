#pragma once

#include <memory>
#include <string>

#include "data/clock.h"
#include "program/metrics.h"
#include "state/window_state.h"
#include "wechat/web_session.h"

namespace wxp::program {

// Plain HTTP for the operator's monitoring, on one address only:
//   GET /metrics  every metric in the Prometheus text format;
//   GET /healthz  200 "ok" while signed in with a sync check answered within a minute, else
//                 503 and the reason in one line.
// It keeps `metrics` fed from what it can watch without the workers' help: the session's
// events (logins, sign-outs, answered sync checks, actions done), the rows the event log
// receives, and, at each scrape, the list sizes and the broadcast positions.
//
// Owns its thread; the destructor stops serving and joins it. Everything it is given must
// outlive it.
class MetricsServer {
  public:
    MetricsServer(Metrics& metrics, state::WindowState& window, wechat::WebSession& session,
                  Clock& clock);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Serves on `address` ("127.0.0.1:9464", "[::1]:9464"; port 0 picks a free one). False,
    // with the reason in `error`, when the address cannot be read or bound.
    bool Start(const std::string& address, std::string& error);
    // The port served on; 0 before a successful Start.
    int Port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wxp::program

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/clock.h"
#include "domain/model.h"
#include "program/connection_gate.h"
#include "program/metrics.h"
#include "wechat/web_session.h"

namespace wxp::program {

// Plain HTTP for the operator's monitoring, on one address only:
//   GET /metrics  every metric in the Prometheus text format;
//   GET /healthz  200 "ok" while signed in with a sync check answered within a minute or one
//                 under way (see Metrics::CheckHealth), else 503 and the reason in one line;
//   GET /livez    200 while the program's workers run, signed in or not (a liveness probe must
//                 not restart a program that waits for a scan), else 503.
// Only GET without a body is served: another method is answered 405, a body 413, neither
// read. Heads must arrive whole within a few seconds and a few kilobytes, and a bounded number
// of connections is open at once (see ConnectionGate), so idle or slow clients cannot keep an
// answer from others. With a token, every request must carry "Authorization: Bearer <token>";
// an address other than loopback is served only with one.
//
// It keeps `metrics` fed from what it can watch without the workers' help: the session's
// events (logins, sign-outs, answered sync checks, actions done), the rows the event log
// receives, and, at each scrape, the list sizes and the broadcast positions.
//
// Owns its threads; the destructor stops serving and joins them. Everything it is given must
// outlive it.
class MetricsServer {
  public:
    struct Access {
        std::string token;  // empty: no token asked for (loopback only)
        GateLimits limits;
    };

    MetricsServer(Metrics& metrics, domain::Model& model, wechat::WebSession& session,
                  Clock& clock);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // What /livez asks; before it is set, /livez answers 200 whenever it answers at all.
    void SetLiveness(std::function<bool()> alive);

    // Serves on `address` ("127.0.0.1:9464", "[::1]:9464"; port 0 picks a free one). False,
    // with the reason in `error`, when the address cannot be read or bound, or is not a
    // loopback address and `access` has no token (a token shorter than 16 characters is
    // refused too).
    bool Start(const std::string& address, std::string& error, const Access& access);
    bool Start(const std::string& address, std::string& error) {
        return Start(address, error, Access{});
    }
    // The port served on; 0 before a successful Start.
    int Port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wxp::program

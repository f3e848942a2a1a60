#include "program/metrics_server.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>

#include "state/event_log_row.h"

namespace wxp::program {
namespace {

constexpr const char* kPrometheusType = "text/plain; version=0.0.4; charset=utf-8";

struct ListenAddress {
    std::string host;
    int port = -1;
};

// "host:port", the host of an IPv6 address in brackets.
ListenAddress ParseAddress(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string portText = text.substr(colon + 1);
    int port = -1;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) {
        return {};
    }
    return {host, port};
}

}  // namespace

struct MetricsServer::Impl final : state::WindowObserver, wechat::SessionListener {
    Impl(Metrics& m, state::WindowState& w, wechat::WebSession& s, Clock& c)
        : metrics(m), window(w), session(s), clock(c) {
        window.observers.Attach(*this);
        session.Events().Attach(*this);
    }

    ~Impl() override {
        if (server) {
            // stop() does nothing before the listening loop runs, and a loop that starts after
            // it would never end: wait until it is up (or has given up).
            while (!server->is_running() && !listenReturned) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            server->stop();
        }
        if (thread.joinable()) thread.join();
        session.Events().Detach(*this);
        window.observers.Detach(*this);
    }

    void OnLoginCompleted(const wechat::LoginCompleted&) override { metrics.SetSignedIn(true); }

    void OnSignedOut() override { metrics.SetSignedIn(false); }

    void OnSyncCheck(std::chrono::system_clock::time_point when) override {
        // Only a session in use is answered, also one whose lists have not loaded yet (its
        // login completes once they do).
        metrics.SetSignedIn(true);
        metrics.NoteSyncCheck(when);
    }

    void OnActionDone(const wechat::ActionDone& event) override {
        metrics.CountSend(event.action, event.result.outcome);
    }

    void RowsAppended(const state::TableModel& list, std::size_t first,
                      std::size_t count) override {
        if (&list != &window.eventLog) return;
        for (std::size_t row = first; row < first + count; ++row) {
            const std::string kind = list.Cell(row, state::EventLogRow::kKind);
            if (kind == "收到消息") {
                metrics.CountEvent(Metrics::EventKind::Message);
            } else if (kind == "收到红包") {
                metrics.CountEvent(Metrics::EventKind::RedPacket);
            } else if (kind == "申请加好友") {
                metrics.CountEvent(Metrics::EventKind::FriendRequest);
            }
        }
    }

    // The gauges that are read from the window rather than counted.
    void Refresh() {
        metrics.SetContacts(window.friendList.RowCount(), window.groupList.RowCount());
        metrics.SetBroadcastPositions(window.model.groupRun.Position().target,
                                      window.model.friendRun.Position().target);
    }

    Metrics& metrics;
    state::WindowState& window;
    wechat::WebSession& session;
    Clock& clock;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> listenReturned{false};
    int port = 0;
};

MetricsServer::MetricsServer(Metrics& metrics, state::WindowState& window,
                             wechat::WebSession& session, Clock& clock)
    : impl_(std::make_unique<Impl>(metrics, window, session, clock)) {}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::Start(const std::string& address, std::string& error) {
    Impl& d = *impl_;
    if (d.server) {
        error = "already serving";
        return false;
    }
    const ListenAddress listen = ParseAddress(address);
    if (listen.port < 0 || listen.host.empty()) {
        error = "expected host:port, got \"" + address + "\"";
        return false;
    }
    auto server = std::make_unique<httplib::Server>();
    // Scrapes are rare and tiny: two threads are plenty, and fewer idle threads per account.
    server->new_task_queue = [] { return new httplib::ThreadPool(2); };
    // This library waits for a kept-alive connection's next request by polling it every few
    // milliseconds for seconds: a scraper that keeps its connection (as Prometheus does)
    // would wake the program a few hundred times after every scrape. One request per
    // connection costs the scraper a loopback connect instead.
    server->set_keep_alive_max_count(1);
    server->Get("/metrics", [&d](const httplib::Request&, httplib::Response& res) {
        d.Refresh();
        res.set_content(d.metrics.Render(d.clock.Now()), kPrometheusType);
    });
    server->Get("/healthz", [&d](const httplib::Request&, httplib::Response& res) {
        d.Refresh();
        const Metrics::Health health = d.metrics.CheckHealth(d.clock.Now());
        res.status = health.healthy ? 200 : 503;
        res.set_content(health.reason + "\n", "text/plain; charset=utf-8");
    });
    int port = listen.port;
    if (port == 0) {
        port = server->bind_to_any_port(listen.host);
    } else if (!server->bind_to_port(listen.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        error = "cannot listen on " + address;
        return false;
    }
    d.port = port;
    d.server = std::move(server);
    d.thread = std::thread([&d] {
        d.server->listen_after_bind();
        d.listenReturned = true;
    });
    return true;
}

int MetricsServer::Port() const {
    return impl_->port;
}

}  // namespace wxp::program

#include "program/metrics_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "domain/inbox.h"
#include "program/connection_gate.h"
#include "program/listen_address.h"
#include "views/event_log_row.h"

namespace wxp::program {
namespace {

constexpr const char* kPrometheusType = "text/plain; version=0.0.4; charset=utf-8";

// The numeric address the listening socket is bound to for `host` (the first the resolver
// gives, as the server library would take it); empty when it gives none. The check and the
// bind both use this text, so a name is judged by where it leads, not by how it reads.
std::string NumericAddressOf(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
    char text[NI_MAXHOST] = {};
    const bool named = ::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr,
                                     0, NI_NUMERICHOST) == 0;
    ::freeaddrinfo(found);
    return named ? std::string(text) : std::string();
}

// Compares in a time that does not depend on where the texts differ.
bool SameSecret(std::string_view given, std::string_view expected) {
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i]) ^
                static_cast<unsigned char>(expected.empty() ? 0 : expected[i % expected.size()]);
    }
    return diff == 0;
}

constexpr std::size_t kMinTokenLength = 16;

// A request read whole from memory: the gate has the head before anyone parses it, and the
// answer is collected to be sent afterwards.
class HeadStream final : public httplib::Stream {
  public:
    explicit HeadStream(std::string head) : in_(std::move(head)) {}
    bool is_readable() const override { return read_ < in_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, in_.size() - read_);
        in_.copy(ptr, n, read_);
        read_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    // No socket: the library would otherwise judge the descriptor's number.
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string& Answer() const { return out_; }

  private:
    std::string in_;
    std::size_t read_ = 0;
    std::string out_;
};

// The library's routing and replies, fed from the gate instead of its own accept loop (which
// would give every connection a thread for as long as the client cares to keep it).
class Router final : public httplib::Server {
  public:
    ~Router() override {
        if (svr_sock_ != INVALID_SOCKET) ::close(svr_sock_);
    }
    int ListenSocket() const { return svr_sock_; }
    std::string Answer(std::string head) {
        HeadStream stream(std::move(head));
        bool closed = false;
        process_request(stream, /*close_connection=*/true, closed, [](httplib::Request&) {});
        return stream.Answer();
    }
};

// Sends the whole answer unless the client stops reading for `limit`.
void SendAnswer(int socket, const std::string& answer, std::chrono::seconds limit) {
    timeval tv{static_cast<time_t>(limit.count()), 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(socket, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(socket, SHUT_WR);
}

}  // namespace

struct MetricsServer::Impl final : domain::InboxListener, wechat::SessionListener {
    Impl(Metrics& m, domain::Model& w, wechat::WebSession& s, Clock& c)
        : metrics(m), model(w), session(s), clock(c) {
        model.inbox.Listeners().Attach(*this);
        session.Events().Attach(*this);
    }

    ~Impl() override {
        // No new connection is handed on once the gate has stopped; the workers finish the
        // answers they have.
        if (gate) gate->Stop();
        if (workers) workers->shutdown();
        session.Events().Detach(*this);
        model.inbox.Listeners().Detach(*this);
    }

    void OnLoginCompleted(const wechat::LoginCompleted&) override { metrics.NoteLoginCompleted(); }

    void OnSignedOut() override { metrics.SetSignedIn(false); }

    void OnSyncCheck(std::chrono::system_clock::time_point when) override {
        // Only a session in use is answered, also one whose lists have not loaded yet (its
        // login completes once they do).
        metrics.SetSignedIn(true);
        metrics.NoteSyncCheck(when);
    }

    void OnSyncCheckSent(std::chrono::system_clock::time_point when) override {
        metrics.NoteSyncCheckSent(when);
    }

    void OnSyncCheckFailed(std::chrono::system_clock::time_point) override {
        metrics.NoteSyncCheckFailed();
    }

    void OnActionDone(const wechat::ActionDone& event) override {
        metrics.CountSend(event.action, event.result.outcome);
    }

    void OnAppended(const std::vector<domain::InboxEntry>& entries) override {
        // Entries carried over from an earlier run were counted when they arrived.
        for (const domain::InboxEntry& entry : entries)
            if (entry.carriedFrom == 0) metrics.CountEvent(EventKindOf(entry.event.kind));
    }
    void OnChanged(domain::InboxChange, const domain::InboxEntry&) override {}

    static Metrics::EventKind EventKindOf(domain::EventKind kind) {
        switch (kind) {
            case domain::EventKind::FriendRequest:
                return Metrics::EventKind::FriendRequest;
            case domain::EventKind::RedPacket:
                return Metrics::EventKind::RedPacket;
            case domain::EventKind::Text:
            case domain::EventKind::Picture:
                return Metrics::EventKind::Message;
        }
        return Metrics::EventKind::Message;
    }

    // The gauges that are read from the model rather than counted.
    void Refresh() {
        metrics.SetContacts(model.friends.Count(), model.groups.Count());
        metrics.SetBroadcastPositions(model.groupRun.Position().target,
                                      model.friendRun.Position().target);
    }

    // The status a request is refused with before anything of its body is read, or 0. Every
    // path is a GET without a body; with a token, the scraper must name it.
    int Refusal(const httplib::Request& req, httplib::Response& res) const {
        auto refuse = [&res](int status, std::string text) {
            res.status = status;
            res.set_content(std::move(text), "text/plain; charset=utf-8");
            return status;
        };
        if (req.method != "GET") {
            res.set_header("Allow", "GET");
            return refuse(405, "only GET is served\n");
        }
        if (req.has_header("Transfer-Encoding") ||
            (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0")) {
            return refuse(413, "a request here has no body\n");
        }
        if (!token.empty()) {
            const std::string given = req.get_header_value("Authorization");
            constexpr std::string_view kBearer = "Bearer ";
            const bool bearer = given.size() > kBearer.size() && given.starts_with(kBearer);
            if (!SameSecret(bearer ? std::string_view(given).substr(kBearer.size()) : "", token)) {
                res.set_header("WWW-Authenticate", "Bearer");
                return refuse(401, "a bearer token is required\n");
            }
        }
        return 0;
    }

    void Serve(int socket, std::string head) {
        SendAnswer(socket, router->Answer(std::move(head)), std::chrono::seconds(2));
        ::close(socket);
        gate->Release();
    }

    Metrics& metrics;
    domain::Model& model;
    wechat::WebSession& session;
    Clock& clock;
    std::string token;
    std::function<bool()> alive;
    std::unique_ptr<Router> router;
    // Scrapes are rare and tiny, and a worker only ever answers a request read whole: two are
    // plenty.
    std::unique_ptr<httplib::ThreadPool> workers;
    std::unique_ptr<ConnectionGate> gate;
    int port = 0;
};

MetricsServer::MetricsServer(Metrics& metrics, domain::Model& model, wechat::WebSession& session,
                             Clock& clock)
    : impl_(std::make_unique<Impl>(metrics, model, session, clock)) {}

MetricsServer::~MetricsServer() = default;

void MetricsServer::SetLiveness(std::function<bool()> alive) {
    impl_->alive = std::move(alive);
}

bool MetricsServer::Start(const std::string& address, std::string& error, const Access& access) {
    Impl& d = *impl_;
    if (d.router) {
        error = "already serving";
        return false;
    }
    const ListenAddress listen = ParseListenAddress(address);
    if (listen.port < 0 || listen.host.empty()) {
        error = "expected host:port, got \"" + address + "\"";
        return false;
    }
    if (!access.token.empty() && access.token.size() < kMinTokenLength) {
        error = "MetricsToken is shorter than " + std::to_string(kMinTokenLength) +
                " characters; the metrics are not served";
        return false;
    }
    const std::string bound = NumericAddressOf(listen.host);
    if (bound.empty()) {
        error = "cannot listen on " + address + ": the host cannot be resolved";
        return false;
    }
    if (access.token.empty() && !IsLoopbackHost(bound)) {
        error = address +
                " can be reached from other machines: set [app] MetricsToken= to a secret the "
                "scraper sends as \"Authorization: Bearer …\", or listen on 127.0.0.1";
        return false;
    }
    d.token = access.token;
    auto router = std::make_unique<Router>();
    router->set_payload_max_length(0);
    // An answer goes out in one piece, not held back for the client's delayed ACK (accepted
    // connections inherit the option from the listening socket).
    router->set_tcp_nodelay(true);
    router->set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
        return d.Refusal(req, res) != 0 ? httplib::Server::HandlerResponse::Handled
                                        : httplib::Server::HandlerResponse::Unhandled;
    });
    // A client that waits for "100 Continue" before its body gets the refusal instead.
    router->set_expect_100_continue_handler(
        [&d](const httplib::Request& req, httplib::Response& res) {
            const int refusal = d.Refusal(req, res);
            return refusal != 0 ? refusal : 100;
        });
    router->Get("/metrics", [&d](const httplib::Request&, httplib::Response& res) {
        d.Refresh();
        res.set_content(d.metrics.Render(d.clock.Now()), kPrometheusType);
    });
    router->Get("/healthz", [&d](const httplib::Request&, httplib::Response& res) {
        d.Refresh();
        const Metrics::Health health = d.metrics.CheckHealth(d.clock.Now());
        res.status = health.healthy ? 200 : 503;
        res.set_content(health.reason + "\n", "text/plain; charset=utf-8");
    });
    router->Get("/livez", [&d](const httplib::Request&, httplib::Response& res) {
        const bool alive = !d.alive || d.alive();
        res.status = alive ? 200 : 503;
        res.set_content(alive ? "alive\n" : "stopped\n", "text/plain; charset=utf-8");
    });
    int port = listen.port;
    if (port == 0) {
        port = router->bind_to_any_port(bound);
    } else if (!router->bind_to_port(bound, port)) {
        port = -1;
    }
    if (port <= 0) {
        error = "cannot listen on " + address;
        return false;
    }
    // The library listens with a backlog of 5. Connections are accepted at once here, but a
    // burst of them (a few hundred opened in a millisecond) must find room in the kernel's
    // queue meanwhile, or their clients wait a second for the retry.
    ::listen(router->ListenSocket(), 1024);
    d.router = std::move(router);
    d.workers = std::make_unique<httplib::ThreadPool>(2);
    d.gate = std::make_unique<ConnectionGate>(
        d.router->ListenSocket(), access.limits, [&d](int socket, std::string head) {
            d.workers->enqueue([&d, socket, head = std::move(head)]() mutable {
                d.Serve(socket, std::move(head));
            });
        });
    if (!d.gate->Start()) {
        error = "cannot start serving on " + address;
        d.gate.reset();
        return false;
    }
    d.port = port;
    return true;
}

int MetricsServer::Port() const {
    return impl_->port;
}

}  // namespace wxp::program

#include "program/metrics.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program/config.h"
#include "program/program.h"
#include "sim/account.h"
#include "support/eventually.h"
#include "support/service_start.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"
#include "views/window_state.h"

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using wechat::Outcome;

bool Has(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(MetricsTest, RendersEveryFamilyWithItsLabels) {
    Metrics metrics;
    metrics.CountSend(wechat::ActionKind::Picture, Outcome::RateLimited);
    metrics.CountSend(wechat::ActionKind::Picture, Outcome::RateLimited);
    metrics.CountSend(wechat::ActionKind::Remark, Outcome::LocalFault);
    metrics.CountEvent(Metrics::EventKind::RedPacket);
    metrics.SetSignedIn(true);
    metrics.SetContacts(10000, 500);
    metrics.SetBroadcastPositions(7, 1234);
    const auto now = test::kTestClockStart;
    metrics.NoteSyncCheck(now - 2500ms);

    const std::string text = metrics.Render(now);
    for (const char* line : {
             "# TYPE wxpilot_signed_in gauge",
             "wxpilot_signed_in 1",
             "wxpilot_contacts{list=\"friend\"} 10000",
             "wxpilot_contacts{list=\"group\"} 500",
             "# TYPE wxpilot_events_total counter",
             "wxpilot_events_total{kind=\"red_packet\"} 1",
             "wxpilot_events_total{kind=\"message\"} 0",
             "wxpilot_events_total{kind=\"friend_request\"} 0",
             "# TYPE wxpilot_sends_total counter",
             "wxpilot_sends_total{action=\"picture\",outcome=\"rate_limited\"} 2",
             "wxpilot_sends_total{action=\"remark\",outcome=\"local\"} 1",
             "wxpilot_sends_total{action=\"text\",outcome=\"ok\"} 0",
             "wxpilot_sends_total{action=\"accept\",outcome=\"broken_reply\"} 0",
             "wxpilot_broadcast_position{list=\"group\"} 7",
             "wxpilot_broadcast_position{list=\"friend\"} 1234",
             "wxpilot_last_sync_check_age_seconds 2.5",
         }) {
        EXPECT_TRUE(Has("\n" + text, line)) << line << "\n" << text;
    }
    // Five actions by seven outcomes, each once.
    std::size_t samples = 0;
    for (std::size_t at = text.find("\nwxpilot_sends_total{"); at != std::string::npos;
         at = text.find("\nwxpilot_sends_total{", at + 1)) {
        ++samples;
    }
    EXPECT_EQ(samples, 35u);
    EXPECT_TRUE(Has(Metrics().Render(now), "wxpilot_last_sync_check_age_seconds NaN"));
}

// Healthy from the moment a held sync check is under way after a login, not from its answer
// half a minute later; a check that failed or is held too long is not health.
TEST(MetricsTest, HealthNeedsASignedInSessionAndALiveSyncCheck) {
    const auto now = test::kTestClockStart;
    enum class Last { None, UnderWay, Failed };
    struct Case {
        const char* name;
        bool signedIn;
        std::chrono::seconds answeredAgo;  // negative: never
        Last last;                         // the check after that answer, if any
        std::chrono::seconds sentAgo;
        bool healthy;
        std::string reason;
    } cases[] = {
        {"recent check", true, 10s, Last::None, 0s, true, "ok"},
        {"a minute exactly", true, 60s, Last::None, 0s, true, "ok"},
        {"silent too long", true, 61s, Last::None, 0s, false, "no sync check answered for 61 s"},
        {"never checked", true, -1s, Last::None, 0s, false, "no sync check under way yet"},
        {"first check held", true, -1s, Last::UnderWay, 25s, true, "ok"},
        {"held after an answer", true, 70s, Last::UnderWay, 45s, true, "ok"},
        {"held too long", true, 70s, Last::UnderWay, 61s, false,
         "a sync check held for 61 s without an answer"},
        {"first check failed", true, -1s, Last::Failed, 5s, false,
         "the last sync check failed, none answered yet"},
        {"failed after an answer", true, 90s, Last::Failed, 5s, false,
         "the last sync check failed, none answered for 90 s"},
        {"signed out", false, 1s, Last::UnderWay, 1s, false, "not signed in"},
    };
    for (const auto& c : cases) {
        Metrics metrics;
        metrics.SetSignedIn(c.signedIn);
        if (c.answeredAgo >= 0s) metrics.NoteSyncCheck(now - c.answeredAgo);
        if (c.last != Last::None) metrics.NoteSyncCheckSent(now - c.sentAgo);
        if (c.last == Last::Failed) metrics.NoteSyncCheckFailed();
        const Metrics::Health health = metrics.CheckHealth(now);
        EXPECT_EQ(health.healthy, c.healthy) << c.name;
        EXPECT_EQ(health.reason, c.reason) << c.name;
    }
}

TEST(MetricsTest, ServerRefusesAnAddressItCannotUse) {
    Metrics metrics;
    domain::Model model;
    views::WindowState window{model};
    wechat::WebSession session;
    for (const char* address :
         {"9464", "127.0.0.1:", "127.0.0.1:70000", "127.0.0.1:x1", "192.0.2.1:9464"}) {
        MetricsServer server(metrics, model, session, SystemClock());
        std::string error;
        EXPECT_FALSE(server.Start(address, error)) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
}

// Whether the account is signed in comes from the session's events alone; and every answer
// closes its connection, since the server would otherwise poll a kept one for seconds.
TEST(MetricsTest, ServerFollowsTheSessionEventsAndKeepsNoConnection) {
    Metrics metrics;
    domain::Model windowModel;
    views::WindowState window{windowModel};
    wechat::WebSession session;
    test::InstantClock clock;
    MetricsServer server(metrics, windowModel, session, clock);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1:0", error)) << error;
    httplib::Client client("127.0.0.1", server.Port());
    client.set_keep_alive(true);
    const auto health = [&] {
        auto res = client.Get("/healthz");
        if (!res) return std::string("no answer");
        EXPECT_EQ(res->get_header_value("Connection"), "close");
        return std::to_string(res->status) + " " + res->body;
    };
    const auto publish = [&](auto call) { session.Events().ForEach(call); };

    EXPECT_EQ(health(), "503 not signed in\n");
    publish([&](wechat::SessionListener& l) { l.OnSyncCheckSent(clock.Now()); });
    publish([&](wechat::SessionListener& l) { l.OnSyncCheckFailed(clock.Now()); });
    publish([&](wechat::SessionListener& l) { l.OnLoginCompleted({}); });
    EXPECT_EQ(health(), "503 no sync check under way yet\n")
        << "a check that failed before the login says nothing of it";
    publish([&](wechat::SessionListener& l) { l.OnSyncCheckSent(clock.Now()); });
    EXPECT_EQ(health(), "200 ok\n");
    publish([&](wechat::SessionListener& l) { l.OnSyncCheckFailed(clock.Now()); });
    EXPECT_EQ(health(), "503 the last sync check failed, none answered yet\n");
    publish([&](wechat::SessionListener& l) { l.OnSyncCheck(clock.Now()); });
    EXPECT_EQ(health(), "200 ok\n");
    publish([](wechat::SessionListener& l) { l.OnSignedOut(); });
    EXPECT_EQ(health(), "503 not signed in\n");
    // A session whose lists could not load has no completed login yet, but it is answered.
    publish([&](wechat::SessionListener& l) { l.OnSyncCheck(clock.Now()); });
    EXPECT_EQ(health(), "200 ok\n");
}

// A plain TCP connection to the server, for what a library client would not send.
class RawConnection {
  public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval limit{5, 0};  // a bound for a broken server only; answers come at once
        if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Everything the server sends until it closes the connection.
    std::string ReadToClose() {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string StatusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

struct ServedMetrics {
    explicit ServedMetrics(MetricsServer::Access access = {},
                           const std::string& address = "127.0.0.1:0") {
        started = server.Start(address, error, access);
    }
    std::string Ask(const std::string& request) {
        RawConnection c(server.Port());
        if (!c.Connected() || !c.Send(request)) return "no connection";
        return c.ReadToClose();
    }

    Metrics metrics;
    domain::Model windowModel;
    views::WindowState window{windowModel};
    wechat::WebSession session;
    MetricsServer server{metrics, windowModel, session, SystemClock()};
    std::string error;
    bool started = false;
};

// Only a GET without a body is served. Anything else is refused on its head alone: the client
// here never sends the body it announces, so an answer shows that nothing waited for it.
TEST(MetricsServerTest, BodiesAndOtherMethodsAreRefusedUnread) {
    ServedMetrics served;
    ASSERT_TRUE(served.started) << served.error;
    const struct {
        const char* request;
        const char* status;
    } cases[] = {
        {"POST /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 600000000\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"POST /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 600000000\r\n"
         "Expect: 100-continue\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"POST /metrics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"PUT /livez HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 600000000\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"GET /metrics HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 503 Service Unavailable"},
        {"GET /livez HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /other HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found"},
    };
    for (const auto& c : cases) {
        const std::string answer = served.Ask(c.request);
        EXPECT_EQ(StatusLine(answer), c.status) << c.request;
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
    }
}

// Two hundred connections that say nothing and two that send a byte now and then hold no
// worker: /healthz is answered within a second while they stay open. A head that takes too long
// or grows too large is let go with its status.
TEST(MetricsServerTest, IdleAndSlowConnectionsDoNotHoldTheAnswers) {
    ServedMetrics served;
    ASSERT_TRUE(served.started) << served.error;
    const int port = served.server.Port();

    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    RawConnection slow1(port), slow2(port);
    ASSERT_TRUE(slow1.Send("GET /healthz HTTP/1.1\r\n"));
    ASSERT_TRUE(slow2.Send("G"));

    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1s);
    client.set_read_timeout(1s);
    client.set_write_timeout(1s);
    for (const char* path : {"/healthz", "/livez", "/metrics"}) {
        const auto start = std::chrono::steady_clock::now();
        auto res = client.Get(path);
        ASSERT_TRUE(res) << path << ": no answer within a second";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << path;
    }
    // A head of more than 8 KiB is not collected.
    const std::string endless = "GET /healthz HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a');
    EXPECT_EQ(StatusLine(served.Ask(endless)), "HTTP/1.1 431 Request Header Fields Too Large");
}

// A head that is still incomplete when its time is up is let go with 408, however steadily its
// bytes trickle in.
TEST(MetricsServerTest, SlowHeadsAreLetGo) {
    MetricsServer::Access access;
    access.limits.headTime = 200ms;
    ServedMetrics served(access);
    ASSERT_TRUE(served.started) << served.error;
    RawConnection slow(served.server.Port());
    for (const char* piece : {"GET /healthz", " HTTP/1.1\r\n", "Host: x\r\n"}) {
        ASSERT_TRUE(slow.Send(piece));
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(StatusLine(slow.ReadToClose()), "HTTP/1.1 408 Request Timeout");
}

// When as many connections are open as allowed, the longest-waiting one makes room for a new
// one, so a probe still gets its answer.
TEST(MetricsServerTest, OpenConnectionsAreBounded) {
    MetricsServer::Access access;
    access.limits.openConnections = 4;
    ServedMetrics served(access);
    ASSERT_TRUE(served.started) << served.error;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawConnection>(served.server.Port()));
        ASSERT_TRUE(idle.back()->Send("GET"));
    }
    EXPECT_EQ(StatusLine(served.Ask("GET /livez HTTP/1.1\r\nHost: x\r\n\r\n")), "HTTP/1.1 200 OK");
    // The first idle one was let go for it.
    EXPECT_EQ(StatusLine(idle[0]->ReadToClose()), "HTTP/1.1 503 Service Unavailable");
}

// An address that other machines can reach is served only with a token, and a token, once set,
// is asked of every request; /livez follows what the program says of its workers.
TEST(MetricsServerTest, TokenGuardsEveryAddressButLoopbackAlone) {
    for (const char* address : {"0.0.0.0:0", "[::]:0", "192.0.2.1:0"}) {
        ServedMetrics served({}, address);
        EXPECT_FALSE(served.started) << address;
        EXPECT_NE(served.error.find("MetricsToken"), std::string::npos) << served.error;
    }
    // A name is judged by the address it resolves to (and that address is what is bound): one
    // that resolves to nothing is not served, whatever it reads like.
    for (const char* address : {"metrics.example:0", "localhost.invalid:0"}) {
        ServedMetrics served({}, address);
        EXPECT_FALSE(served.started) << address;
        EXPECT_NE(served.error.find("cannot be resolved"), std::string::npos) << served.error;
    }
    MetricsServer::Access shortToken;
    shortToken.token = "short";
    ServedMetrics refused(shortToken, "0.0.0.0:0");
    EXPECT_FALSE(refused.started);
    EXPECT_NE(refused.error.find("MetricsToken"), std::string::npos) << refused.error;
    ServedMetrics byName({}, "localhost:0");
    EXPECT_TRUE(byName.started) << byName.error;

    MetricsServer::Access access;
    access.token = "s3cret-token-0123456789";
    ServedMetrics served(access, "0.0.0.0:0");
    ASSERT_TRUE(served.started) << served.error;
    const struct {
        const char* authorization;
        const char* status;
    } cases[] = {
        {"", "HTTP/1.1 401 Unauthorized"},
        {"Authorization: Bearer s3cret-token-012345678\r\n", "HTTP/1.1 401 Unauthorized"},
        {"Authorization: Bearer s3cret-token-01234567890\r\n", "HTTP/1.1 401 Unauthorized"},
        {"Authorization: Basic s3cret-token-0123456789\r\n", "HTTP/1.1 401 Unauthorized"},
        {"Authorization: Bearer \r\n", "HTTP/1.1 401 Unauthorized"},
        {"Authorization: Bearer s3cret-token-0123456789\r\n", "HTTP/1.1 503 Service Unavailable"},
    };
    for (const auto& c : cases) {
        const std::string answer = served.Ask(std::string("GET /healthz HTTP/1.1\r\nHost: x\r\n") +
                                              c.authorization + "\r\n");
        EXPECT_EQ(StatusLine(answer), c.status) << c.authorization;
    }
    const std::string bearer = "Authorization: Bearer s3cret-token-0123456789\r\n";
    bool alive = true;
    served.server.SetLiveness([&alive] { return alive; });
    EXPECT_EQ(StatusLine(served.Ask("GET /livez HTTP/1.1\r\n" + bearer + "\r\n")),
              "HTTP/1.1 200 OK");
    alive = false;
    EXPECT_EQ(StatusLine(served.Ask("GET /livez HTTP/1.1\r\n" + bearer + "\r\n")),
              "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(StatusLine(served.Ask("GET /livez HTTP/1.1\r\n\r\n")), "HTTP/1.1 401 Unauthorized");
}

// The whole program against the simulated service, scraped from outside as an operator would.
struct ScrapedProgram {
    ScrapedProgram() {
        ConfigLoad load = ParseConfig(
            service->IniSnippet(caFile.string()) + "\n[app]\nMetricsListen=127.0.0.1:0\n",
            "test.ini");
        EXPECT_TRUE(load.diagnostics.empty());
        EXPECT_TRUE(service->WriteCaFile(caFile.string()));
        program = std::make_unique<Program>(
            ProgramSetup{load.config, dir.Path(), /*applyCpuAffinity=*/false}, clock);
        program->Start();
    }
    ~ScrapedProgram() { program->Shutdown(); }

    httplib::Result Get(const std::string& path) {
        httplib::Client client("127.0.0.1", program->MetricsEndpoint()->Port());
        return client.Get(path.c_str());
    }
    std::string Metrics() {
        auto res = Get("/metrics");
        return res ? "\n" + res->body : std::string();
    }

    test::TempDir dir;
    std::filesystem::path caFile = dir.Path() / "sim-ca.pem";
    std::unique_ptr<sim::Service> service = test::StartService(test::QuickPolls());
    test::InstantClock clock{test::kTestClockStart, 200us};
    std::unique_ptr<Program> program;
};

TEST(MetricsServerTest, OperatorSeesSignInEventsAndSignOut) {
    ScrapedProgram world;
    ASSERT_NE(world.program->MetricsEndpoint(), nullptr);

    auto health = world.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(health->body, "not signed in\n");
    // Waiting for a scan is no reason to restart the program.
    auto live = world.Get("/livez");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->status, 200);
    EXPECT_TRUE(Has(world.Metrics(), "wxpilot_signed_in 0"));

    ASSERT_TRUE(Eventually([&] { return world.service->Scan() && world.service->Confirm(); }));
    ASSERT_TRUE(Eventually([&] {
        auto res = world.Get("/healthz");
        return res && res->status == 200 && res->body == "ok\n";
    }));
    const sim::Account account = world.service->AccountSnapshot();
    std::string text = world.Metrics();
    EXPECT_TRUE(Has(text, "wxpilot_signed_in 1"));
    EXPECT_TRUE(Has(text, "wxpilot_contacts{list=\"friend\"} " +
                              std::to_string(world.program->Model().friends.Count())));
    EXPECT_GT(world.program->Model().friends.Count(), 0u);
    auto headers = world.Get("/metrics");
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->get_header_value("Content-Type"),
              "text/plain; version=0.0.4; charset=utf-8");

    world.service->QueueFriendText(std::string(sim::sample::kFriendTom), "hello");
    world.service->QueueRedPacket(std::string(sim::sample::kFriendLin));
    world.service->QueueFriendRequest();
    EXPECT_TRUE(Eventually([&] {
        const std::string now = world.Metrics();
        return Has(now, "wxpilot_events_total{kind=\"message\"} 1") &&
               Has(now, "wxpilot_events_total{kind=\"red_packet\"} 1") &&
               Has(now, "wxpilot_events_total{kind=\"friend_request\"} 1");
    })) << world.Metrics();

    world.service->SignOut();
    EXPECT_TRUE(Eventually([&] {
        auto res = world.Get("/healthz");
        return res && res->status == 503 && Has(world.Metrics(), "wxpilot_signed_in 0");
    }));
    live = world.Get("/livez");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->status, 200);
}

// The service holds the first sync check after the login for as long as it likes: the account
// is healthy while that check is under way, before any is answered.
TEST(MetricsServerTest, HealthyWhileTheFirstSyncCheckIsHeld) {
    ScrapedProgram world;
    world.service->SetSyncCheckHold(std::chrono::minutes(10));
    ASSERT_TRUE(Eventually([&] { return world.service->Scan() && world.service->Confirm(); }));
    ASSERT_TRUE(Eventually([&] {
        auto res = world.Get("/healthz");
        return res && res->status == 200 && res->body == "ok\n";
    }));
    EXPECT_TRUE(Has(world.Metrics(), "wxpilot_last_sync_check_age_seconds NaN"));
}

}  // namespace
}  // namespace wxp::program

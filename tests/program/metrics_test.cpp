#include "program/metrics.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

#include "program/config.h"
#include "program/program.h"
#include "sim/account.h"
#include "support/eventually.h"
#include "support/service_start.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"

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

TEST(MetricsTest, HealthNeedsASignedInSessionAndARecentSyncCheck) {
    const auto now = test::kTestClockStart;
    struct Case {
        const char* name;
        bool signedIn;
        std::chrono::seconds checkedAgo;  // negative: never
        bool healthy;
        std::string reason;
    } cases[] = {
        {"recent check", true, 10s, true, "ok"},
        {"a minute exactly", true, 60s, true, "ok"},
        {"silent too long", true, 61s, false, "no sync check answered for 61 s"},
        {"never checked", true, -1s, false, "no sync check answered yet"},
        {"signed out", false, 1s, false, "not signed in"},
    };
    for (const auto& c : cases) {
        Metrics metrics;
        metrics.SetSignedIn(c.signedIn);
        if (c.checkedAgo >= 0s) metrics.NoteSyncCheck(now - c.checkedAgo);
        const Metrics::Health health = metrics.CheckHealth(now);
        EXPECT_EQ(health.healthy, c.healthy) << c.name;
        EXPECT_EQ(health.reason, c.reason) << c.name;
    }
}

TEST(MetricsTest, ServerRefusesAnAddressItCannotUse) {
    Metrics metrics;
    state::WindowState window;
    wechat::WebSession session;
    for (const char* address :
         {"9464", "127.0.0.1:", "127.0.0.1:70000", "127.0.0.1:x1", "192.0.2.1:9464"}) {
        MetricsServer server(metrics, window, session, SystemClock());
        std::string error;
        EXPECT_FALSE(server.Start(address, error)) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
}

// Whether the account is signed in comes from the session's events alone; and every answer
// closes its connection, since the server would otherwise poll a kept one for seconds.
TEST(MetricsTest, ServerFollowsTheSessionEventsAndKeepsNoConnection) {
    Metrics metrics;
    state::WindowState window;
    wechat::WebSession session;
    test::InstantClock clock;
    MetricsServer server(metrics, window, session, clock);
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
    publish([&](wechat::SessionListener& l) { l.OnLoginCompleted({}); });
    EXPECT_EQ(health(), "503 no sync check answered yet\n");
    publish([&](wechat::SessionListener& l) { l.OnSyncCheck(clock.Now()); });
    EXPECT_EQ(health(), "200 ok\n");
    publish([](wechat::SessionListener& l) { l.OnSignedOut(); });
    EXPECT_EQ(health(), "503 not signed in\n");
    // A session whose lists could not load has no completed login yet, but it is answered.
    publish([&](wechat::SessionListener& l) { l.OnSyncCheck(clock.Now()); });
    EXPECT_EQ(health(), "200 ok\n");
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
                              std::to_string(world.program->Window().friendList.RowCount())));
    EXPECT_GT(world.program->Window().friendList.RowCount(), 0u);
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
}

}  // namespace
}  // namespace wxp::program

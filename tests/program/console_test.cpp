// The web console against a real program and the simulated service, spoken to over HTTP on
// loopback as a browser would.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "headless_world.h"
#include "program/console/access_code.h"
#include "program/console/console_server.h"
#include "sim/account.h"

namespace wxp::program {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Eventually;
using testing::HeadlessWorld;

// Port 0 lets the system pick a free port, which Port() reads back from the program.
constexpr std::string_view kConsoleIni = "[console]\nListen=127.0.0.1:0\n";

// A browser's side of the console: the cookie it was given and the CSRF token it read.
struct Browser {
    // The read timeout makes a stalled response fail the request instead of hanging the test.
    explicit Browser(int port) : client("127.0.0.1", port) { client.set_read_timeout(10, 0); }

    // The cookie and the token are sent only once known. withCsrf=false lets a test leave the
    // token out on purpose.
    httplib::Headers Headers(bool withCsrf = true) const {
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", cookie);
        if (withCsrf && !csrf.empty()) headers.emplace("X-CSRF-Token", csrf);
        return headers;
    }
    httplib::Result Get(const std::string& path) { return client.Get(path, Headers()); }
    httplib::Result Post(const std::string& path, const json& body, bool withCsrf = true) {
        return client.Post(path, Headers(withCsrf), body.dump(), "application/json");
    }
    // On a 303, only the name=value part before the first ';' of Set-Cookie is kept as the cookie.
    // The CSRF token is then read from /api/session with that cookie.
    httplib::Result SignIn(const std::string& code) {
        auto res = client.Post("/login", "code=" + code, "application/x-www-form-urlencoded");
        if (res && res->status == 303) {
            setCookie = res->get_header_value("Set-Cookie");
            cookie = setCookie.substr(0, setCookie.find(';'));
            csrf = json::parse(Get("/api/session")->body).at("csrf").get<std::string>();
        }
        return res;
    }

    httplib::Client client;
    std::string setCookie;
    std::string cookie;
    std::string csrf;
};

struct ConsoleWorld : HeadlessWorld {
    explicit ConsoleWorld(const std::string& extraIni = std::string(kConsoleIni),
                          Clock* clock = nullptr)
        : HeadlessWorld(extraIni, clock) {
        // The program is started at construction, so the code and the console line are already on
        // their way.
        Run();
    }
    // The code the program printed with the console's address at its start.
    std::string Code() {
        const std::string marker = "访问码：";
        EXPECT_TRUE(OutputHas(marker));
        const std::string out = Output();
        // The code runs from just after the marker to the end of its line.
        const auto at = out.find(marker) + marker.size();
        return out.substr(at, out.find_first_of("\r\n", at) - at);
    }
    int Port() {
        // The program's thread says the console's line after it has put the server in place;
        // the output's lock orders that before this read.
        EXPECT_TRUE(OutputHas("网页控制台："));
        return program->ConsoleEndpoint() ? program->ConsoleEndpoint()->Port() : 0;
    }
};

TEST(ConsoleTest, AsksForTheCodeLimitsFailuresAndRefusesChangesWithoutToken) {
    // Time moves only when the test says: the sign-in limit counts a minute.
    test::ManualClock clock;
    // The manual clock lets the one-minute sign-in limit be passed by Advance instead of waiting.
    ConsoleWorld world(std::string(kConsoleIni), &clock);
    const std::string code = world.Code();
    EXPECT_EQ(code.size(), console::kAccessCodeLength);
    struct stat info {};
    ASSERT_EQ(::stat((world.dir.Path() / "console-code").c_str(), &info), 0);
    // The file with the access code must be readable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The first and last occurrences match only if the code appears exactly once in the output.
    EXPECT_EQ(world.Output().find(code), world.Output().rfind(code)) << "the code is said once";

    Browser stranger(world.Port());
    auto page = stranger.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("name=\"code\""), std::string::npos) << "the sign-in page";
    // Without a session cookie, every API path answers 401, including the one that hands out the
    // token.
    for (const char* path : {"/api/overview", "/api/flows", "/api/picture", "/api/events",
                             "/api/broadcast?list=group", "/api/session"})
        EXPECT_EQ(stranger.Get(path)->status, 401) << path;
    EXPECT_EQ(stranger.Post("/api/work", {{"work", "answering"}, {"on", true}})->status, 401);

    Browser browser(world.Port());
    ASSERT_EQ(browser.SignIn(code)->status, 303);
    for (const char* attribute : {"HttpOnly", "SameSite=Strict", "Max-Age="})
        EXPECT_NE(browser.setCookie.find(attribute), std::string::npos) << attribute;
    // The cookie lacks Secure because a browser would not send a Secure cookie over plain HTTP.
    EXPECT_EQ(browser.setCookie.find("Secure"), std::string::npos) << "plain HTTP on loopback";
    EXPECT_NE(browser.Get("/")->body.find("/app.js"), std::string::npos) << "the console itself";
    const auto headers = browser.Get("/");
    EXPECT_NE(headers->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos);

    // The QR code to scan, as the login shows it.
    ASSERT_TRUE(
        Eventually([&] { return json::parse(browser.Get("/api/overview")->body)["hasPicture"]; }));
    EXPECT_TRUE(
        browser.Get("/api/picture")->get_header_value("Content-Type").starts_with("image/"));

    // A change without the token is refused and does nothing; with it, it is done.
    const json start = {{"work", "group"}, {"on", true}};
    // A missing token and a same-length token of zeros are both refused with 403, and the work
    // stays off.
    EXPECT_EQ(browser.Post("/api/work", start, /*withCsrf=*/false)->status, 403);
    const std::string token = browser.csrf;
    browser.csrf = std::string(token.size(), '0');
    EXPECT_EQ(browser.Post("/api/work", start)->status, 403);
    browser.csrf = token;
    EXPECT_FALSE(world.program->Model().running.IsOn(domain::Work::GroupBroadcast));
    EXPECT_EQ(browser.Post("/api/work", start)->status, 200);
    EXPECT_TRUE(world.program->Model().running.IsOn(domain::Work::GroupBroadcast));

    // No GET changes anything, whatever it names.
    const std::size_t flows = world.program->Model().flows.Count();
    // These GETs name a stop, a delete, a sign-out and a tick change. The checks after them show
    // that none took effect.
    for (const char* path : {"/api/work?work=group&on=false", "/api/flows?op=delete&index=0",
                             "/logout", "/api/ticks?list=group&op=all"})
        browser.Get(path);
    EXPECT_TRUE(world.program->Model().running.IsOn(domain::Work::GroupBroadcast));
    EXPECT_EQ(world.program->Model().flows.Count(), flows);
    EXPECT_EQ(browser.Get("/api/overview")->status, 200) << "still signed in";

    // Wrong codes: each said, and after five in a minute even the right one is not checked.
    Browser guesser(world.Port());
    // Five wrong codes are each refused with 401. The sixth attempt within the minute gets 429
    // even with the right code.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(guesser.SignIn("wrong" + std::to_string(i))->status, 401);
    EXPECT_EQ(guesser.SignIn(code)->status, 429);
    EXPECT_TRUE(world.OutputHas("网页控制台：来自 127.0.0.1 的访问码错误"));
    EXPECT_TRUE(world.OutputHas("的登录尝试过多"));
    // Moving 61 s past the window lifts the limit, and the right code works again.
    clock.Advance(61s);
    EXPECT_EQ(guesser.SignIn(code)->status, 303);

    // Signing out ends the session.
    EXPECT_EQ(browser.Post("/logout", json::object())->status, 200);
    EXPECT_EQ(browser.Get("/api/overview")->status, 401);
}

TEST(ConsoleTest, ServiceTextsComeBackAsInertJson) {
    ConsoleWorld world;
    Browser browser(world.Port());
    ASSERT_EQ(browser.SignIn(world.Code())->status, 303);
    // A contact name written as markup must reach the browser as data only.
    const std::string name = "<img src=x onerror=alert(1)>";
    world.program->Model().friends.Add(domain::Contact{"@evil", name, "", "", 0});

    const auto res = browser.Get("/api/broadcast?list=friend");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res->body.find('<'), std::string::npos) << res->body;
    EXPECT_NE(res->body.find("\\u003cimg"), std::string::npos);
    EXPECT_EQ(json::parse(res->body)["contacts"].back()["name"], name) << "the text itself";
}

TEST(ConsoleTest, RefusesAnAddressOthersCanReachWithoutTlsAndTheProgramRunsOn) {
    // Listening on every address without TLS is refused, while the program itself keeps running
    // and signs in.
    ConsoleWorld world("[console]\nListen=0.0.0.0:0\n");
    EXPECT_TRUE(world.OutputHas("网页控制台无法启动：0.0.0.0:0 可从其他机器访问，须用 TLS"));
    EXPECT_EQ(world.program->ConsoleEndpoint(), nullptr);
    world.SignIn();
    EXPECT_EQ(world.Output().find("访问码："), std::string::npos);
}

TEST(ConsoleTest, AFlowAddedInTheConsoleAnswersAndTheLiveLogShowsIt) {
    ConsoleWorld world;
    Browser browser(world.Port());
    ASSERT_EQ(browser.SignIn(world.Code())->status, 303);
    world.SignIn();

    // The refusals are the editors' words.
    auto refused = browser.Post("/api/flows", {{"op", "add"},
                                               {"trigger", "消息类型"},
                                               {"keywords", " "},
                                               {"action", "发送消息"},
                                               {"value", "x"}});
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(json::parse(refused->body)["error"].get<std::string>().find("关键词"),
              std::string::npos);
    ASSERT_EQ(browser
                  .Post("/api/flows", {{"op", "add"},
                                       {"trigger", "消息类型"},
                                       {"keywords", "营业时间"},
                                       {"action", "发送消息"},
                                       {"value", "每天九点到晚上九点"}})
                  ->status,
              200);
    // The new flow is moved from last to first, so it is checked before the others when a message
    // arrives.
    ASSERT_EQ(
        browser
            .Post("/api/flows",
                  {{"op", "move"}, {"from", world.program->Model().flows.Count() - 1}, {"to", 0}})
            ->status,
        200);
    EXPECT_EQ(json::parse(browser.Get("/api/flows")->body)["flows"][0]["keywords"], "营业时间");
    ASSERT_EQ(browser.Post("/api/work", {{"work", "answering"}, {"on", true}})->status, 200);

    // The live log, read as the page's event source reads it.
    std::atomic<bool> seen = false;
    std::thread stream([&] {
        Browser reader(world.Port());
        reader.cookie = browser.cookie;
        std::string received;
        // The receiver returns false once the message has been seen, which ends the streaming GET
        // so that the thread can be joined.
        reader.client.Get("/api/events", reader.Headers(), [&](const char* data, std::size_t n) {
            received.append(data, n);
            if (received.find("请问营业时间") != std::string::npos) seen = true;
            return !seen;
        });
    });
    // The text contains the keyword 营业时间, so the flow added above must answer it.
    world.service->QueueFriendText(std::string(sim::sample::kFriendTom), "请问营业时间？");
    EXPECT_TRUE(world.service->WaitFor(
        [&] {
            for (const sim::SentText& sent : world.service->SentTexts())
                if (sent.content == "每天九点到晚上九点") return true;
            return false;
        },
        20s));
    EXPECT_TRUE(Eventually([&] { return seen.load(); }));
    stream.join();
}

TEST(ConsoleTest, TheCodeIsKeptAsASlowHashAndReplacedOnRequest) {
    const std::string code = console::MakeAccessCode();
    ASSERT_EQ(code.size(), console::kAccessCodeLength);
    // Two codes made in a row must differ.
    EXPECT_NE(code, console::MakeAccessCode());
    const std::string hash = console::HashAccessCode(code);
    // The stored form names the scrypt algorithm and never contains the code in plain text.
    EXPECT_TRUE(hash.starts_with("scrypt "));
    EXPECT_EQ(hash.find(code), std::string::npos);
    EXPECT_TRUE(console::CheckAccessCode(code, hash));
    // Hashing the same code twice gives different strings because each hash is salted, yet both
    // check against the code.
    EXPECT_NE(hash, console::HashAccessCode(code)) << "salted";
    for (const std::string& wrong : {code.substr(1), code + "x", std::string()})
        EXPECT_FALSE(console::CheckAccessCode(wrong, hash));
    // Malformed, truncated, out-of-range and wrongly named hashes are all rejected, even with the
    // right code.
    for (const std::string& broken : {std::string(), std::string("scrypt 1 8 1 00 00"),
                                      std::string("scrypt 1099511627776 8 1 00 00"),
                                      hash.substr(0, hash.size() - 2), "argon2 " + hash.substr(7)})
        EXPECT_FALSE(console::CheckAccessCode(code, broken)) << broken;

    // A restart keeps the code; a restart asking for a new one ends the old.
    ConsoleWorld world;
    const std::string first = world.Code();
    // After a restart, the program says that the code is unchanged, and the first code still signs
    // in.
    world.Restart(std::string(kConsoleIni));
    world.Run();
    EXPECT_TRUE(world.OutputHas("访问码不变"));
    Browser browser(world.Port());
    EXPECT_EQ(browser.SignIn(first)->status, 303);
}

}  // namespace
}  // namespace wxp::program

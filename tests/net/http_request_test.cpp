#include "net/http_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_https.h"
#include "net/active_settings.h"
#include "net/cookie_jar.h"
#include "net/network_settings.h"
#include "net/transfer_gate.h"

namespace wxp::net {
namespace {

using testing::ClosedPort;
using testing::HttpsServer;
using testing::HttpsUrl;
using testing::RawHttpsServer;
using testing::ScopedNetworkSettings;
using testing::TestIdentity;
using Clock = std::chrono::steady_clock;

const char* const kOk =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
    "Connection: close\r\n\r\nok";
const char* const kKeepAliveOk =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";

// The header lines of a request head, without the request line.
std::vector<std::string> HeaderLines(const std::string& head) {
    std::vector<std::string> lines;
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        size_t next = head.find("\r\n", at + 2);
        lines.push_back(head.substr(at + 2, next == std::string::npos ? next : next - at - 2));
        at = next;
    }
    return lines;
}

std::string RequestLine(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

// A file name of this process's own: test runs of other builds share the temporary directory.
std::string ScratchPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

// A handler that holds its reply until released (or 10 s pass), so tests can stall a transfer
// at will and still end quickly.
class ReplyHold {
  public:
    void Wait() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }
    void WaitEntered(int count = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= count; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool released_ = false;
};

class HttpRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestIdentity();  // trusts the test CA
    }

    TransferGate gate;
};

TEST_F(HttpRequestTest, OpenFixesUpAddressesWithoutAScheme) {
    struct Case {
        const char* given;
        const char* opened;
    } cases[] = {
        {"wx.localhost/cgi-bin/x?a=1", "http://wx.localhost/cgi-bin/x?a=1"},
        {"HTTPS://Wx.Localhost/A", "HTTPS://Wx.Localhost/A"},
        {"https://wx.localhost/", "https://wx.localhost/"},
        // Only the first four letters are looked at.
        {"httpbin.localhost/", "httpbin.localhost/"},
        {"", "http://"},
    };
    for (const auto& c : cases) {
        HttpRequest request(gate);
        request.Open(c.given);
        EXPECT_EQ(request.Address(), c.opened) << c.given;
    }
}

TEST_F(HttpRequestTest, HeaderBlocksAreAppliedExactly) {
    RawHttpsServer raw(kOk);
    const std::string host = "Host: a.localhost:" + std::to_string(raw.Port());
    const std::string url = raw.Url("/p");
    struct Case {
        std::string name;
        std::string block;
        std::vector<std::string> sent;
    } cases[] = {
        {"nothing set: no header of the transport's own besides Host", "", {host}},
        {"two lines, trailing break, values trimmed",
         " Host :  a.localhost:" + std::to_string(raw.Port()) + " \r\nConnection:keep-alive\r\n",
         {host, "Connection: keep-alive"}},
        {"a single line without a break; a value keeps its colons",
         "Referer: https://wx.localhost:8443/?lang=zh_CN",
         {host, "Referer: https://wx.localhost:8443/?lang=zh_CN"}},
        {"empty lines and lines without a colon set nothing",
         "\r\nX-One: 1\r\n\r\nno colon here\r\n: nameless\r\nX-Two: 2",
         {host, "X-One: 1", "X-Two: 2"}},
        {"a name set again keeps its place; an empty value removes it",
         "X-One: 1\r\nX-Two: 2\r\nx-one: 3\r\nX-Three: 4\r\nX-Two:",
         {host, "x-one: 3", "X-Three: 4"}},
    };
    for (const auto& c : cases) {
        HttpRequest request(gate);
        request.Open("GET", url);
        request.SetHeaders(c.block);
        request.SendTextBody();
        EXPECT_EQ(HeaderLines(raw.LastHead()), c.sent) << c.name;
    }
}

TEST_F(HttpRequestTest, PostSendsBodyAndCookiesWithoutExpectContinue) {
    RawHttpsServer raw(kOk);
    // Over 1 MB, where curl would otherwise ask "Expect: 100-continue" first (a picture upload).
    const std::string body = "{\"Text\":\"你好\",\"Pad\":\"" + std::string(1100000, 'x') + "\"}";
    HttpRequest request(gate);
    request.Open("POST", raw.Url("/cgi-bin/mmwebwx-bin/webwxsendmsg"));
    request.SetHeaders("Content-Type: application/json;charset=UTF-8");
    request.SetCookies("wxuin=1; wxsid=abc");
    request.SendTextBody(body);
    EXPECT_EQ(request.ResponseText(), "ok");
    EXPECT_TRUE(raw.LastBody() == body) << raw.LastBody().size() << " bytes arrived";
    const std::vector<std::string> expected = {
        "Host: a.localhost:" + std::to_string(raw.Port()),
        "Content-Type: application/json;charset=UTF-8",
        "Cookie: wxuin=1; wxsid=abc",
        "Content-Length: " + std::to_string(body.size()),
    };
    EXPECT_EQ(HeaderLines(raw.LastHead()), expected);

    // Other methods carry their name; an OPTIONS without bytes sends no body at all.
    request.Open("OPTIONS", raw.Url("/upload"));
    request.SendBytes();
    EXPECT_EQ(RequestLine(raw.LastHead()), "OPTIONS /upload HTTP/1.1");
    EXPECT_EQ(raw.LastHead().find("Content-Length"), std::string::npos);
    const std::string bytes("\x00\x01\xff multipart", 13);
    request.Open("POST", raw.Url("/upload"));
    request.SendBytes(bytes);
    EXPECT_EQ(raw.LastBody(), bytes);
}

TEST_F(HttpRequestTest, RedirectIsNotFollowedAndItsCookiesAreRead) {
    HttpsServer https;
    int targetHits = 0;
    https.server().Get("/login", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/target");
        res.set_header("Set-Cookie", "wxuin=42; Domain=a.localhost; Path=/; Secure");
        res.set_header("Set-Cookie", "webwx_data_ticket=gSd+/x=; Path=/");
        res.set_header("Set-Cookie", "bare=1");
    });
    https.server().Get("/target", [&](const httplib::Request&, httplib::Response& res) {
        ++targetHits;
        res.set_content("moved", "text/plain");
    });
    https.Start();
    HttpRequest request(gate);
    request.Open(https.Url("/login"));
    request.SendTextBody();
    EXPECT_EQ(request.StatusCode(), 302);
    EXPECT_EQ(targetHits, 0);
    EXPECT_EQ(request.ResponseCookies(), "wxuin=42; webwx_data_ticket=gSd+/x=; bare=1");
    EXPECT_EQ(request.GetResponseHeader("location"), "/target");
    const std::string all = request.GetAllResponseHeaders();
    EXPECT_EQ(all.find("HTTP/1.1"), std::string::npos) << all;
    EXPECT_NE(all.find("\r\nSet-Cookie: webwx_data_ticket=gSd+/x=; Path=/\r\n"), std::string::npos)
        << all;
    EXPECT_FALSE(all.ends_with("\r\n"));
}

// Cookies come only from headers named Set-Cookie, as the bytes arrive: a header whose value
// names Set-Cookie sets nothing, and a cookie holding a CR is dropped while the others are kept,
// so the session's Cookie header still goes out whole.
TEST_F(HttpRequestTest, OnlySetCookieHeadersSetCookies) {
    RawHttpsServer raw(
        "HTTP/1.1 200 OK\r\n"
        "X-Note: Set-Cookie: wxsid=evil\r\n"
        "set-cookie: wxuin=42; Path=/\r\n"
        "Set-Cookie: bad=a\rb; Path=/\r\n"
        "Set-Cookie: wxsid=good; Secure\r\n"
        "Content-Length: 2\r\nConnection: close\r\n\r\nok");
    HttpRequest request(gate);
    request.Open(raw.Url("/"));
    request.SendTextBody();
    ASSERT_EQ(request.StatusCode(), 200);
    const std::string cookies = request.ResponseCookies();
    EXPECT_EQ(cookies, "wxuin=42; wxsid=good");

    CookieJar jar;
    jar.Replace("mm_lang=zh_CN");
    jar.Merge(cookies);
    request.Open(raw.Url("/next"));
    request.SetCookies(jar.Text());
    request.SendTextBody();
    const std::string head = raw.LastHead() + "\r\n";
    EXPECT_NE(head.find("\r\nCookie: wxuin=42; wxsid=good; mm_lang=zh_CN\r\n"), std::string::npos)
        << head;
}

TEST_F(HttpRequestTest, BodyIsDecodedAsUtf8AndKeptRawAsBytes) {
    HttpsServer https;
    const std::string raw =
        "a\xff"
        "b 你好 \xe4\xbd"  // a lone byte and a truncated character
        " end";
    const std::string withNul("x\0y", 3);
    https.server().Get("/bad", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(raw, "text/plain");
    });
    https.server().Get("/nul", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(withNul, "text/plain");
    });
    https.server().Get("/error", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{\"Ret\": 1}", "text/plain");
    });
    https.Start();
    HttpRequest request(gate);
    request.Open(https.Url("/bad"));
    request.SendTextBody();
    EXPECT_EQ(request.ResponseBody(), raw);
    EXPECT_EQ(request.ResponseText(), "a\uFFFDb 你好 \uFFFD end");
    request.Open(https.Url("/nul"));
    request.SendTextBody();
    EXPECT_EQ(request.ResponseBody(), withNul);
    EXPECT_EQ(request.ResponseText(), withNul);
    // Error statuses are read like any other reply.
    request.Open(https.Url("/error"));
    request.SendTextBody();
    EXPECT_EQ(request.StatusCode(), 500);
    EXPECT_EQ(request.ResponseText(), "{\"Ret\": 1}");
}

TEST_F(HttpRequestTest, FailedExchangesLeaveEveryReadEmpty) {
    HttpsServer trusted;
    HttpsServer stranger(sim::MakeTlsIdentity({"a.localhost"}));  // signed by an unknown CA
    for (auto* server : {&trusted, &stranger}) {
        server->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "a=1");
            res.set_content("body", "text/plain");
        });
        server->Start();
    }
    struct Case {
        std::string name;
        std::string url;
    } cases[] = {
        {"connection refused", HttpsUrl("a.localhost", ClosedPort(), "/")},
        {"certificate from an unknown CA", stranger.Url("/")},
        {"name not in the certificate", HttpsUrl("c.localhost", trusted.Port(), "/")},
        {"malformed address", "https://a.localhost:99999999/"},
        {"scheme added, plain HTTP to a TLS port", "a.localhost:" + std::to_string(trusted.Port())},
    };
    for (const auto& c : cases) {
        HttpRequest request(gate);
        // A successful exchange first, so a failure must also clear what was there.
        request.Open(trusted.Url("/"));
        request.SendTextBody();
        ASSERT_EQ(request.ResponseText(), "body");
        request.Open(c.url);
        request.SendTextBody();
        EXPECT_EQ(request.ResponseBody(), "") << c.name;
        EXPECT_EQ(request.ResponseText(), "") << c.name;
        EXPECT_EQ(request.GetAllResponseHeaders(), "") << c.name;
        EXPECT_EQ(request.ResponseCookies(), "") << c.name;
        EXPECT_EQ(request.StatusCode(), 0) << c.name;
    }
}

TEST_F(HttpRequestTest, StalledRepliesTimeOutAndPartialBodiesAreDropped) {
    HttpsServer https;
    ReplyHold hold;
    https.server().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
        hold.Wait();
        res.set_content("late", "text/plain");
    });
    https.server().Get("/partial", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            sink.write("partial", 7);
            hold.Wait();
            sink.done();
            return true;
        });
    });
    https.Start();
    const ScopedNetworkSettings quickLimits({.setupLimitMs = 4000, .stallLimitMs = 300});
    for (const char* path : {"/silent", "/partial"}) {
        HttpRequest request(gate);
        request.Open(https.Url(path));
        const auto start = Clock::now();
        request.SendTextBody();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << path;
        EXPECT_EQ(request.Failure(), TransportFailure::TimedOut) << path;
        EXPECT_EQ(request.ResponseBody(), "") << path;
        EXPECT_EQ(request.GetAllResponseHeaders(), "") << path;
    }
    hold.Release();
}

// Two owners in one process (two programs in a test) each stop their own exchanges only.
TEST_F(HttpRequestTest, AbortEndsTheGatesTransfersAtOnceAndNoOtherGates) {
    HttpsServer https;
    ReplyHold hold;
    std::atomic<int> hits{0};
    https.server().Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        hold.Wait();
        res.set_content("late", "text/plain");
    });
    https.Start();
    TransferGate stopping;
    TransferGate other;
    auto fetch = [&](TransferGate& through) {
        HttpRequest request(through);  // the default 30-second limits
        request.Open(https.Url("/hold"));
        request.SendTextBody();
        return std::make_pair(request.Failure(), request.ResponseBody());
    };
    auto aborted = std::async(std::launch::async, fetch, std::ref(stopping));
    auto goesOn = std::async(std::launch::async, fetch, std::ref(other));
    hold.WaitEntered(2);
    const auto start = Clock::now();
    stopping.Abort();
    ASSERT_EQ(aborted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(aborted.get(), std::make_pair(TransportFailure::Aborted, std::string()));
    EXPECT_EQ(goesOn.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

    // The shut gate refuses before anything goes out; the other one still lets exchanges start.
    EXPECT_EQ(fetch(stopping), std::make_pair(TransportFailure::Aborted, std::string()));
    EXPECT_EQ(hits.load(), 2);
    hold.Release();
    EXPECT_EQ(goesOn.get(), std::make_pair(TransportFailure::None, std::string("late")));
    EXPECT_EQ(fetch(other), std::make_pair(TransportFailure::None, std::string("late")));
}

TEST_F(HttpRequestTest, ExtraCaComesFromAFileAndBadSettingsAreRefused) {
    HttpsServer https;
    https.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("trusted", "text/plain");
    });
    https.Start();
    auto fetch = [&] {
        HttpRequest request(gate);
        request.Open(https.Url("/"));
        request.SendTextBody();
        return request.ResponseText();
    };
    const std::string path = ScratchPath("wxp_extra_ca.pem");
    std::ofstream(path) << TestIdentity().caCertPem;

    EXPECT_TRUE(SetNetworkSettings({}));
    EXPECT_EQ(fetch(), "");  // the system store alone does not know the test CA
    EXPECT_FALSE(SetNetworkSettings({.extraCaFile = path + ".missing"}));
    EXPECT_FALSE(SetNetworkSettings({.extraCaPem = "not a certificate"}));
    EXPECT_EQ(fetch(), "");  // refused settings changed nothing
    EXPECT_TRUE(SetNetworkSettings({.extraCaFile = path}));
    EXPECT_EQ(fetch(), "trusted");
    std::remove(path.c_str());
    EXPECT_TRUE(SetNetworkSettings({.extraCaPem = TestIdentity().caCertPem}));
}

TEST_F(HttpRequestTest, ChangedTrustIsNotBypassedByAKeptConnection) {
    RawHttpsServer raw(kKeepAliveOk, {.keepAlive = true});
    auto fetch = [&] {
        HttpRequest request(gate);
        request.Open(raw.Url("/"));
        request.SendTextBody();
        return request.Failure();
    };
    ASSERT_EQ(fetch(), TransportFailure::None);
    // The connection (and its TLS session) were set up under a trust that now ends.
    ASSERT_TRUE(SetNetworkSettings({}));
    EXPECT_EQ(fetch(), TransportFailure::CertificateUntrusted);
    ASSERT_TRUE(SetNetworkSettings({.extraCaPem = TestIdentity().caCertPem}));
    EXPECT_EQ(fetch(), TransportFailure::None);
    EXPECT_EQ(raw.Requests(), 2);
}

TEST_F(HttpRequestTest, SequentialExchangesShareOneConnectionAndOneReadingOfTheTrustStore) {
    ASSERT_TRUE(SetNetworkSettings({.extraCaPem = TestIdentity().caCertPem}));
    RawHttpsServer first(kKeepAliveOk, {.keepAlive = true});
    RawHttpsServer second(kKeepAliveOk, {.keepAlive = true});
    for (auto* server : {&first, &first, &first, &second, &second}) {
        HttpRequest request(gate);  // a new object for each exchange, as callers make them
        request.Open(server->Url("/"));
        request.SendTextBody();
        EXPECT_EQ(request.ResponseText(), "ok");
    }
    EXPECT_EQ(first.Requests(), 3);
    EXPECT_EQ(first.Connections(), 1);
    EXPECT_EQ(second.Connections(), 1);
    EXPECT_EQ(detail::CurrentSettings()->share->TrustStoreLoads(), 1);
}

// Connections from this process to `port` on loopback that are up, as the system lists them.
int EstablishedConnectionsTo(int port) {
    // The table lists every socket of the network namespace, other test processes' too: only
    // the sockets this process holds open count.
    std::set<std::string> ours;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.starts_with("socket:[") && target.ends_with("]"))
            ours.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    int count = 0;
    char remotePort[8];
    std::snprintf(remotePort, sizeof remotePort, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        count += remote.ends_with(remotePort) && state == "01" && ours.contains(inode);
    }
    return count;
}

// A POST goes out on a connection of its own; the one it leaves behind must take the place of
// the thread's earlier connection to that host, not pile up beside it (each one kept holds a
// thread of the server's, until the server's keep-alive time runs out).
TEST_F(HttpRequestTest, AThreadKeepsOneConnectionPerHostThroughPosts) {
    ASSERT_TRUE(SetNetworkSettings({.extraCaPem = TestIdentity().caCertPem}));
    HttpsServer https;
    https.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("get", "text/plain");
    });
    https.server().Post("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("post", "text/plain");
    });
    https.Start();
    for (const char* method : {"GET", "POST", "GET", "POST", "POST", "GET"}) {
        HttpRequest request(gate);
        request.Open(method, https.Url("/"));
        request.SendTextBody(method == std::string("POST") ? "x" : "");
        ASSERT_EQ(request.ResponseText(), method == std::string("POST") ? "post" : "get");
    }
    EXPECT_EQ(EstablishedConnectionsTo(https.Port()), 1);
}

// An abort also closes the connections kept by the threads whose exchanges went through the
// aborted gate, so the service need not wait for them; another owner's threads keep theirs.
TEST_F(HttpRequestTest, AbortClosesTheConnectionsKeptUnderItsGateOnly) {
    RawHttpsServer mine(kKeepAliveOk, {.keepAlive = true});
    RawHttpsServer theirs(kKeepAliveOk, {.keepAlive = true});
    TransferGate other;
    auto fetch = [](TransferGate& through, RawHttpsServer& server) {
        HttpRequest request(through);
        request.Open(server.Url("/"));
        request.SendTextBody();
        return request.ResponseText();
    };
    ASSERT_EQ(fetch(gate, mine), "ok");
    std::promise<std::string> fetched;
    std::promise<void> done;
    std::thread keeper([&] {
        fetched.set_value(fetch(other, theirs));
        done.get_future().wait();  // alive, so its thread keeps the connection
    });
    ASSERT_EQ(fetched.get_future().get(), "ok");
    EXPECT_EQ(EstablishedConnectionsTo(mine.Port()), 1);
    EXPECT_EQ(EstablishedConnectionsTo(theirs.Port()), 1);
    gate.Abort();
    EXPECT_EQ(EstablishedConnectionsTo(mine.Port()), 0);
    EXPECT_EQ(EstablishedConnectionsTo(theirs.Port()), 1);
    done.set_value();
    keeper.join();
}

TEST_F(HttpRequestTest, OnlyAGetIsSentAgainWhenTheServerClosedTheKeptConnection) {
    // The server drops a request that comes on a connection it has answered on before, the
    // race of a keep-alive time-out on the server's side.
    RawHttpsServer dropsReused(
        kKeepAliveOk, {.keepAlive = true,
                       .dropIf = [](const std::string&, int answered) { return answered > 0; }});
    HttpRequest request(gate);
    for (int i = 0; i < 2; ++i) {
        request.Open(dropsReused.Url("/synccheck"));
        request.SendTextBody();
        EXPECT_EQ(request.ResponseText(), "ok") << i;
    }
    EXPECT_EQ(dropsReused.Requests(), 3);
    EXPECT_EQ(dropsReused.Connections(), 2);

    // A POST is never sent twice: the service may have acted on it before the connection
    // broke. It fails, says why, and reached the server once.
    RawHttpsServer dropsPosts(kKeepAliveOk,
                              {.keepAlive = true, .dropIf = [](const std::string& head, int) {
                                   return head.starts_with("POST ");
                               }});
    request.Open(dropsPosts.Url("/"));
    request.SendTextBody();
    ASSERT_EQ(request.ResponseText(), "ok");
    request.Open("POST", dropsPosts.Url("/webwxsendmsg"));
    request.SendTextBody("{}");
    EXPECT_EQ(request.ResponseBody(), "");
    EXPECT_NE(request.Failure(), TransportFailure::None);
    EXPECT_FALSE(request.FailureMessage().empty());
    EXPECT_EQ(dropsPosts.Requests(), 2);
}

TEST_F(HttpRequestTest, ThreadsExchangeAtOnceOverTheSharedSessionsAndTrust) {
    HttpsServer https;
    https.server().Get("/", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("get " + req.get_param_value("n"), "text/plain");
    });
    https.server().Post("/", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("post " + req.body, "text/plain");
    });
    https.Start();
    // New settings, so that every thread meets an empty DNS cache, session cache and trust
    // store at the same moment.
    ASSERT_TRUE(SetNetworkSettings({.extraCaPem = TestIdentity().caCertPem}));
    std::vector<std::future<int>> workers;
    for (int t = 0; t < 4; ++t) {
        workers.push_back(std::async(std::launch::async, [&, t] {
            int good = 0;
            for (int i = 0; i < 6; ++i) {
                const std::string n = std::to_string(t * 100 + i);
                HttpRequest request(gate);
                if (i % 2 == 0) {
                    request.Open(https.Url("/?n=" + n, t % 2 == 0 ? "a.localhost" : "b.localhost"));
                    request.SendTextBody();
                    good += request.ResponseText() == "get " + n;
                } else {
                    request.Open("POST", https.Url("/"));
                    request.SendTextBody(n);
                    good += request.ResponseText() == "post " + n;
                }
            }
            return good;
        }));
    }
    for (auto& worker : workers) {
        EXPECT_EQ(worker.get(), 6);
    }
    EXPECT_EQ(detail::CurrentSettings()->share->TrustStoreLoads(), 1);
}

}  // namespace
}  // namespace wxp::net

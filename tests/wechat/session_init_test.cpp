/*
 * Runs InitSession against a loopback HTTPS server. The server hands out credentials and cookies
 * from the login redirect page, answers webwxinit with a reply that has an unusual cookie order
 * and a group missing from its chat list, and serves the head image. The webwxinit handler records
 * the query, Cookie header and body under a mutex, because it runs on the server's thread. The
 * test reads them afterwards under the same lock.
 */
#include "wechat/session_init.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "loopback_https.h"
#include "net/network_settings.h"
#include "runtime/runtime.h"
#include "support/test_clocks.h"

namespace wxp::wechat {
namespace {

using net::testing::HttpsServer;
using net::testing::TestIdentity;

// A service whose replies are laid out as the real one lays them out, but with what the
// simulated service never does: the data ticket as the last cookie it sets, and an init reply
// naming a group its chat list lacks.
constexpr const char* kInitReply =
    "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\n\"Count\": 2,\n"
    "\"ContactList\": [{\n\"Uin\": 0,\n\"UserName\": \"@@aaa\",\n\"NickName\": \"A\",\n"
    "\"MemberList\": []\n}\n,{\n\"Uin\": 0,\n\"UserName\": \"@@bbb\",\n\"NickName\": \"B\",\n"
    "\"MemberList\": []\n}\n],\n"
    "\"SyncKey\": {\n\"Count\": 4,\n\"List\": [{\n\"Key\": 1,\n\"Val\": 651\n}\n,{\n"
    "\"Key\": 2,\n\"Val\": 652\n}\n,{\n\"Key\": 3,\n\"Val\": 653\n}\n,{\n\"Key\": 1000,\n"
    "\"Val\": 1700000000\n}\n]\n}\n,\n"
    "\"User\": {\n\"Uin\": 42,\n\"UserName\": \"@self\",\n"
    "\"NickName\": \"小雨<span class=\\\"emoji emoji1f604\\\"></span>\",\n"
    "\"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgeticon?seq=1&username=@self&skey=@k\",\n"
    "\"RemarkName\": \"\"\n}\n,\n"
    "\"ChatSet\": \"filehelper,weixin,@@aaa,@friend,\",\n\"SKey\": \"@k\"\n}\n";

struct FakeService {
    FakeService() {
        auto& s = server.server();
        s.Get("/cgi-bin/mmwebwx-bin/webwxnewloginpage",
              [](const httplib::Request&, httplib::Response& res) {
                  // Two Set-Cookie headers, with the data ticket last. Reading it must therefore
                  // not rely on a ";" after its value.
                  res.set_header("Set-Cookie", "wxuin=42; Path=/");
                  res.set_header("Set-Cookie", "webwx_data_ticket=TiCkEt+/9; Path=/");
                  res.set_content(
                      "<error><ret>0</ret><message></message><skey>@k</skey><wxsid>SiD</wxsid>"
                      "<wxuin>42</wxuin><pass_ticket>P%2BT</pass_ticket></error>",
                      "text/plain");
              });
        s.Post("/cgi-bin/mmwebwx-bin/webwxinit",
               [this](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(mutex);
                   // Keeps only what follows the "?", which is the text the expected query string
                   // is compared with.
                   initQuery = req.target.substr(req.target.find('?') + 1);
                   initCookie = req.get_header_value("Cookie");
                   initBody = req.body;
                   res.set_content(kInitReply, "text/plain");
               });
        s.Get("/cgi-bin/mmwebwx-bin/webwxgeticon",
              [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("HEAD-IMAGE", "image/jpeg");
              });
        // Started only after every route is registered, so no request can miss its handler.
        server.Start();
    }

    HttpsServer server;
    std::mutex mutex;
    std::string initQuery;
    std::string initCookie;
    std::string initBody;
};

TEST(InitSession, ReadsCredentialsSyncKeyOwnUserAndChats) {
    // Adds the test CA, so the client accepts the loopback server's certificate.
    ASSERT_TRUE(net::SetNetworkSettings(
        {.extraCaFile = {}, .extraCaPem = TestIdentity().caCertPem, .proxy = {}}));
    FakeService service;
    WebSession session;
    test::InstantClock clock;
    domain::Model model;
    runtime::Workers workers{clock};
    runtime::Runtime runtime{clock, model, workers};
    const Endpoints endpoints{"login.a.localhost", "login.a.localhost", "a.localhost", "webpush.",
                              "file."};
    WeChatContext ctx{session, endpoints, runtime};
    // The redirect points at the fake server with ticket T. InitSession starts from this address,
    // not from any login poll.
    session.SetLoginRedirect(service.server.Url("/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=T"),
                             endpoints);

    std::string nick;
    std::string headImage;
    ASSERT_TRUE(InitSession(ctx, nick, headImage));

    EXPECT_EQ(session.Uin(), "42");
    EXPECT_EQ(session.Sid(), "SiD");
    EXPECT_EQ(session.Skey(), "@k");
    EXPECT_EQ(session.PassTicket(), "P%2BT");
    // The ticket is the jar's last pair: no ";" follows it.
    EXPECT_EQ(session.DataTicket(), "TiCkEt+/9");
    // Each pair is written as Key_Val and the pairs are joined by "|", in the reply's order.
    EXPECT_EQ(session.SyncKeyText(), "1_651|2_652|3_653|1000_1700000000");
    EXPECT_EQ(session.OwnUserName(), "@self");
    // The emoji span in the nickname comes out as the emoji character itself.
    EXPECT_EQ(nick, "小雨😄");
    EXPECT_EQ(headImage, "HEAD-IMAGE");
    // Group B is named by the reply but missing from its chat list: it goes in front.
    EXPECT_EQ(session.ChatsToRefresh(), "@@bbb,weixin,@@aaa,@friend");

    std::lock_guard lock(service.mutex);
    // The pass ticket goes into the query still percent-encoded, exactly as the credential page
    // gave it.
    EXPECT_EQ(service.initQuery, "r=1985536057&lang=zh_CN&pass_ticket=P%2BT");
    EXPECT_NE(service.initCookie.find("webwx_data_ticket=TiCkEt+/9"), std::string::npos);
    // The template filled in, the device id being "e" and 15 random digits.
    const std::string head = R"({"BaseRequest":{"Uin":"42","Sid":"SiD","Skey":"@k","DeviceID":"e)";
    const std::string& body = service.initBody;
    // Expected length: the fixed head, then 15 digits, then the 3 closing characters "\"}}".
    ASSERT_EQ(body.size(), head.size() + 15 + 3) << body;
    EXPECT_EQ(body.substr(0, head.size()), head);
    EXPECT_EQ(body.find_first_not_of("0123456789", head.size()), head.size() + 15) << body;
    EXPECT_EQ(body.substr(head.size() + 15), "\"}}");
}

}  // namespace
}  // namespace wxp::wechat

/*
 * Drives the simulated service's QR-code login from the client side over HTTPS through a
 * SimSession. The flow is: fetch the start page, request a QR uuid, then poll while the test plays
 * the phone with Scan, Confirm, Cancel, Expire or Refuse, and finally exchange the redirect ticket
 * for credentials and cookies. Each phone action changes what the next poll for that uuid reports,
 * so every poll is placed after the action it checks. Each test starts its own Service with Quick
 * options, so unanswered polls return quickly.
 */
#include <gtest/gtest.h>

#include <regex>

#include "https_client.h"
#include "sim/service.h"
#include "sim_session.h"

namespace wxp::sim::test {
namespace {

using namespace std::chrono_literals;

// Only the two server-side holds are shortened, so a poll nobody answers comes back after about 50
// ms instead of blocking the test; every other option keeps its default.
ServiceOptions Quick() {
    ServiceOptions o;
    o.loginPollHold = 50ms;
    o.syncCheckHold = 50ms;
    return o;
}

TEST(SimLogin, CompleteLoginFromFirstVisitToCredentialsAndCookies) {
    Service service(Quick());
    ASSERT_TRUE(service.Start());
    SimSession s(service);
    const EndpointSettings e = service.Settings();
    const std::string port = std::to_string(service.Port());
    // Hosts are derived from the port the service listens on, so they change from run to run; a
    // service on port 4433 would give login.wx.localhost:4433.
    EXPECT_EQ(e.loginHost, "login.wx.localhost:" + port);
    EXPECT_EQ(e.defaultWebHost, "wx.localhost:" + port);

    const HttpResult first = s.Get("https://" + e.defaultWebHost + "/", false);
    EXPECT_EQ(first.status, 200);
    EXPECT_NE(first.body.find("<title>微信网页版</title>"), std::string::npos);
    // SetCookies yields name=value pairs, and the first visit sets only the language one.
    EXPECT_EQ(first.SetCookies(), std::vector<std::string>{"mm_lang=zh_CN"});

    const HttpResult js = s.Get("https://" + e.loginHost +
                                "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=x&fun=new"
                                "&lang=zh_CN&_=1600000000000");
    // The uuid is ten characters of letters, digits, '_' or '-' followed by "==". It is then
    // checked against the service's current uuid, and it is reused for the image and every poll.
    EXPECT_TRUE(std::regex_match(
        js.body,
        std::regex(
            R"(window\.QRLogin\.code = 200; window\.QRLogin\.uuid = "[A-Za-z0-9_-]{10}==";)")))
        << js.body;
    // The comparison covers the whole header list, so both Content-Type values must come in this
    // order.
    EXPECT_EQ(js.Headers("Content-Type"),
              (std::vector<std::string>{"text/javascript", "text/html; charset=gbk"}));
    EXPECT_TRUE(js.SetCookies().empty());
    const std::string uuid = Between(js.body, "uuid = \"", "\"");
    EXPECT_EQ(service.CurrentUuid(), uuid);

    const HttpResult qr = s.Get("https://" + e.qrImageHost + "/qrcode/" + uuid);
    EXPECT_EQ(qr.Headers("Content-Type"), std::vector<std::string>{"image/jpeg"});
    // Only the first three bytes are compared, which is enough to tell the body starts as a JPEG.
    EXPECT_EQ(qr.body.substr(0, 3), "\xff\xd8\xff");

    // Nobody scanned: the poll is held, then answered 408.
    EXPECT_EQ(s.Poll(uuid).body, "window.code=408;");

    ASSERT_TRUE(service.Scan());
    const HttpResult scanned = s.Poll(uuid);
    // The avatar is a base64 data URL. Only its start and the closing quote are checked, not its
    // content.
    EXPECT_EQ(
        scanned.body.rfind("window.code=201;window.userAvatar = 'data:img/jpg;base64,/9j/", 0), 0u)
        << scanned.body.substr(0, 80);
    EXPECT_EQ(scanned.body.substr(scanned.body.size() - 2), "';");

    ASSERT_TRUE(service.Confirm());
    const HttpResult confirmed = s.Poll(uuid);
    // The uuid is spliced into the pattern with '=' and '-' escaped, since "\\$&" puts a backslash
    // before each match: "ab-c==" becomes "ab\-c\=\=". The redirect goes to wx2 rather than the
    // default host, the ticket is 24 URL-safe characters and scan is ten digits.
    const std::regex redirect("window\\.code=200;\nwindow\\.redirect_uri=\"https://" +
                              std::string("wx2\\.localhost:") + port +
                              "/cgi-bin/mmwebwx-bin/webwxnewloginpage\\?ticket=[A-Za-z0-9_-]{24}"
                              "@qrticket_0&uuid=" +
                              std::regex_replace(uuid, std::regex("[=-]"), "\\$&") +
                              "&lang=zh_CN&scan=[0-9]{10}\";");
    EXPECT_TRUE(std::regex_match(confirmed.body, redirect)) << confirmed.body;
    const std::string url = Between(confirmed.body, "redirect_uri=\"", "\"");

    // Without fun=new the address only redirects.
    const HttpResult bare = s.Get(url);
    // Fetching without fun=new only redirects to "/", and the exchange below still succeeds, so
    // this fetch does not use up the ticket.
    EXPECT_EQ(bare.status, 302);
    EXPECT_EQ(bare.Headers("Location"), std::vector<std::string>{"/"});

    const HttpResult xml = s.Get(url + "&fun=new&version=v2&lang=zh_CN");
    // The skey, wxsid and pass_ticket shapes are checked by pattern because they change per login;
    // wxuin is fixed. The pass_ticket must carry a percent-encoded '+' and '/' and end with an
    // encoded '='.
    EXPECT_TRUE(std::regex_match(
        xml.body,
        std::regex("<error><ret>0</ret><message></message><skey>@crypt_[0-9a-f]{8}_[0-9a-f]{32}"
                   "</skey><wxsid>[A-Za-z0-9+/]{16}</wxsid><wxuin>2123456789</wxuin><pass_ticket>"
                   "[A-Za-z0-9%]+%2B[A-Za-z0-9%]+%2F[A-Za-z0-9]%3D</pass_ticket><isgrayscale>1"
                   "</isgrayscale></error>")))
        << xml.body;
    std::vector<std::string> names;
    for (const auto& pair : xml.SetCookies()) names.push_back(pair.substr(0, pair.find('=')));
    EXPECT_EQ(names,
              (std::vector<std::string>{"wxuin", "wxsid", "wxloadtime", "mm_lang",
                                        "webwx_data_ticket", "webwxuvid", "webwx_auth_ticket"}));
    const auto setCookies = xml.Headers("Set-Cookie");
    // Set-Cookie headers follow the same order as the names above: index 4 is webwx_data_ticket,
    // scoped to the parent domain, and index 0 is wxuin, scoped to the redirect host.
    EXPECT_NE(setCookies[4].find("; Domain=.localhost; Path=/; Expires="), std::string::npos);
    EXPECT_NE(setCookies[0].find("; Domain=wx2.localhost; Path=/; Expires="), std::string::npos);
    EXPECT_TRUE(service.SignedIn());

    // A ticket serves one login.
    EXPECT_EQ(s.Get(url + "&fun=new&version=v2").body,
              "<error><ret>1203</ret><message>check ticket failed</message></error>");
}

// A refused account passes the QR steps but fails at the ticket exchange, which is recorded
// exactly once with a reply starting with ret 1203, and no session is left signed in.
TEST(SimLogin, RefusedAccountGets1203AndNoSession) {
    Service service(Quick());
    ASSERT_TRUE(service.Start());
    service.Refuse();
    SimSession s(service);
    EXPECT_FALSE(s.Login());
    const auto replies = service.RequestsTo("webwxnewloginpage");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].reply.rfind("<error><ret>1203</ret><message>为了你的帐号安全", 0), 0u);
    EXPECT_NE(replies[0].reply.find("https://pc.weixin.qq.com  Mac微信下载地址"),
              std::string::npos);
    EXPECT_FALSE(service.SignedIn());
}

TEST(SimLogin, ExpiredCancelledAndUnknownCodes) {
    Service service(Quick());
    ASSERT_TRUE(service.Start());
    SimSession s(service);
    const std::string uuid = s.RequestQrCode();
    ASSERT_TRUE(service.Scan());
    EXPECT_EQ(s.Poll(uuid).body.substr(0, 16), "window.code=201;");
    // Cancelled on the phone: waiting again, the same code can be scanned once more.
    ASSERT_TRUE(service.Cancel());
    // After Cancel the poll is back to waiting, and a second Scan of the same uuid reports 201
    // again.
    EXPECT_EQ(s.Poll(uuid).body, "window.code=408;");
    ASSERT_TRUE(service.Scan());
    EXPECT_EQ(s.Poll(uuid).body.substr(0, 16), "window.code=201;");
    ASSERT_TRUE(service.Expire());
    // After Expire the known uuid answers 400, like an unknown one, and Confirm has nothing left
    // to confirm.
    EXPECT_EQ(s.Poll(uuid).body, "window.code=400;");
    EXPECT_EQ(s.Poll("nosuchuuid==").body, "window.code=400;");
    EXPECT_FALSE(service.Confirm());
}

TEST(SimLogin, PollAnswersAsSoonAsThePhoneActs) {
    ServiceOptions o = Quick();
    // A hold far longer than the bound checked below, so a quick answer can only come from the
    // phone acting.
    o.loginPollHold = 20s;
    Service service(o);
    ASSERT_TRUE(service.Start());
    SimSession s(service);
    const std::string uuid = s.RequestQrCode();
    std::thread phone([&] {
        // The scan waits, for at most 5 s, until RequestsTo("login") reports one request.
        service.WaitFor([&] { return service.RequestsTo("login").size() == 1; }, 5s);
        service.Scan();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Poll(uuid).body.substr(0, 16), "window.code=201;");
    // Finishing well under the 20 s hold shows the held poll is woken by the scan rather than
    // released when the hold runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Joined before service goes out of scope, since the thread uses it by reference.
    phone.join();
}

}  // namespace
}  // namespace wxp::sim::test

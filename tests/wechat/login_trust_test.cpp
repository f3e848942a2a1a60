#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/text.h"
#include "login_world.h"
#include "sim/account.h"
#include "sim/multipart.h"
#include "sync_world.h"
#include "wechat/actions.h"
#include "wechat/endpoints.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::LoginWorld;
using testing::SyncWorld;

std::size_t CountTo(const sim::Service& sim, const std::string& path) {
    return sim.RequestsTo(path).size();
}

// Requests that went anywhere but the simulated service's own host names.
std::vector<std::string> ForeignHosts(const sim::Service& sim) {
    std::vector<std::string> foreign;
    const std::string port = ":" + std::to_string(sim.Port());
    for (const sim::RecordedRequest& r : sim.Requests()) {
        if (!r.host.ends_with(".localhost" + port)) foreign.push_back(r.host + r.path);
    }
    return foreign;
}

TEST(LoginTrust, RedirectHostsMustLieInTheServiceDomains) {
    const Endpoints real{"login.wx.qq.com", "login.weixin.qq.com",
                         "wx.qq.com",       "webpush.",
                         "file.",           {"qq.com", "weixin.qq.com", "wechat.com"}};
    const Endpoints local{"login.wx.localhost:41",
                          "login.weixin.localhost:41",
                          "wx.localhost:41",
                          "webpush.",
                          "file.",
                          {}};
    const Endpoints twoLabels{
        "login.example.net", "login.example.net", "example.net", "webpush.", "file.", {}};
    struct Case {
        const Endpoints* endpoints;
        const char* host;
        bool allowed;
    } cases[] = {
        {&real, "wx2.qq.com", true},
        {&real, "WX8.QQ.COM", true},
        {&real, "web2.wechat.com:443", true},
        {&real, "qq.com", true},
        {&real, "wx.qq.com.attacker.example", false},
        {&real, "attackerqq.com", false},
        {&real, "wechat.com.cn", false},
        {&real, "wx.qq.com@attacker.example", false},
        {&real, "wx.qq.com/x", false},
        {&real, "wx.qq.com:", false},
        {&real, "wx.qq.com:80x", false},
        {&real, "qq.com.", false},
        {&real, "127.0.0.1", false},
        {&real, "", false},
        // The configured hosts' own domains count, whatever AllowedDomains says.
        {&local, "wx2.localhost:41", true},
        {&local, "wx2.qq.com", false},
        {&local, "127.0.0.1:41", false},
        {&twoLabels, "wx.example.net", true},
        {&twoLabels, "other.net", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostAllowed(*c.endpoints, c.host), c.allowed) << c.host;
    }
}

// What the QR code encodes and the terminal prints: the QR image host, its port kept, and the
// uuid as the service made it ("=" and "_" unescaped).
TEST(LoginTrust, LoginAddressIsTheQrImageHostsLoginPath) {
    EXPECT_EQ(LoginAddress("login.weixin.localhost:41", "Ab_-9z=="),
              "https://login.weixin.localhost:41/l/Ab_-9z==");
}

// A confirmed login that redirects off the service's hosts is refused before anything goes
// there: no credential request, no cookies; the user is told and gets a new QR code.
TEST(LoginTrust, RedirectToAForeignHostIsNotFollowed) {
    LoginWorld w;
    sim::Service& sim = *w.service;
    const std::string foreign = "127.0.0.1:" + std::to_string(sim.Port());  // served, not trusted
    sim.Craft({.redirectHost = foreign});
    w.window.picture.Set(RequestQrCode(w.ctx));
    ASSERT_TRUE(sim.Scan());
    ASSERT_TRUE(sim.Confirm());

    w.workers.StartThread(runtime::ThreadSlot::Login, [&] { LoginDriver(w.ctx); });
    ASSERT_TRUE(w.clock.AwaitGated(1));  // the poll answered 200
    sim.SetLoginPollHold(20s);
    ASSERT_TRUE(w.clock.Step());
    w.clock.Release();
    ASSERT_TRUE(sim.WaitFor([&] { return CountTo(sim, "login") == 2; }, 20s));

    EXPECT_EQ(w.Prompt(),
              "登录跳转地址不属于微信服务器，已拒绝：" + foreign + "\r\n登录失败，请重试！\r\n");
    EXPECT_EQ(ForeignHosts(sim), std::vector<std::string>{});
    EXPECT_EQ(CountTo(sim, "webwxnewloginpage"), 0u);
    EXPECT_EQ(w.session.RedirectUrl(), "");
    EXPECT_EQ(CountTo(sim, "jslogin"), 2u);  // a new QR code
    EXPECT_TRUE(w.session.LoginInProgress);
}

// The own user's head-image address is put after the web host: only a path is fetched, never
// an address that would take the cookie jar to another host.
TEST(LoginTrust, HeadImageAddressStaysOnTheWebHost) {
    const std::vector<std::string> crafted = {
        ".attacker.example/steal",
        "@127.0.0.1:[port]/steal",  // the web host would become a user name
    };
    for (const std::string& address : crafted) {
        SCOPED_TRACE(address);
        SyncWorld w;
        sim::Service& sim = *w.service;
        sim.Craft({.headImgUrl = ReplaceAll(address, "[port]", std::to_string(sim.Port()))});
        ASSERT_TRUE(w.SignIn());
        EXPECT_EQ(ForeignHosts(sim), std::vector<std::string>{});
        EXPECT_EQ(CountTo(sim, "steal"), 0u);
        EXPECT_EQ(w.window.accountLabel.Get(), "陈晓明\U0001F604");
    }
}

// Credentials with quotes, backslashes and query syntax in them reach the service as the same
// strings: every JSON body stays valid with the value as a string, and no query gains a key. The
// service checks each credential, so the whole login and a sync check going through shows they
// arrived intact.
TEST(LoginTrust, CraftedCredentialsGoOutEscaped) {
    const std::string sid = R"(Si"d\x)";
    const std::string skey = R"(@k","Uin":"1)";
    const std::string ticket = "P&skey=evil#";
    SyncWorld w;
    sim::Service& sim = *w.service;
    sim.Craft({.sid = sid, .skey = skey, .passTicketWire = ticket});
    ASSERT_TRUE(w.ShowConfirmedQrCode());
    // On a worker: a session the service refused would mean new QR codes for ever.
    w.workers.StartThread(runtime::ThreadSlot::Login, [&] { LoginDriver(w.ctx); });
    ASSERT_TRUE(Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::Login); }));
    EXPECT_EQ(w.session.Skey(), skey);
    EXPECT_NE(w.Prompt().find("加载完成！共计：7个好友，3个群"), std::string::npos) << w.Prompt();
    EXPECT_GT(SyncCheck(w.ctx), -1);

    for (const char* path : {"webwxinit", "webwxbatchgetcontact", "webwxsync"}) {
        SCOPED_TRACE(path);
        const auto requests = sim.RequestsTo(path);
        ASSERT_FALSE(requests.empty());
        const auto body = nlohmann::json::parse(requests[0].body, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << requests[0].body;
        EXPECT_EQ(body["BaseRequest"]["Sid"], sid);
        EXPECT_EQ(body["BaseRequest"]["Skey"], skey);
        EXPECT_EQ(body["BaseRequest"].size(), 4u);
        EXPECT_EQ(requests[0].Param("pass_ticket"), ticket);
    }
    for (const char* path : {"webwxgetcontact", "webwxsync", "synccheck"}) {
        SCOPED_TRACE(path);
        const auto requests = sim.RequestsTo(path);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].Param("skey"), skey);
        EXPECT_EQ(requests[0].query.find("&skey=evil"), std::string::npos) << requests[0].query;
    }
    EXPECT_EQ(sim.RequestsTo("webwxsync")[0].Param("sid"), sid);
    EXPECT_EQ(sim.RequestsTo("synccheck")[0].Param("sid"), sid);
}

// The pass ticket reaches the service as the same string on every action: in the addresses of
// the message sends, the friend acceptance and the invitation (no query gains a key), and in
// the upload's form field. The service checks it on each, so Done shows it arrived intact.
TEST(LoginTrust, CraftedPassTicketGoesOutEscapedOnEveryAction) {
    const std::string ticket = "P&skey=evil#x%2B";
    SyncWorld w;
    sim::Service& sim = *w.service;
    sim.Craft({.passTicketWire = ticket});
    ASSERT_TRUE(w.OpenSession());
    const std::string decoded = "P&skey=evil#x+";

    std::string text = "hi";
    EXPECT_EQ(SendText(w.ctx, text, w.session.OwnUserName(), sim::sample::kFriendTom).outcome,
              Outcome::Done);
    EXPECT_EQ(SendImage(w.ctx, sim::sample::kFriendTom, "\xFF\xD8\xFF\xE0 a picture").outcome,
              Outcome::Done);
    EXPECT_EQ(InviteMember(w.ctx, sim::sample::kFriendTom, sim::sample::kGroupHiking).outcome,
              Outcome::Done);
    sim::FriendRequest ask;
    ask.ticket = "v2_feedface@stranger";
    EXPECT_EQ(AcceptFriend(w.ctx, sim.QueueFriendRequest(ask), ask.ticket).outcome, Outcome::Done);

    // The friend acceptance's address carries the ticket encoded once more than the others.
    const struct {
        const char* path;
        std::string ticket;
    } sent[] = {{"webwxsendmsg", decoded},
                {"webwxsendmsgimg", decoded},
                {"webwxupdatechatroom", decoded},
                {"webwxverifyuser", ticket}};
    for (const auto& s : sent) {
        SCOPED_TRACE(s.path);
        const auto requests = sim.RequestsTo(s.path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query.find("&skey="), std::string::npos) << requests[0].query;
        EXPECT_EQ(requests[0].query.find('#'), std::string::npos) << requests[0].query;
        EXPECT_EQ(requests[0].Param("pass_ticket"), s.ticket);
    }
    const auto uploads = sim.RequestsTo("webwxuploadmedia");
    ASSERT_EQ(uploads.size(), 2u);  // the preflight and the form
    std::vector<sim::FormPart> parts;
    ASSERT_TRUE(
        sim::ParseMultipart(uploads[1].body, "----WebKitFormBoundaryRVBoUr68fsPbK733", parts));
    ASSERT_EQ(parts.size(), 10u);
    EXPECT_EQ(parts[8].name, "pass_ticket");
    EXPECT_EQ(parts[8].value, decoded);
}

// A pass ticket that would put a line break into the upload's form (and so a form part of its
// own after a boundary) stops the upload here: nothing is posted, and the send is a local fault.
TEST(LoginTrust, PassTicketWithALineBreakIsNotPutIntoTheForm) {
    const std::string boundary = "------WebKitFormBoundaryRVBoUr68fsPbK733";
    for (const std::string& ticket :
         {"P%0D%0A" + boundary + "%0D%0Ax", std::string("P%0Ax"), std::string("P%00x")}) {
        SCOPED_TRACE(ticket);
        SyncWorld w;
        sim::Service& sim = *w.service;
        sim.Craft({.passTicketWire = ticket});
        ASSERT_TRUE(w.OpenSession());
        EXPECT_EQ(SendImage(w.ctx, sim::sample::kFriendTom, "\xFF\xD8\xFF\xE0 pic").outcome,
                  Outcome::LocalFault);
        for (const auto& r : sim.RequestsTo("webwxuploadmedia")) EXPECT_NE(r.method, "POST");
        EXPECT_TRUE(sim.RequestsTo("webwxsendmsgimg").empty());
        // The ticket itself is a good one in an address.
        std::string text = "hi";
        EXPECT_EQ(SendText(w.ctx, text, w.session.OwnUserName(), sim::sample::kFriendTom).outcome,
                  Outcome::Done);
    }
}

// A uuid with anything but the service's own characters makes the code request a failed one:
// no picture is fetched for it, it is neither kept nor announced, and the login asks again.
TEST(LoginTrust, CraftedUuidIsRefused) {
    const std::vector<std::string> crafted = {
        "ab\tevent\tforged", "x\r\nevent", "../../x",    "a b",
        "a;rm -rf ~",        "a%0A",       "$(touch x)", std::string(65, 'a'),
    };
    for (const std::string& uuid : crafted) {
        SCOPED_TRACE(uuid);
        SyncWorld w;
        sim::Service& sim = *w.service;
        sim.Craft({.uuid = uuid});
        std::vector<QrCodeReady> announced;
        struct Listener final : SessionListener {
            std::vector<QrCodeReady>* seen;
            void OnQrCodeReady(const QrCodeReady& event) override { seen->push_back(event); }
        } listener;
        listener.seen = &announced;
        w.session.Events().Attach(listener);
        OfferQrCode(w.ctx);
        w.session.Events().Detach(listener);
        EXPECT_EQ(w.session.Uuid(), "");
        EXPECT_EQ(w.window.picture.Get(), "");
        EXPECT_TRUE(announced.empty());
        EXPECT_EQ(CountTo(sim, "jslogin"), 1u);
        for (const sim::RecordedRequest& r : sim.Requests()) {
            EXPECT_FALSE(r.path.starts_with("/qrcode/")) << r.path;
        }
    }
    // A uuid of the service's own characters is taken.
    SyncWorld w;
    w.service->Craft({.uuid = "aZ09-_=="});
    EXPECT_NE(RequestQrCode(w.ctx), "");
    EXPECT_EQ(w.session.Uuid(), "aZ09-_==");
}

}  // namespace
}  // namespace wxp::wechat

#include "wechat/login_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "login_world.h"
#include "wechat/login.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::LoginWorld;

bool HasRow(const domain::ContactList& list, std::string_view userName) {
    return list.IndexOf(userName).has_value();
}

void StartDriver(LoginWorld& w) {
    w.workers.StartThread(runtime::ThreadSlot::Login, [&w] { LoginDriver(w.ctx); });
}

bool DriverEnded(LoginWorld& w) {
    return Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::Login); });
}

// The phone scans and confirms before the driver's first poll, and every wait passes at once.
void QuickLogin(LoginWorld& w) {
    ASSERT_TRUE(w.ShowConfirmedQrCode());
    StartDriver(w);
    ASSERT_TRUE(DriverEnded(w));
}

// One login as the user sees it: an unused QR code replaced, the scan with the avatar, the
// confirmation, then the account, the lists, the counts line and the groups of the first sync.
TEST(LoginDriver, CompleteLogin) {
    LoginWorld w;
    sim::Service& sim = *w.service;
    w.window.picture.Set(RequestQrCode(w.ctx));

    StartDriver(w);
    ASSERT_TRUE(w.clock.AwaitGated(1));  // first poll: 408
    EXPECT_TRUE(w.session.LoginInProgress);
    sim.SetLoginPollHold(20s);
    ASSERT_TRUE(w.clock.Step());
    w.clock.Release();  // a new QR code, then a poll held until the phone acts
    ASSERT_TRUE(sim.WaitFor([&] { return sim.RequestsTo("login").size() == 2; }, 20s));
    ASSERT_TRUE(sim.Scan());
    ASSERT_TRUE(w.clock.AwaitGated(3));
    ASSERT_TRUE(w.clock.Step());
    w.clock.Release();
    ASSERT_TRUE(sim.WaitFor([&] { return sim.RequestsTo("login").size() == 3; }, 20s));
    EXPECT_EQ(w.Prompt(), "请点击手机微信上登录\r\n");
    const std::string avatar = w.window.picture.Get();
    EXPECT_EQ(avatar.rfind("\xFF\xD8\xFF", 0), 0u);
    EXPECT_TRUE(w.session.LoginInProgress);
    ASSERT_TRUE(sim.Confirm());
    w.clock.SetOpen(true);
    ASSERT_TRUE(DriverEnded(w));

    EXPECT_FALSE(w.session.LoginInProgress);
    EXPECT_EQ(w.window.accountLabel.Get(), "陈晓明😄");
    const auto heads = sim.RequestsTo("webwxgeticon");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(w.window.picture.Get(), heads[0].reply);

    // Friends: six people and the file helper; the official and service accounts are left
    // out. Groups: the two saved ones and the nameless one of the init reply, not the one
    // without the own account; the family group comes only with the first sync, after the
    // counts line, which a line of its own then completes.
    EXPECT_EQ(w.window.model.friends.Count(), 7u);
    EXPECT_TRUE(HasRow(w.window.model.friends, sim::sample::kFriendLin));
    EXPECT_FALSE(HasRow(w.window.model.friends, sim::sample::kOfficialWeather));
    EXPECT_TRUE(HasRow(w.window.model.groups, sim::sample::kGroupNameless));
    EXPECT_FALSE(HasRow(w.window.model.groups, sim::sample::kGroupWithoutSelf));
    EXPECT_TRUE(HasRow(w.window.model.groups, sim::sample::kGroupFamily));
    EXPECT_EQ(w.window.model.groups.Count(), 4u);
    EXPECT_EQ(w.Prompt(),
              "请点击手机微信上登录\r\n"
              "登录成功\r\n"
              "开始加载好友和群信息\r\n"
              "加载完成！共计：7个好友，3个群\r\n"
              "新增群：家人群\r\n");

    // The credentials reached the session and nowhere the user or a log could see them.
    const SessionCredentials cred = w.session.Credentials();
    for (const std::string& secret :
         {cred.Uin, cred.Sid, cred.Skey, cred.PassTicket, cred.DataTicket}) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(w.Prompt().find(secret), std::string::npos) << secret;
        EXPECT_EQ(w.window.accountLabel.Get().find(secret), std::string::npos) << secret;
    }

    // The credential fetch and webwxinit as the service must see them.
    const auto pages = sim.RequestsTo("webwxnewloginpage");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].query.ends_with("&fun=new&version=v2&lang=zh_CN")) << pages[0].query;
    const auto inits = sim.RequestsTo("webwxinit");
    ASSERT_EQ(inits.size(), 1u);
    const sim::RecordedRequest& init = inits[0];
    const std::string webHost = sim.SessionWebHost();
    EXPECT_EQ(init.method, "POST");
    EXPECT_EQ(init.host, webHost);
    EXPECT_EQ(init.query, "r=1985536057&lang=zh_CN&pass_ticket=" + cred.PassTicket);
    EXPECT_EQ(init.Header("Connection"), "keep-alive");
    EXPECT_EQ(init.Header("Accept"), "application/json, text/plain, */*");
    EXPECT_EQ(init.Header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(init.Header("Referer"), "https://" + webHost + "/");
    EXPECT_EQ(init.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/51.0.2704.63 Safari/537.36");
    EXPECT_EQ(init.Header("Accept-Language"), "");  // no default headers on this request
    EXPECT_NE(init.Header("Cookie").find("webwx_data_ticket=" + cred.DataTicket),
              std::string::npos);
    EXPECT_NE(init.Header("Cookie").find("wxuin=" + cred.Uin), std::string::npos);
    const std::string head = R"({"BaseRequest":{"Uin":")" + cred.Uin + R"(","Sid":")" + cred.Sid +
                             R"(","Skey":")" + cred.Skey + R"(","DeviceID":"e)";
    ASSERT_EQ(init.body.size(), head.size() + 15 + 3) << init.body;
    EXPECT_EQ(init.body.substr(0, head.size()), head);
    EXPECT_EQ(init.body.find_first_not_of("0123456789", head.size()), head.size() + 15);
    EXPECT_EQ(init.body.substr(head.size() + 15), "\"}}");
}

// A failed initialisation says so, shows a new QR code at once and waits for a new scan, with
// the sync loop kept idle; the next confirmation then completes the login.
TEST(LoginDriver, FailedInitialisationOffersANewQrCode) {
    struct Case {
        const char* name;
        void (*breakIt)(sim::Service&);
        void (*mendIt)(sim::Service&);
        int retryWaits;  // a refusal is final; a failing webwxinit is tried three times
    };
    const Case cases[] = {
        {"account refused (1203)", [](sim::Service& s) { s.Refuse(true); },
         [](sim::Service& s) { s.Refuse(false); }, 0},
        {"webwxinit fails",
         [](sim::Service& s) {
             s.InjectFault(sim::Endpoint::Init,
                           {.kind = sim::FaultKind::Http500, .ret = 1, .times = 3, .hang = 0ms});
         },
         [](sim::Service&) {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginWorld w;
        sim::Service& sim = *w.service;
        c.breakIt(sim);
        w.window.picture.Set(RequestQrCode(w.ctx));
        const std::string firstUuid = w.session.Uuid();
        const std::string firstQr = w.window.picture.Get();
        ASSERT_TRUE(sim.Scan());
        ASSERT_TRUE(sim.Confirm());

        StartDriver(w);
        ASSERT_TRUE(w.clock.AwaitGated(1));  // first poll: 200
        sim.SetLoginPollHold(20s);
        ASSERT_TRUE(w.clock.Step());
        for (int i = 0; i < c.retryWaits; ++i) EXPECT_EQ(w.clock.Step(), 5000ms);
        w.clock.Release();
        ASSERT_TRUE(sim.WaitFor([&] { return sim.RequestsTo("login").size() == 2; }, 20s));
        EXPECT_EQ(w.Prompt(), "登录失败，请重试！\r\n");
        EXPECT_TRUE(w.session.LoginInProgress);
        EXPECT_NE(w.session.Uuid(), firstUuid);
        EXPECT_EQ(w.session.Uuid(), sim.CurrentUuid());
        const std::string newQr = w.window.picture.Get();
        EXPECT_EQ(newQr.rfind("\xFF\xD8\xFF", 0), 0u);
        EXPECT_NE(newQr, firstQr);
        EXPECT_EQ(sim.RequestsTo("login")[1].Param("uuid"), w.session.Uuid());

        c.mendIt(sim);
        ASSERT_TRUE(sim.Scan());
        ASSERT_TRUE(w.clock.AwaitGated(3 + c.retryWaits));
        ASSERT_TRUE(sim.Confirm());
        w.clock.SetOpen(true);
        ASSERT_TRUE(DriverEnded(w));
        EXPECT_FALSE(w.session.LoginInProgress);
        EXPECT_EQ(w.Prompt(),
                  "登录失败，请重试！\r\n"
                  "请点击手机微信上登录\r\n"
                  "登录成功\r\n"
                  "开始加载好友和群信息\r\n"
                  "加载完成！共计：7个好友，3个群\r\n"
                  "新增群：家人群\r\n");
    }
}

// After a sign-out the next login builds its session afresh: a new sync key, not one appended
// to the old, and lists without the previous account's rows; its first sync is logged.
TEST(LoginDriver, SecondLoginReplacesSession) {
    LoginWorld w;
    QuickLogin(w);
    ASSERT_FALSE(w.session.LoginInProgress);
    const std::string firstKey = w.session.SyncKeyText();
    ASSERT_FALSE(firstKey.empty());
    const std::size_t friends = w.window.model.friends.Count();
    w.window.model.friends.Add({"99", "旧好友", "@previous-account-friend", ""});
    w.window.model.groups.Add({"99", "旧群", "@@previous-account-group", ""});

    w.service->SignOut();
    // Waits for the next session; that login's first sync must log it.
    w.service->QueueFriendText(std::string(sim::sample::kFriendLin), "在吗");
    QuickLogin(w);
    const std::string secondKey = w.session.SyncKeyText();
    EXPECT_NE(secondKey, firstKey);
    EXPECT_EQ(std::count(secondKey.begin(), secondKey.end(), '|'),
              std::count(firstKey.begin(), firstKey.end(), '|'));
    EXPECT_FALSE(HasRow(w.window.model.friends, "@previous-account-friend"));
    EXPECT_FALSE(HasRow(w.window.model.groups, "@@previous-account-group"));
    EXPECT_EQ(w.window.model.friends.Count(), friends);
    ASSERT_EQ(w.window.eventLog.RowCount(), 1u);
    EXPECT_EQ(w.window.eventLog.Cell(0, 2), "在吗");
}

// Closing the program while the driver waits for the phone ends it without a login.
TEST(LoginDriver, ShutdownWhileWaitingForThePhone) {
    LoginWorld w;
    w.window.picture.Set(RequestQrCode(w.ctx));
    w.service->SetLoginPollHold(60s);
    StartDriver(w);
    ASSERT_TRUE(
        w.service->WaitFor([&] { return w.service->RequestsTo("login").size() == 1; }, 20s));
    EXPECT_TRUE(w.workers.Shutdown(std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(w.service->RequestsTo("webwxinit").size(), 0u);
    EXPECT_EQ(w.Prompt(), "");
}

}  // namespace
}  // namespace wxp::wechat

#include "wechat/sync_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "data/text.h"
#include "data/url_encoding.h"
#include "domain/contacts.h"
#include "sim/service.h"
#include "sync_world.h"
#include "wechat/contacts.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/message_sync.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::SyncWorld;
namespace sample = sim::sample;

// Signed in, with the login's first sync made, so the service has nothing pending.
struct Synced : SyncWorld {
    Synced() {
        EXPECT_TRUE(OpenSession());
        std::vector<IncomingMessage> messages;
        EXPECT_EQ(SyncMessages(ctx, messages), 1);
    }
    void StartLoop() {
        workers.StartThread(runtime::ThreadSlot::Sync, [this] { SyncLoop(ctx); });
    }
};

std::size_t Occurrences(const std::string& text, const std::string& what) {
    return static_cast<std::size_t>(CountOccurrences(text, what));
}

TEST(SyncCheck, QueryCarriesTheSessionEscapedAsTheServiceReadsIt) {
    Synced w;
    w.clock.SetOpen(false);
    const SessionCredentials cred = w.session.Credentials();
    const std::string key = w.session.SyncKeyText();
    ASSERT_NE(cred.Skey.find('@'), std::string::npos) << cred.Skey;
    ASSERT_NE(key.find('|'), std::string::npos) << key;
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(w.clock.Now().time_since_epoch())
            .count();

    EXPECT_EQ(SyncCheck(w.ctx), 0);

    const auto checks = w.service->RequestsTo("synccheck");
    ASSERT_EQ(checks.size(), 1u);
    const sim::RecordedRequest& r = checks[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.host, w.session.PushHost());
    EXPECT_EQ(r.Header("Referer"), "https://" + w.session.WebHost() + "/");
    EXPECT_EQ(r.Header("Cookie"), w.session.CookieJar().Text());

    const std::string head = "r=" + std::to_string(now) +
                             "&skey=" + ReplaceAll(cred.Skey, "@", "%40") +
                             "&sid=" + UrlEncodeUtf8(cred.Sid) + "&uin=" + cred.Uin + "&deviceid=e";
    ASSERT_EQ(r.query.substr(0, head.size()), head) << r.query;
    const std::string middle = "&synckey=" + ReplaceAll(key, "|", "%7C") + "&_=";
    ASSERT_EQ(r.query.substr(head.size() + 15, middle.size()), middle) << r.query;
    // "_" is the second time stamp less a six-digit number that begins with 2.
    const long long underscore = std::stoll(r.query.substr(head.size() + 15 + middle.size()));
    EXPECT_GE(now - underscore, 200000);
    EXPECT_LE(now - underscore, 299999);
}

// What one check gives for the service's answers, and how many requests it took: a sign-out
// answer is repeated ten times before it is believed.
TEST(SyncCheck, ResultFollowsTheAnswers) {
    struct Case {
        const char* name;
        std::function<void(sim::Service&)> arrange;
        int result;
        std::size_t requests;
    };
    const std::string lin(sample::kFriendLin);
    const std::vector<Case> cases = {
        {"nothing new", [](sim::Service&) {}, 0, 1},
        {"a message", [&](sim::Service& s) { s.QueueFriendText(lin, "hi"); }, 2, 1},
        {"the phone entered a chat", [&](sim::Service& s) { s.QueuePhoneChatEntered(lin); }, 7, 1},
        {"signed out", [](sim::Service& s) { s.SignOut(); }, 1101, 11},
        {"one 1101, then a message",
         [&](sim::Service& s) {
             s.InjectFault(sim::Endpoint::SyncCheck,
                           {.kind = sim::FaultKind::Ret, .ret = 1101, .times = 1});
             s.QueueFriendText(lin, "hi");
         },
         2, 2},
        {"three 1100, then quiet",
         [](sim::Service& s) {
             s.InjectFault(sim::Endpoint::SyncCheck,
                           {.kind = sim::FaultKind::Ret, .ret = 1100, .times = 3});
         },
         0, 4},
        {"no reply",
         [](sim::Service& s) {
             s.InjectFault(sim::Endpoint::SyncCheck,
                           {.kind = sim::FaultKind::CloseConnection, .times = 1});
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Synced w;
        c.arrange(*w.service);
        EXPECT_EQ(SyncCheck(w.ctx), c.result);
        EXPECT_EQ(w.CountTo("synccheck"), c.requests);
    }
}

TEST(SyncLoop, NoCheckLeavesWhileALoginIsInProgress) {
    Synced w;
    w.clock.SetOpen(false);
    w.session.LoginInProgress = true;
    w.StartLoop();
    ASSERT_TRUE(w.clock.AwaitGated(1));
    ASSERT_TRUE(w.clock.Steps(20));
    EXPECT_EQ(w.CountTo("synccheck"), 0u);

    w.session.LoginInProgress = false;
    ASSERT_TRUE(w.clock.Step());
    EXPECT_EQ(w.CountTo("synccheck"), 1u);
}

// The service down for a while, then answering checks while its message sync still fails,
// then well again: the loop gets the message that waited all along, with no help.
TEST(SyncLoop, RecoversByItselfAfterAnOutage) {
    Synced w;
    std::vector<domain::Contact> contacts;
    ASSERT_EQ(LoadContacts(w.ctx, contacts), 1);
    FillContactLists(w.ctx, std::move(contacts));
    const std::string key = w.session.SyncKeyText();
    w.clock.SetOpen(false);
    w.StartLoop();
    ASSERT_TRUE(w.clock.AwaitGated(1));

    w.service->QueueFriendText(std::string(sample::kFriendLin), "还在吗");
    w.service->InjectFault(sim::Endpoint::SyncCheck, {.kind = sim::FaultKind::CloseConnection});
    w.service->InjectFault(sim::Endpoint::Sync, {.kind = sim::FaultKind::CloseConnection});
    ASSERT_TRUE(w.clock.Steps(5));
    EXPECT_EQ(w.CountTo("synccheck"), 5u);
    EXPECT_EQ(w.CountTo("webwxsync"), 1u);  // the one of Synced

    w.service->ClearFaults();
    w.service->InjectFault(sim::Endpoint::Sync, {.kind = sim::FaultKind::Http500});
    ASSERT_TRUE(w.clock.Steps(5));
    EXPECT_EQ(w.CountTo("webwxsync"), 6u);
    EXPECT_EQ(w.window.eventLog.RowCount(), 0u);
    EXPECT_EQ(w.session.SyncKeyText(), key);

    w.service->ClearFaults();
    ASSERT_TRUE(w.clock.Step());
    ASSERT_EQ(w.window.eventLog.RowCount(), 1u);
    EXPECT_EQ(w.window.eventLog.Row(0), (std::vector<std::string>{"林小雨🌼", "收到消息", "还在吗",
                                                                  "", "", "未处理", "", ""}));
    // The dropped connections are one outage; the 500 was an answer again.
    EXPECT_EQ(w.Prompt(),
              "无法连接微信服务器：Empty reply from server\r\n"
              "已重新连接微信服务器\r\n");
}

// The program's own order of workers: a login driver, then the sync loop. A sign-out on the
// phone stops the automatic answering, shows a new QR code and starts a new login, which
// begins with emptied lists; the loop stays idle until that login is complete.
TEST(SyncLoop, SignOutStartsANewLogin) {
    SyncWorld w;
    sim::Service& sim = *w.service;
    sim.SetLoginPollHold(10s);   // held until the phone acts
    sim.SetSyncCheckHold(50ms);  // a long poll, so the loop does not spin

    const auto phoneSignsIn = [&] {
        const std::size_t asked = Occurrences(w.Prompt(), "请点击手机微信上登录");
        const std::size_t loaded = Occurrences(w.Prompt(), "加载完成！");
        ASSERT_TRUE(sim.Scan());
        ASSERT_TRUE(
            Eventually([&] { return Occurrences(w.Prompt(), "请点击手机微信上登录") > asked; }));
        ASSERT_TRUE(sim.Confirm());
        ASSERT_TRUE(Eventually([&] { return Occurrences(w.Prompt(), "加载完成！") > loaded; }));
        ASSERT_TRUE(Eventually([&] { return !w.session.LoginInProgress; }));
    };

    w.window.picture.Set(RequestQrCode(w.ctx));
    w.workers.StartThread(runtime::ThreadSlot::Login, [&] { LoginDriver(w.ctx); });
    w.workers.StartThread(runtime::ThreadSlot::Sync, [&] { SyncLoop(w.ctx); });
    ASSERT_NO_FATAL_FAILURE(phoneSignsIn());
    const std::string countsLine = "加载完成！共计：7个好友，3个群\r\n";
    ASSERT_EQ(Occurrences(w.Prompt(), countsLine), 1u) << w.Prompt();

    // Checking now: a message arrives through the loop.
    sim.QueueFriendText(std::string(sample::kFriendTom), "ping");
    ASSERT_TRUE(Eventually([&] { return w.window.eventLog.RowCount() == 1; }));

    // As if the user had pressed start; a row that must not outlive the account.
    w.ctx.Model().running.SetAnswering(domain::AnsweringState::Running);
    EXPECT_FALSE(w.window.startButtonEnabled.Get());
    w.window.model.friends.Add({"99", "ghost", "@ghost", ""});
    const std::string oldUuid = sim.CurrentUuid();
    const std::string oldPicture = w.window.picture.Get();
    const std::size_t promptBefore = w.Prompt().size();

    sim.SignOut();
    ASSERT_TRUE(Eventually([&] { return sim.CurrentUuid() != oldUuid; }));
    ASSERT_TRUE(Eventually([&] { return w.window.picture.Get() != oldPicture; }));
    EXPECT_EQ(w.Prompt().substr(promptBefore), "退出微信，如果需要请重新登录！\r\n已经停止！\r\n");
    EXPECT_EQ(w.ctx.Model().running.Answering(), domain::AnsweringState::Held);
    EXPECT_TRUE(w.window.startButtonEnabled.Get());
    EXPECT_TRUE(w.session.LoginInProgress);
    EXPECT_TRUE(w.ctx.SessionEnded());  // outgoing work waits for the next login
    EXPECT_EQ(w.window.picture.Get().rfind("\xFF\xD8\xFF", 0), 0u);  // a QR code image

    // Idle until the new login is complete: the sign-out's checks, then none.
    const std::size_t checks = w.CountTo("synccheck");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(w.CountTo("synccheck"), checks);

    ASSERT_NO_FATAL_FAILURE(phoneSignsIn());
    EXPECT_FALSE(w.ctx.SessionEnded());
    EXPECT_EQ(Occurrences(w.Prompt(), countsLine), 2u) << w.Prompt();
    EXPECT_FALSE(w.window.model.friends.IndexOf("@ghost"));
    EXPECT_EQ(w.window.model.friends.At(0)->ordinal, 1);
    EXPECT_EQ(w.window.model.friends.Count(), 7u);

    // And checking again with the new session.
    sim.QueueFriendText(std::string(sample::kFriendTom), "pong");
    ASSERT_TRUE(Eventually([&] { return w.window.eventLog.RowCount() == 2; }));
    EXPECT_EQ(w.window.eventLog.Cell(1, 2), "pong");
}

// The phone entering a chat (selector 7) is fetched like any news; the working session is kept
// and no login is started on the used QR code.
TEST(SyncLoop, PhoneActivityKeepsTheSession) {
    Synced w;
    std::vector<domain::Contact> contacts;
    ASSERT_EQ(LoadContacts(w.ctx, contacts), 1);
    FillContactLists(w.ctx, std::move(contacts));
    const std::size_t polls = w.CountTo("login");
    w.clock.SetOpen(false);
    w.StartLoop();
    ASSERT_TRUE(w.clock.AwaitGated(1));

    w.service->QueuePhoneChatEntered(std::string(sample::kFriendLin));
    ASSERT_TRUE(w.clock.Step());
    EXPECT_EQ(w.CountTo("synccheck"), 1u);
    EXPECT_EQ(w.CountTo("webwxsync"), 2u);
    EXPECT_EQ(w.CountTo("login"), polls);
    EXPECT_FALSE(w.session.LoginInProgress);
    EXPECT_EQ(w.window.eventLog.RowCount(), 0u);

    w.service->QueueFriendText(std::string(sample::kFriendLin), "后来的消息");
    ASSERT_TRUE(w.clock.Step());
    ASSERT_EQ(w.window.eventLog.RowCount(), 1u);
    EXPECT_EQ(w.window.eventLog.Cell(0, 2), "后来的消息");
    EXPECT_EQ(w.Prompt(), "");
}

TEST(SyncLoop, EndsPromptlyOnShutdownDuringAHeldCheck) {
    Synced w;
    w.service->SetSyncCheckHold(30s);
    w.StartLoop();
    ASSERT_TRUE(w.service->WaitFor([&] { return w.CountTo("synccheck") == 1; }, 10s));
    EXPECT_TRUE(w.workers.Shutdown(std::chrono::steady_clock::now() + 5s));
    EXPECT_FALSE(w.workers.IsRunning(runtime::ThreadSlot::Sync));
}

}  // namespace
}  // namespace wxp::wechat

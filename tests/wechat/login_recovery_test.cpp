#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "login_world.h"
#include "net/network_settings.h"
#include "support/service_start.h"
#include "sync_world.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using testing::LoginWorld;
using testing::SyncWorld;

constexpr const char* kLoaded =
    "登录成功\r\n开始加载好友和群信息\r\n加载完成！共计：7个好友，3个群\r\n新增群：家人群\r\n";
constexpr const char* kDropped =
    "无法连接微信服务器：Empty reply from server\r\n已重新连接微信服务器\r\n";

std::size_t CountTo(const sim::Service& sim, const std::string& path) {
    return sim.RequestsTo(path).size();
}

// A webwxinit that fails twice after a confirmed scan costs the user nothing: the third try
// completes the login with the same scan, without a new QR code.
TEST(LoginRecovery, FailedInitIsTriedAgainWithTheSameScan) {
    struct Case {
        const char* name;
        sim::FaultKind kind;
        std::string prompt;
    } cases[] = {
        {"HTTP 500", sim::FaultKind::Http500, kLoaded},
        {"connection closed", sim::FaultKind::CloseConnection, std::string(kDropped) + kLoaded},
        {"reply cut short", sim::FaultKind::TruncatedBody, kLoaded},
        {"reply that is not JSON", sim::FaultKind::MalformedBody, kLoaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginWorld w;
        sim::Service& sim = *w.service;
        sim.InjectFault(sim::Endpoint::Init, {.kind = c.kind, .ret = 1, .times = 2, .hang = 0ms});
        ASSERT_TRUE(w.ShowConfirmedQrCode());
        w.clock.ClearWaits();
        w.workers.StartThread(runtime::ThreadSlot::Login, [&] { LoginDriver(w.ctx); });
        ASSERT_TRUE(Eventually([&] { return !w.workers.IsRunning(runtime::ThreadSlot::Login); }));

        EXPECT_FALSE(w.session.LoginInProgress);
        EXPECT_EQ(w.Prompt(), c.prompt);
        EXPECT_EQ(CountTo(sim, "webwxinit"), 3u);
        EXPECT_EQ(CountTo(sim, "webwxnewloginpage"), 1u);  // the scan's ticket, used once
        EXPECT_EQ(CountTo(sim, "jslogin"), 1u);            // no new QR code
        const auto waits = w.clock.Waits();
        EXPECT_EQ(std::count(waits.begin(), waits.end(), 5000ms), 2);
    }
}

// A contact list that cannot be had is said so instead of "0个好友"; the sync loop asks for it
// again a minute later and only then writes the counts line, once.
TEST(LoginRecovery, ContactListThatFailsIsLoadedLaterInTheBackground) {
    SyncWorld w;
    sim::Service& sim = *w.service;
    // An error status, not a dropped connection: the transport resends a GET once on a kept
    // connection the server closed, which would make the count of tries depend on reuse.
    sim.InjectFault(sim::Endpoint::GetContact,
                    {.kind = sim::FaultKind::Http500, .ret = 1, .times = 3, .hang = 0ms});
    ASSERT_TRUE(w.SignIn());
    EXPECT_EQ(w.Prompt(), "登录成功\r\n开始加载好友和群信息\r\n好友列表加载失败，稍后自动重试\r\n");
    EXPECT_EQ(CountTo(sim, "webwxgetcontact"), 3u);
    EXPECT_EQ(w.window.model.friends.Count(), 0u);
    EXPECT_TRUE(w.session.ContactsPending);

    w.workers.StartThread(runtime::ThreadSlot::Sync, [&] { SyncLoop(w.ctx); });
    const std::string counts = "加载完成！共计：7个好友，4个群\r\n";
    ASSERT_TRUE(Eventually([&] { return w.Prompt().find(counts) != std::string::npos; }));
    EXPECT_FALSE(w.session.ContactsPending);
    EXPECT_EQ(w.window.model.friends.Count(), 7u);

    // One try after a minute of sync checks (two a second).
    const auto requests = sim.Requests();
    std::size_t checksBefore = 0;
    std::size_t contactTries = 0;
    for (const sim::RecordedRequest& r : requests) {
        if (r.path.ends_with("/webwxgetcontact") && ++contactTries == 4) break;
        if (r.path.ends_with("/synccheck")) ++checksBefore;
    }
    EXPECT_EQ(contactTries, 4u);
    EXPECT_EQ(checksBefore, 120u);
    EXPECT_EQ(w.Prompt().find(counts), w.Prompt().rfind(counts));
}

// With the service out of reach the user learns why, once, instead of a QR code that never
// comes; when it answers again, that is said too.
TEST(LoginRecovery, UnreachableServiceIsSaidOnceWithItsReason) {
    struct Case {
        const char* name;
        void (*breakIt)(LoginWorld&);
        void (*mendIt)(LoginWorld&);  // nullptr: stays out of reach
        const char* reason;
    } cases[] = {
        {"nothing listening", [](LoginWorld& w) { w.service->Stop(); }, nullptr, "连接被拒绝"},
        {"certificate not trusted", [](LoginWorld&) { ASSERT_TRUE(net::SetNetworkSettings({})); },
         [](LoginWorld& w) { ASSERT_TRUE(test::TrustService(*w.service)); }, "证书不受信任"},
        {"certificate for other hosts",
         [](LoginWorld& w) {
             const std::string port = ":" + std::to_string(w.service->Port());
             w.ctx.endpoints.LoginHost = "login.other.localhost" + port;
             w.ctx.endpoints.QrImageHost = "login.other.localhost" + port;
             w.ctx.endpoints.DefaultWebHost = "other.localhost" + port;
         },
         [](LoginWorld& w) { w.ctx.endpoints = test::EndpointsOf(w.service->Settings()); },
         "证书与主机名不符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginWorld w;
        ASSERT_NO_FATAL_FAILURE(c.breakIt(w));
        w.window.picture.Set(RequestQrCode(w.ctx));
        EXPECT_EQ(w.window.picture.Get(), "");
        w.workers.StartThread(runtime::ThreadSlot::Login, [&] { WaitForConfirmation(w.ctx); });
        ASSERT_TRUE(w.clock.AwaitGated(1));
        ASSERT_TRUE(w.clock.Steps(4));  // two more tries for a QR code
        const std::string outage = std::string("无法连接微信服务器：") + c.reason + "\r\n";
        EXPECT_EQ(w.Prompt(), outage);
        if (c.mendIt == nullptr) continue;

        ASSERT_NO_FATAL_FAILURE(c.mendIt(w));
        ASSERT_TRUE(w.clock.Steps(2));
        EXPECT_EQ(w.Prompt(), outage + "已重新连接微信服务器\r\n");
        EXPECT_EQ(w.window.picture.Get().rfind("\xFF\xD8\xFF", 0), 0u) << "a QR code at last";
    }
}

}  // namespace
}  // namespace wxp::wechat

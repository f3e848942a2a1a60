#include "wechat/login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "login_world.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::LoginWorld;

bool IsJpeg(const std::string& bytes) {
    return bytes.rfind("\xFF\xD8\xFF", 0) == 0;
}

bool IsTimestamp(const std::string& text) {
    return text.size() == 13 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t CountTo(const sim::Service& service, const std::string& path) {
    return service.RequestsTo(path).size();
}

// The query must be `prefix` followed by a 13-digit time stamp; returns the stamp.
std::string StampAfter(const std::string& query, const std::string& prefix) {
    EXPECT_EQ(query.substr(0, prefix.size()), prefix) << query;
    const std::string stamp = query.size() > prefix.size() ? query.substr(prefix.size()) : "";
    EXPECT_TRUE(IsTimestamp(stamp)) << query;
    return stamp;
}

// The phone's whole way through one QR code's life: unused (408, so a fresh QR code), scanned
// (201, avatar and prompt line), confirmed (200, hosts of the new session), with every
// request as the service must see it.
TEST(QrLogin, UnusedScannedConfirmed) {
    LoginWorld w;
    sim::Service& sim = *w.service;
    const Endpoints& ep = w.ctx.endpoints;

    w.window.picture.Set(RequestQrCode(w.ctx));
    const std::string firstQr = w.window.picture.Get();
    const std::string firstUuid = w.session.Uuid();
    ASSERT_TRUE(IsJpeg(firstQr));
    ASSERT_EQ(firstUuid, sim.CurrentUuid());
    // Must not reach the next QR code's exchanges: each QR code starts a new jar.
    w.session.CookieJar().Merge("stale=1");

    std::atomic<int> confirmed{-1};
    w.workers.StartThread(runtime::ThreadSlot::Login,
                          [&] { confirmed = WaitForConfirmation(w.ctx) ? 1 : 0; });

    // Poll 1 answers 408 at once; after its two waits a new QR code is fetched and poll 2 is
    // held by the service until the phone acts.
    ASSERT_TRUE(w.clock.AwaitGated(1));
    sim.SetLoginPollHold(20s);
    ASSERT_TRUE(w.clock.Step());
    w.clock.Release();
    ASSERT_TRUE(sim.WaitFor([&] { return CountTo(sim, "login") == 2; }, 20s));
    const std::string secondUuid = w.session.Uuid();
    EXPECT_NE(secondUuid, firstUuid);
    EXPECT_EQ(secondUuid, sim.CurrentUuid());
    const std::string secondQr = w.window.picture.Get();
    EXPECT_TRUE(IsJpeg(secondQr));
    EXPECT_NE(secondQr, firstQr);
    EXPECT_EQ(w.Prompt(), "");

    ASSERT_TRUE(sim.Scan());
    ASSERT_TRUE(w.clock.AwaitGated(3));
    ASSERT_TRUE(w.clock.Step());
    w.clock.Release();
    ASSERT_TRUE(Eventually([&] { return !w.Prompt().empty(); }));
    EXPECT_EQ(w.Prompt(), "请点击手机微信上登录\r\n");
    const std::string avatar = w.window.picture.Get();
    EXPECT_TRUE(IsJpeg(avatar));
    EXPECT_NE(avatar, secondQr);

    ASSERT_TRUE(sim.WaitFor([&] { return CountTo(sim, "login") == 3; }, 20s));
    ASSERT_TRUE(sim.Confirm());
    ASSERT_TRUE(w.clock.AwaitGated(5));
    ASSERT_TRUE(w.clock.Step());
    w.clock.Release();
    ASSERT_TRUE(Eventually([&] { return confirmed != -1; }));
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(w.session.WebHost(), sim.SessionWebHost());
    EXPECT_EQ(w.session.PushHost(), "webpush." + sim.SessionWebHost());
    EXPECT_EQ(w.session.RedirectUrl().rfind("https://" + sim.SessionWebHost() +
                                                "/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=",
                                            0),
              0u)
        << w.session.RedirectUrl();
    EXPECT_EQ(w.Prompt(), "请点击手机微信上登录\r\n");

    // Two QR codes: each a first visit without cookies, a jslogin, an image.
    std::vector<sim::RecordedRequest> firstVisits;
    for (const auto& r : sim.Requests()) {
        if (r.path == "/") firstVisits.push_back(r);
    }
    ASSERT_EQ(firstVisits.size(), 2u);
    for (const auto& r : firstVisits) {
        EXPECT_EQ(r.host, ep.DefaultWebHost);
        EXPECT_EQ(r.Header("Cookie"), "");
    }
    const auto jsLogins = sim.RequestsTo("jslogin");
    ASSERT_EQ(jsLogins.size(), 2u);
    for (const auto& r : jsLogins) {
        StampAfter(r.query,
                   "appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2F" + ep.DefaultWebHost +
                       "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage&fun=new&lang=zh_CN&_=");
        EXPECT_EQ(r.Header("Cookie"), "mm_lang=zh_CN");
    }
    std::vector<std::string> images;
    for (const auto& r : sim.Requests()) {
        if (r.path.rfind("/qrcode/", 0) == 0) images.push_back(r.path);
    }
    EXPECT_EQ(images, (std::vector<std::string>{"/qrcode/" + firstUuid, "/qrcode/" + secondUuid}));

    // Three polls: the first for the first QR code, the rest for the second; fixed r, a time
    // stamp that grows, the default web host as Referer, the jar as Cookie.
    const auto polls = sim.RequestsTo("login");
    ASSERT_EQ(polls.size(), 3u);
    std::string lastStamp;
    for (std::size_t i = 0; i < polls.size(); ++i) {
        const std::string uuid = i == 0 ? firstUuid : secondUuid;
        const std::string stamp =
            StampAfter(polls[i].query, "loginicon=true&uuid=" + uuid + "&tip=0&r=1985526838&_=");
        EXPECT_GT(stamp, lastStamp);
        lastStamp = stamp;
        EXPECT_EQ(polls[i].host, ep.LoginHost);
        EXPECT_EQ(polls[i].Header("Referer"), "https://" + ep.DefaultWebHost + "/");
        EXPECT_EQ(polls[i].Header("Accept-Language"), "zh-cn");
        EXPECT_EQ(polls[i].Header("Cookie"), i == 0 ? "stale=1; mm_lang=zh_CN" : "mm_lang=zh_CN");
    }
}

// An unanswered poll is neither a 408 nor a confirmation: the same QR code stays and polling
// goes on until the service answers again.
TEST(QrLogin, FailedPollsKeepTheQrCode) {
    LoginWorld w;
    sim::Service& sim = *w.service;
    w.window.picture.Set(RequestQrCode(w.ctx));
    const std::string uuid = w.session.Uuid();
    sim.InjectFault(sim::Endpoint::LoginPoll,
                    {.kind = sim::FaultKind::CloseConnection, .ret = 1, .times = 3, .hang = 0ms});

    w.workers.StartThread(runtime::ThreadSlot::Login, [&] { WaitForConfirmation(w.ctx); });
    ASSERT_TRUE(w.clock.AwaitGated(1));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(w.clock.Step());  // three failed rounds
    EXPECT_EQ(CountTo(sim, "login"), 4u);
    EXPECT_EQ(CountTo(sim, "jslogin"), 1u);
    EXPECT_EQ(w.session.Uuid(), uuid);
    // One line for the whole outage, in the transport's own words; the fourth poll answered.
    EXPECT_EQ(w.Prompt(),
              "无法连接微信服务器：Empty reply from server\r\n"
              "已重新连接微信服务器\r\n");

    // The fourth poll was answered (408): now a new QR code follows.
    ASSERT_TRUE(w.clock.Step());
    ASSERT_TRUE(w.clock.Step());
    EXPECT_EQ(CountTo(sim, "jslogin"), 2u);
    EXPECT_NE(w.session.Uuid(), uuid);
}

// A code that expired on the phone can never be confirmed: the next round shows a fresh one
// (new first visit, new uuid) instead of polling the dead code until the program is restarted.
TEST(QrLogin, AnExpiredCodeIsReplaced) {
    LoginWorld w;
    sim::Service& sim = *w.service;
    w.window.picture.Set(RequestQrCode(w.ctx));
    const std::string uuid = w.session.Uuid();
    ASSERT_TRUE(sim.Expire());

    w.workers.StartThread(runtime::ThreadSlot::Login, [&] { WaitForConfirmation(w.ctx); });
    ASSERT_TRUE(w.clock.AwaitGated(1));
    ASSERT_TRUE(w.clock.Step());  // the wait inside the poll that was answered 400
    ASSERT_TRUE(w.clock.Step());  // the round's wait, then the new code
    ASSERT_TRUE(w.clock.AwaitGated(1));
    EXPECT_EQ(CountTo(sim, "jslogin"), 2u);
    EXPECT_NE(w.session.Uuid(), uuid);
    EXPECT_EQ(w.session.Uuid(), sim.CurrentUuid());
    EXPECT_TRUE(IsJpeg(w.window.picture.Get()));
    EXPECT_TRUE(sim.Scan()) << "the new code can be scanned";
}

// Closing the program must not wait for a poll the service holds open, nor for a wait.
TEST(QrLogin, ShutdownEndsTheWaitPromptly) {
    for (const bool heldPoll : {true, false}) {
        SCOPED_TRACE(heldPoll ? "poll held by the service" : "between polls");
        LoginWorld w;
        sim::Service& sim = *w.service;
        w.window.picture.Set(RequestQrCode(w.ctx));
        if (heldPoll) sim.SetLoginPollHold(60s);

        std::atomic<int> confirmed{-1};
        w.workers.StartThread(runtime::ThreadSlot::Login,
                              [&] { confirmed = WaitForConfirmation(w.ctx) ? 1 : 0; });
        if (heldPoll) {
            ASSERT_TRUE(sim.WaitFor([&] { return CountTo(sim, "login") == 1; }, 20s));
        } else {
            ASSERT_TRUE(w.clock.AwaitGated(1));
        }
        // The service would hold the poll for a minute; the deadline is far shorter.
        EXPECT_TRUE(w.workers.Shutdown(std::chrono::steady_clock::now() + 10s));
        EXPECT_EQ(confirmed, 0);
    }
}

}  // namespace
}  // namespace wxp::wechat

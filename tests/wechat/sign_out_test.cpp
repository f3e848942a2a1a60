// A sign-out code in an action's reply is asked about with one sync check: a session that lives
// on goes on working, an ended one takes the sign-out path. The sync check takes 1100, 1101 and
// 1102 alike.
#include "wechat/sign_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "data/text.h"
#include "sim/service.h"
#include "sync_world.h"
#include "wechat/actions.h"
#include "wechat/message_sync.h"
#include "wechat/sync_loop.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::SyncWorld;
namespace sample = sim::sample;

constexpr const char* kSignOutLine = "退出微信，如果需要请重新登录！\r\n";

// Counts the QR codes offered after a sign-out (what the scan notice acts on).
struct QrWatch : SessionListener {
    std::atomic<int> afterSignOut{0};
    void OnQrCodeReady(const QrCodeReady& event) override {
        if (event.wasSignedIn) ++afterSignOut;
    }
};

struct SignedIn : SyncWorld {
    SignedIn() {
        EXPECT_TRUE(OpenSession());
        std::vector<IncomingMessage> messages;
        EXPECT_EQ(SyncMessages(ctx, messages), 1);
        session.Events().Attach(watch);
        service->SetLoginPollHold(10s);  // a new login waits for the phone
    }
    ~SignedIn() { session.Events().Detach(watch); }
    ExchangeResult Send(const std::string& text) {
        std::string copy = text;
        return SendText(ctx, copy, session.OwnUserName(), sample::kFriendLin);
    }
    QrWatch watch;
};

std::size_t Occurrences(const std::string& text, const std::string& what) {
    return static_cast<std::size_t>(CountOccurrences(text, what));
}

// The service answers one send with a sign-out code while the session lives: that attempt
// failed (without blaming the receiver), the session is not ended, and the next send goes out.
TEST(SignOut, StraySignOutCodeOfASendFailsOnlyThatSend) {
    for (const int ret : {1100, 1101, 1102}) {
        SCOPED_TRACE(ret);
        SignedIn w;
        w.service->InjectFault(sim::Endpoint::SendMsg,
                               {.kind = sim::FaultKind::Ret, .ret = ret, .times = 1});
        const ExchangeResult failed = w.Send("第一条");
        EXPECT_EQ(failed.outcome, Outcome::BrokenReply) << OutcomeName(failed.outcome);
        EXPECT_EQ(failed.ret, ret);
        EXPECT_FALSE(failed.TargetRefused());
        EXPECT_EQ(w.CountTo("synccheck"), 1u) << "asked once";
        EXPECT_FALSE(w.ctx.SessionEnded());
        EXPECT_FALSE(w.session.LoginInProgress);
        EXPECT_EQ(w.watch.afterSignOut, 0);
        EXPECT_EQ(w.Prompt().find(kSignOutLine), std::string::npos) << w.Prompt();

        EXPECT_EQ(w.Send("第二条").outcome, Outcome::Done);
        ASSERT_EQ(w.service->SentTexts().size(), 1u);
        EXPECT_EQ(w.service->SentTexts()[0].content, "第二条");
    }
}

// Signed out on the phone: the send's 1101 is confirmed by the check, and the usual sign-out
// path follows once: the prompt line, a new QR code, work held until the next login.
TEST(SignOut, ConfirmedSignOutOfASendTakesTheSignOutPath) {
    SignedIn w;
    w.ctx.Model().running.SetAnswering(domain::AnsweringState::Running);
    w.ctx.Model().account.SetName("陈晓明");
    const std::string oldPicture = w.window.picture.Get();
    const std::string oldUuid = w.service->CurrentUuid();
    w.service->SignOut();

    const ExchangeResult result = w.Send("你好");
    EXPECT_EQ(result.outcome, Outcome::SignedOut);
    EXPECT_TRUE(w.ctx.SessionEnded());
    EXPECT_TRUE(w.session.LoginInProgress);
    EXPECT_EQ(w.ctx.Model().running.Answering(), domain::AnsweringState::Held)
        << "answering waits for the next login";
    EXPECT_EQ(w.Prompt(), std::string(kSignOutLine) + "已经停止！\r\n");
    // The new QR code comes on the login worker, not on the sender's thread.
    ASSERT_TRUE(Eventually([&] { return w.watch.afterSignOut == 1; }));
    EXPECT_NE(w.service->CurrentUuid(), oldUuid);
    EXPECT_NE(w.window.picture.Get(), oldPicture);
    // The new code does not sit under the old account's name.
    EXPECT_EQ(w.ctx.Model().account.Name(), "");
    EXPECT_EQ(w.window.accountLabel.Get(), "请先扫描上面的二维码登录");
    // A new login waits for the scan.
    ASSERT_TRUE(Eventually([&] { return w.CountTo("login") > 0; }));

    // Nothing more goes out with the ended session, and nothing more is asked.
    const std::size_t checks = w.CountTo("synccheck");
    EXPECT_EQ(w.Send("再见").outcome, Outcome::SignedOut);
    EXPECT_EQ(w.CountTo("webwxsendmsg"), 1u);
    EXPECT_EQ(w.CountTo("synccheck"), checks);
    EXPECT_EQ(Occurrences(w.Prompt(), kSignOutLine), 1u);
}

// The sync loop reads 1102 (the session not recognised) as a sign-out like 1100 and 1101.
TEST(SignOut, SyncCheckAnswering1102SignsOut) {
    SignedIn w;
    const std::string oldUuid = w.service->CurrentUuid();
    w.service->InjectFault(sim::Endpoint::SyncCheck, {.kind = sim::FaultKind::Ret, .ret = 1102});
    w.workers.StartThread(runtime::ThreadSlot::Sync, [&w] { SyncLoop(w.ctx); });

    ASSERT_TRUE(Eventually([&] { return w.watch.afterSignOut == 1; }));
    EXPECT_EQ(w.Prompt(), std::string(kSignOutLine) + "已经停止！\r\n");
    EXPECT_TRUE(w.ctx.SessionEnded());
    EXPECT_NE(w.service->CurrentUuid(), oldUuid);
    EXPECT_EQ(w.CountTo("synccheck"), 11u) << "believed after its repeats";
}

// The loop and a sender find the same sign-out at once: it is handled once.
TEST(SignOut, OneSignOutFoundTwiceIsHandledOnce) {
    SignedIn w;
    w.service->SetSyncCheckHold(50ms);
    w.workers.StartThread(runtime::ThreadSlot::Sync, [&w] { SyncLoop(w.ctx); });
    ASSERT_TRUE(Eventually([&] { return w.CountTo("synccheck") > 0; }));
    w.service->SignOut();
    EXPECT_EQ(w.Send("你好").outcome, Outcome::SignedOut);
    ASSERT_TRUE(Eventually([&] { return w.watch.afterSignOut >= 1; }));
    std::this_thread::sleep_for(100ms);  // room for a second, wrong handling
    EXPECT_EQ(w.watch.afterSignOut, 1);
    EXPECT_EQ(Occurrences(w.Prompt(), kSignOutLine), 1u) << w.Prompt();
}

}  // namespace
}  // namespace wxp::wechat

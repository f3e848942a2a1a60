// What the session tells its listeners about logins and QR codes, through a login, a sign-out
// and the next login against the simulated service.

#include "wechat/session_events.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/service.h"
#include "sync_world.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::SyncWorld;

// Records each event with what the session looked like when it came.
struct Recorder final : SessionListener {
    explicit Recorder(WebSession& s) : session(s) {}

    void OnQrCodeReady(const QrCodeReady& event) override {
        std::lock_guard lock(mutex);
        codes.push_back({event, session.Uuid()});
    }
    void OnLoginCompleted(const LoginCompleted& event) override {
        std::lock_guard lock(mutex);
        logins.push_back({event, session.LoginInProgress.load()});
    }
    std::size_t Logins() {
        std::lock_guard lock(mutex);
        return logins.size();
    }

    struct Code {
        QrCodeReady event;
        std::string uuid;
    };
    struct Login {
        LoginCompleted event;
        bool loginInProgress;
    };
    WebSession& session;
    std::mutex mutex;
    std::vector<Code> codes;
    std::vector<Login> logins;
};

// A login is announced once it has let go of the session, so a listener may start work at once;
// every new code is announced with its picture and the address it encodes, and the one after a
// sign-out says that someone has to scan again.
TEST(SessionEvents, LoginsAreAnnouncedAfterTheyLetGoAndEveryCodeWithItsAddress) {
    SyncWorld w;
    sim::Service& sim = *w.service;
    sim.SetLoginPollHold(10s);
    sim.SetSyncCheckHold(50ms);
    Recorder recorder(w.session);
    w.session.Events().Attach(recorder);
    const auto phoneSignsIn = [&](std::size_t login) {
        ASSERT_TRUE(Eventually([&] { return !sim.CurrentUuid().empty(); }));
        ASSERT_TRUE(sim.Scan());
        ASSERT_TRUE(sim.Confirm());
        ASSERT_TRUE(Eventually([&] { return recorder.Logins() == login; }));
    };

    OfferQrCode(w.ctx);
    w.workers.StartThread(runtime::ThreadSlot::Login, [&] { LoginDriver(w.ctx); });
    w.workers.StartThread(runtime::ThreadSlot::Sync, [&] { SyncLoop(w.ctx); });
    ASSERT_NO_FATAL_FAILURE(phoneSignsIn(1));
    const std::string firstUuid = sim.CurrentUuid();
    sim.SignOut();
    ASSERT_TRUE(Eventually([&] { return sim.CurrentUuid() != firstUuid; }));
    ASSERT_NO_FATAL_FAILURE(phoneSignsIn(2));
    w.workers.Shutdown(std::chrono::steady_clock::now() + 5s);
    w.session.Events().Detach(recorder);

    ASSERT_EQ(recorder.logins.size(), 2u);
    for (const Recorder::Login& login : recorder.logins) {
        EXPECT_FALSE(login.loginInProgress);
        EXPECT_EQ(login.event.friends, 7u);
        EXPECT_EQ(login.event.groups, 4u) << "with the group of the first sync";
        EXPECT_FALSE(login.event.resumed);
    }
    ASSERT_EQ(recorder.codes.size(), 2u);
    const std::string qrHost = sim.Settings().qrImageHost;
    for (std::size_t i = 0; i < 2; ++i) {
        const Recorder::Code& code = recorder.codes[i];
        EXPECT_EQ(code.event.loginAddress, "https://" + qrHost + "/l/" + code.uuid);
        EXPECT_EQ(code.event.image.rfind("\xFF\xD8\xFF", 0), 0u);
        EXPECT_EQ(code.event.wasSignedIn, i == 1);
    }
    EXPECT_EQ(recorder.codes[0].uuid, firstUuid);
}

}  // namespace
}  // namespace wxp::wechat

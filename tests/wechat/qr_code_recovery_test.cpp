#include <gtest/gtest.h>

#include <string>

#include "login_world.h"
#include "wechat/login.h"

namespace wxp::wechat {
namespace {

using namespace std::chrono_literals;
using testing::LoginWorld;

// A program started while the service cannot be reached has no QR code at all. Polling an
// empty uuid can never bring a 408 (the service answers 400 for a code it does not know), so
// the wait for the phone must fetch a code by itself once the service answers again.
TEST(QrCodeRecovery, MissingQrCodeIsFetchedAgainWhenTheServiceAnswers) {
    LoginWorld w;
    sim::Service& sim = *w.service;
    sim.InjectFault(sim::Endpoint::JsLogin,
                    {.kind = sim::FaultKind::CloseConnection, .ret = 1, .times = 1, .hang = 0ms});
    w.window.picture.Set(RequestQrCode(w.ctx));
    ASSERT_EQ(w.session.Uuid(), "");

    w.workers.StartThread(runtime::ThreadSlot::Login, [&] { WaitForConfirmation(w.ctx); });
    ASSERT_TRUE(w.clock.AwaitGated(1));
    ASSERT_TRUE(w.clock.Step());
    ASSERT_TRUE(w.clock.Step());  // one round later a code is asked for again

    EXPECT_EQ(sim.RequestsTo("jslogin").size(), 2u);
    EXPECT_NE(w.session.Uuid(), "");
    EXPECT_EQ(w.session.Uuid(), sim.CurrentUuid());
    EXPECT_EQ(w.window.picture.Get().rfind("\xFF\xD8\xFF", 0), 0u) << "the new code on screen";
    for (const sim::RecordedRequest& poll : sim.RequestsTo("login"))
        EXPECT_EQ(poll.Param("uuid"), w.session.Uuid()) << "no poll without a code";
}

}  // namespace
}  // namespace wxp::wechat

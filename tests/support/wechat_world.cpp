/*
 * Builds a WeChatWorld around a started simulated service and runs logins against it on the test's
 * thread. The constructor trusts the service's CA and registers a hook that aborts the session's
 * transfers when the workers shut down. The destructor opens the clock first, so a gated wait
 * cannot keep a worker from stopping.
 */
#include "support/wechat_world.h"

#include <gtest/gtest.h>

#include <utility>

#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/session_init.h"

namespace wxp::test {

wechat::Endpoints EndpointsOf(const sim::EndpointSettings& s) {
    return wechat::Endpoints{s.loginHost, s.qrImageHost, s.defaultWebHost, s.pushHostPrefix,
                             s.fileHostPrefix};
}

WeChatWorld::WeChatWorld(Options options)
    : service(StartService(std::move(options.service))),
      clock(options.clock, options.realPause),
      ctx{session, EndpointsOf(service->Settings()), runtime} {
    EXPECT_TRUE(TrustService(*service, options.extraCaPem));
    workers.AddShutdownHook([this] { session.Transfers().Abort(); });
}

WeChatWorld::~WeChatWorld() {
    clock.SetOpen(true);
    // Workers get ten seconds of real time to stop.
    workers.Shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

bool WeChatWorld::ShowConfirmedQrCode() {
    clock.SetOpen(true);
    // The code is requested before the phone scans it; Confirm is skipped when Scan fails.
    window.picture.Set(wechat::RequestQrCode(ctx));
    return service->Scan() && service->Confirm();
}

bool WeChatWorld::OpenSession() {
    if (!ShowConfirmedQrCode() || !wechat::WaitForConfirmation(ctx)) return false;
    std::string nick;
    std::string head;
    if (!wechat::InitSession(ctx, nick, head)) return false;
    // What a login driver says at this point: credentials in place, lists not loaded.
    model.running.SetSession(domain::SessionState::Resuming);
    return true;
}

bool WeChatWorld::SignIn() {
    if (!ShowConfirmedQrCode()) return false;
    wechat::LoginDriver(ctx);
    // Waits made during the login are dropped, so a test's Waits() starts empty.
    clock.ClearWaits();
    return !session.OwnUserName().empty() && !session.LoginInProgress;
}

}  // namespace wxp::test

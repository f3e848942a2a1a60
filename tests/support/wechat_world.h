#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "runtime/runtime.h"
#include "sim/service.h"
#include "state/window_state.h"
#include "support/gate_clock.h"
#include "support/service_start.h"
#include "wechat/wechat_context.h"

namespace wxp::test {

wechat::Endpoints EndpointsOf(const sim::EndpointSettings& settings);

// Everything a WeChat routine needs around the simulated service on loopback HTTPS: a session,
// the window as state, workers, a clock the test drives and the context over them, with the
// service's CA trusted. Closing it shuts the workers down and aborts the session's exchanges.
struct WeChatWorld {
    struct Options {
        sim::ServiceOptions service = QuickPolls();
        GateClock::Mode clock = GateClock::Mode::Open;
        std::chrono::microseconds realPause{0};
        // Trusted besides the service's CA.
        std::string extraCaPem;
    };

    explicit WeChatWorld(Options options);
    ~WeChatWorld();
    WeChatWorld(const WeChatWorld&) = delete;
    WeChatWorld& operator=(const WeChatWorld&) = delete;

    // A fresh QR code in the picture box, scanned and confirmed on the phone; the clock is open
    // from now on.
    bool ShowConfirmedQrCode();
    // A confirmed login and a working session, without contacts and without a first sync, made
    // on the test's thread (the model's session state is Resuming).
    bool OpenSession();
    // A whole login through the login driver (contacts loaded, first sync made) on the test's
    // thread; the waits it made are forgotten.
    bool SignIn();

    std::string Prompt() const { return window.prompt.Text(); }

    std::unique_ptr<sim::Service> service;
    wechat::WebSession session;
    GateClock clock;
    domain::Model model;
    state::WindowState window{model};
    runtime::Workers workers{clock};
    runtime::Runtime runtime{clock, model, workers};
    wechat::WeChatContext ctx;
};

}  // namespace wxp::test

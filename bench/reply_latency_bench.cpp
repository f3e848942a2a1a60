// Latency of the automatic answer: from a friend's text reaching the simulated service to the
// engine's reply arriving there, with the real clock, the real sync loop and the real engine.
// The engine is woken by the inbox, so this is one sync round plus the answer's own exchange
// whenever no pacing pause is pending (arrivals come at least 2.5 s apart). Then the engine's
// wakeups while the inbox stays empty, over 10 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/clock.h"
#include "marketing/answer_setup.h"
#include "marketing/auto_reply_control.h"
#include "net/network_settings.h"
#include "runtime/runtime.h"
#include "runtime/workers.h"
#include "sim/service.h"
#include "state/window_state.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"
#include "wechat/wechat_context.h"

namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kMessages = 20;

void BM_ReplyLatency(benchmark::State& state) {
    wxp::sim::ServiceOptions options;
    options.loginPollHold = 0ms;  // the sync check keeps the service's real long hold
    wxp::sim::Service service(options);
    if (!service.Start()) {
        state.SkipWithError("the simulated service did not start");
        return;
    }
    wxp::net::SetNetworkSettings({.extraCaFile = {}, .extraCaPem = service.CaPem(), .proxy = {}});

    const auto settings = service.Settings();
    wxp::wechat::WebSession session;
    wxp::domain::Model model;
    wxp::state::WindowState window{model};
    wxp::runtime::Workers workers(wxp::SystemClock());
    workers.AddShutdownHook([&session] { session.Transfers().Abort(); });
    wxp::runtime::Runtime runtime{wxp::SystemClock(), model, workers, window};
    wxp::wechat::WeChatContext ctx{
        session,
        {settings.loginHost, settings.qrImageHost, settings.defaultWebHost, settings.pushHostPrefix,
         settings.fileHostPrefix},
        runtime};

    window.picture.Set(wxp::wechat::RequestQrCode(ctx));
    service.Scan();
    service.Confirm();
    wxp::wechat::LoginDriver(ctx);
    if (session.OwnUserName().empty()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    window.flowList.ResetRows({{"消息类型", "", "发送消息", "收到，稍后回复您", ""}});
    workers.StartThread(wxp::runtime::ThreadSlot::Sync, [&ctx] { wxp::wechat::SyncLoop(ctx); });
    wxp::marketing::StartAutoReply(ctx, wxp::marketing::WindowAnswerSetup(window));

    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            // Spread the arrivals over the engine's pass so the sample is not tied to its phase.
            // Past the pacing pause after the previous answer, at varying phases of the sync
            // loop's poll.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500 + (i * 737) % 1000));
            const auto start = std::chrono::steady_clock::now();
            service.QueueFriendText(std::string(wxp::sim::sample::kFriendLin),
                                    "第" + std::to_string(i) + "条：多少钱？");
            if (!service.WaitForRequest("webwxsendmsg", 30s, static_cast<std::size_t>(i) + 1)) {
                state.SkipWithError("no reply within 30 s");
                break;
            }
            latencies.push_back(Millis(std::chrono::steady_clock::now() - start).count());
        }
    }
    // Idle: the inbox is empty and stays so; an engine that polls would wake here.
    std::this_thread::sleep_for(2500ms);
    const std::uint64_t wakeupsBefore = window.inbox.IdleWakeups();
    std::this_thread::sleep_for(10s);
    state.counters["idle_wakeups_10s"] =
        static_cast<double>(window.inbox.IdleWakeups() - wakeupsBefore);
    workers.Shutdown(std::chrono::steady_clock::now() + 5s);
    if (latencies.empty()) return;

    std::sort(latencies.begin(), latencies.end());
    const std::size_t n = latencies.size();
    const double median = n % 2 ? latencies[n / 2] : (latencies[n / 2 - 1] + latencies[n / 2]) / 2;
    state.counters["messages"] = static_cast<double>(n);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = latencies[(n * 95 + 99) / 100 - 1];
    state.counters["max_ms"] = latencies.back();
    state.counters["min_ms"] = latencies.front();
}
BENCHMARK(BM_ReplyLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

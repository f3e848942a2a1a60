// Latency of the automatic answer: from a friend's text reaching the simulated service to the
// engine's reply arriving there, with the real clock, the real sync loop and the real engine.
// The engine is woken by the inbox, so this is one sync round plus the answer's own exchange
// whenever no pacing pause is pending (arrivals come at least 2.5 s apart). Then the engine's
// wakeups while the inbox stays empty, over 10 s.
//
// Each latency is split by the service's own timestamps: the service's share is the time its
// handlers took (the held sync check from the message's arrival to its answer, the sync, the
// send); the program's share is the rest, from each reply being ready at the service to the
// program's next request having arrived there (loopback transfer and TLS included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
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
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/sync_loop.h"
#include "wechat/wechat_context.h"

namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kMessages = 20;

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Shares {
    double program = 0;
    double service = 0;
};

// The answer to the text queued at `queued`, split by the service's timestamps: the first sync
// check answered after it, the first sync that arrived after that answer, and the last send.
std::optional<Shares> Split(const wxp::sim::Service& service,
                            std::chrono::system_clock::time_point queued) {
    using wxp::sim::RecordedRequest;
    const auto ms = [](auto d) { return Millis(d).count(); };
    const std::vector<RecordedRequest> checks = service.RequestsTo("synccheck");
    const std::vector<RecordedRequest> syncs = service.RequestsTo("webwxsync");
    const std::vector<RecordedRequest> sends = service.RequestsTo("webwxsendmsg");
    const auto check = std::find_if(checks.begin(), checks.end(), [&](const RecordedRequest& r) {
        return r.handled && r.answered >= queued;
    });
    if (check == checks.end() || sends.empty()) return std::nullopt;
    const auto sync = std::find_if(syncs.begin(), syncs.end(), [&](const RecordedRequest& r) {
        return r.handled && r.time >= check->answered;
    });
    const RecordedRequest& send = sends.back();
    if (sync == syncs.end() || send.time < sync->answered) return std::nullopt;
    Shares shares;
    shares.service = ms(check->answered - std::max(check->time, queued)) +
                     ms(sync->answered - sync->time) + ms(send.answered - send.time);
    shares.program = ms(send.answered - queued) - shares.service;
    return shares;
}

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
    wxp::runtime::Workers workers(wxp::SystemClock());
    workers.AddShutdownHook([&session] { session.Transfers().Abort(); });
    wxp::runtime::Runtime runtime{wxp::SystemClock(), model, workers};
    wxp::wechat::WeChatContext ctx{
        session,
        {settings.loginHost, settings.qrImageHost, settings.defaultWebHost, settings.pushHostPrefix,
         settings.fileHostPrefix},
        runtime};

    wxp::wechat::RequestQrCode(ctx);
    service.Scan();
    service.Confirm();
    wxp::wechat::LoginDriver(ctx);
    if (session.OwnUserName().empty()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    model.flows.Add(wxp::domain::Flow{.catchAll = true, .replyText = "收到，稍后回复您"});
    workers.StartThread(wxp::runtime::ThreadSlot::Sync, [&ctx] { wxp::wechat::SyncLoop(ctx); });
    wxp::marketing::StartAutoReply(ctx, wxp::marketing::ModelAnswerSetup(model));

    std::vector<double> latencies;
    std::vector<double> programShares;
    std::vector<double> serviceShares;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            // Spread the arrivals over the engine's pass so the sample is not tied to its phase.
            // Past the pacing pause after the previous answer, at varying phases of the sync
            // loop's poll.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500 + (i * 737) % 1000));
            const auto start = std::chrono::steady_clock::now();
            const auto queued = std::chrono::system_clock::now();
            service.QueueFriendText(std::string(wxp::sim::sample::kFriendLin),
                                    "第" + std::to_string(i) + "条：多少钱？");
            if (!service.WaitForRequest("webwxsendmsg", 30s, static_cast<std::size_t>(i) + 1)) {
                state.SkipWithError("no reply within 30 s");
                break;
            }
            latencies.push_back(Millis(std::chrono::steady_clock::now() - start).count());
            if (const auto split = Split(service, queued)) {
                programShares.push_back(split->program);
                serviceShares.push_back(split->service);
            }
        }
    }
    // Idle: the inbox is empty and stays so; an engine that polls would wake here.
    std::this_thread::sleep_for(2500ms);
    const std::uint64_t wakeupsBefore = model.inbox.IdleWakeups();
    std::this_thread::sleep_for(10s);
    state.counters["idle_wakeups_10s"] =
        static_cast<double>(model.inbox.IdleWakeups() - wakeupsBefore);
    workers.Shutdown(std::chrono::steady_clock::now() + 5s);
    if (latencies.empty()) return;

    std::sort(latencies.begin(), latencies.end());
    const std::size_t n = latencies.size();
    state.counters["messages"] = static_cast<double>(n);
    state.counters["median_ms"] = Median(latencies);
    state.counters["program_median_ms"] = Median(programShares);
    state.counters["service_median_ms"] = Median(serviceShares);
    if (!programShares.empty()) {
        state.counters["program_max_ms"] =
            *std::max_element(programShares.begin(), programShares.end());
    }
    state.counters["p95_ms"] = latencies[(n * 95 + 99) / 100 - 1];
    state.counters["max_ms"] = latencies.back();
    state.counters["min_ms"] = latencies.front();
}
BENCHMARK(BM_ReplyLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#pragma once

// What the contact, sync and event-log tests share: the simulated service on loopback HTTPS, a
// signed-in session, the window as state, workers and a clock the test drives.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.h"
#include "data/clock.h"
#include "net/network_settings.h"
#include "net/transfers.h"
#include "sim/service.h"
#include "wechat/login.h"
#include "wechat/session_init.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat::testing {

using namespace std::chrono_literals;

// Two modes. Open: every wait passes at once (after a millisecond of real time, so loops that
// wait do not spin a core) and moves virtual time on. Gated: each wait blocks until the test
// lets it end, so a test with one waiting worker runs that worker one round at a time.
class RoundClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        if (stop.stop_requested()) return false;
        if (open_) {
            now_ += duration;
            lock.unlock();
            std::this_thread::sleep_for(1ms);
            return !stop.stop_requested();
        }
        const std::uint64_t mine = ++begun_;
        changed_.notify_all();
        if (!changed_.wait(lock, stop, [&] { return open_ || released_ >= mine; })) return false;
        now_ += duration;
        return true;
    }

    void SetOpen(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
            released_ = begun_;  // nothing gated earlier is left waiting
        }
        changed_.notify_all();
    }

    // Waits (real time) until `count` gated waits have begun in all.
    bool AwaitWaits(std::uint64_t count, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return begun_ >= count; });
    }
    // Ends the oldest gated wait and waits until the worker begins its next one: one round of
    // a loop that waits once per round.
    bool Step() {
        std::uint64_t next = 0;
        {
            std::lock_guard lock(mutex_);
            ++released_;
            next = released_ + 1;
        }
        changed_.notify_all();
        return AwaitWaits(next);
    }
    bool Steps(int count) {
        for (int i = 0; i < count; ++i) {
            if (!Step()) return false;
        }
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1'704'067'200)};
    bool open_ = true;
    std::uint64_t begun_ = 0;
    std::uint64_t released_ = 0;
};

inline Endpoints EndpointsOf(const sim::EndpointSettings& s) {
    return Endpoints{s.loginHost, s.qrImageHost, s.defaultWebHost, s.pushHostPrefix,
                     s.fileHostPrefix};
}

// The service answers login polls and sync checks at once unless a test holds them.
inline std::unique_ptr<sim::Service> StartService(sim::Account account = sim::SampleAccount()) {
    sim::ServiceOptions options;
    options.account = std::move(account);
    options.loginPollHold = 0ms;
    options.syncCheckHold = 0ms;
    auto service = std::make_unique<sim::Service>(options);
    EXPECT_TRUE(service->Start());
    return service;
}

struct SyncWorld {
    explicit SyncWorld(sim::Account account = sim::SampleAccount())
        : service(StartService(std::move(account))) {
        net::AllowTransfers();
        EXPECT_TRUE(net::SetNetworkSettings(
            {.extraCaFile = {}, .extraCaPem = service->CaPem(), .proxy = {}}));
        workers.AddShutdownHook([] { net::AbortAllTransfers(); });
    }
    ~SyncWorld() {
        clock.SetOpen(true);
        workers.Shutdown(std::chrono::steady_clock::now() + 10s);
        net::AllowTransfers();
    }

    // A confirmed login and a working session (no contacts loaded, no first sync), made on
    // the test's thread with the clock open.
    bool SignIn() {
        clock.SetOpen(true);
        window.picture.Set(RequestQrCode(ctx));
        if (!service->Scan() || !service->Confirm()) return false;
        if (!WaitForConfirmation(ctx)) return false;
        std::string nick;
        std::string head;
        return InitSession(ctx, nick, head);
    }

    std::string Prompt() const { return window.prompt.Text(); }
    std::size_t CountTo(const std::string& path) const { return service->RequestsTo(path).size(); }

    std::unique_ptr<sim::Service> service;
    WebSession session;
    RoundClock clock;
    app::WindowState window;
    app::Workers workers{clock};
    app::Runtime runtime{clock, window, workers};
    WeChatContext ctx{session, EndpointsOf(service->Settings()), runtime};
};

// The same routines' surroundings without a service, for work that makes no exchange.
struct LocalWorld {
    WebSession session;
    RoundClock clock;
    app::WindowState window;
    app::Workers workers{clock};
    app::Runtime runtime{clock, window, workers};
    WeChatContext ctx{session, Endpoints{}, runtime};
};

// Real-time polling for a condition a worker brings about.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The cells of every row of a list.
inline std::vector<std::vector<std::string>> Rows(const app::TableModel& list) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < list.RowCount(); ++i) rows.push_back(list.Row(i));
    return rows;
}

}  // namespace wxp::wechat::testing

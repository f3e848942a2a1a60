#pragma once

// What the login tests share: the simulated service on loopback HTTPS, a session, the window as
// state, workers, and a clock whose waits end only when the test lets them.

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

#include "app/runtime.h"
#include "data/clock.h"
#include "net/network_settings.h"
#include "net/transfers.h"
#include "sim/service.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat::testing {

using namespace std::chrono_literals;

// Each wait blocks until the test releases it, and then moves virtual time on by its length.
// The test thereby sees every wait begin and decides when the worker goes on, so phone
// actions land between two polls, never during one.
class StepClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        if (stop.stop_requested()) return false;
        const std::uint64_t mine = ++begun_;
        changed_.notify_all();
        if (!changed_.wait(lock, stop, [&] { return released_ >= mine; })) return false;
        now_ += duration;
        return true;
    }

    // Waits (real time) until `count` waits have begun in all.
    bool AwaitWaits(std::uint64_t count, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return begun_ >= count; });
    }
    std::uint64_t Begun() const {
        std::lock_guard lock(mutex_);
        return begun_;
    }
    // Ends the oldest wait still blocked and waits until the worker begins its next one.
    bool Step() {
        std::uint64_t next = 0;
        {
            std::lock_guard lock(mutex_);
            ++released_;
            next = begun_ + 1;
        }
        changed_.notify_all();
        return AwaitWaits(next);
    }
    // Ends the oldest wait still blocked, for a worker that goes on into an exchange the test
    // holds open.
    void Release() {
        {
            std::lock_guard lock(mutex_);
            ++released_;
        }
        changed_.notify_all();
    }
    // Lets every wait from now on pass at once.
    void ReleaseAll() {
        {
            std::lock_guard lock(mutex_);
            released_ = UINT64_MAX;
        }
        changed_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1'704'067'200)};
    std::uint64_t begun_ = 0;
    std::uint64_t released_ = 0;
};

inline Endpoints EndpointsOf(const sim::EndpointSettings& s) {
    return Endpoints{s.loginHost, s.qrImageHost, s.defaultWebHost, s.pushHostPrefix,
                     s.fileHostPrefix};
}

// The simulated service with a login poll that answers at once (408 when nothing happened),
// and everything a WeChat routine needs around it.
struct LoginWorld {
    explicit LoginWorld(const std::string& extraCaPem = {}) {
        net::AllowTransfers();
        EXPECT_TRUE(net::SetNetworkSettings(
            {.extraCaFile = {}, .extraCaPem = service->CaPem() + extraCaPem, .proxy = {}}));
        workers.AddShutdownHook([] { net::AbortAllTransfers(); });
    }
    ~LoginWorld() {
        clock.ReleaseAll();
        workers.Shutdown(std::chrono::steady_clock::now() + 5s);
        net::AllowTransfers();
    }

    std::string Prompt() const { return window.prompt.Text(); }

    static std::unique_ptr<sim::Service> StartService() {
        sim::ServiceOptions options;
        options.loginPollHold = 0ms;
        auto service = std::make_unique<sim::Service>(options);
        EXPECT_TRUE(service->Start());
        return service;
    }

    std::unique_ptr<sim::Service> service = StartService();
    WebSession session;
    StepClock clock;
    app::WindowState window;
    app::Workers workers{clock};
    app::Runtime runtime{clock, window, workers};
    WeChatContext ctx{session, EndpointsOf(service->Settings()), runtime};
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

}  // namespace wxp::wechat::testing

#pragma once

// What the engine and broadcast tests share: the simulated service on loopback HTTPS, a
// signed-in session, the window as state, workers, and a clock the test drives.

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
#include "wechat/event_log.h"
#include "wechat/login.h"
#include "wechat/login_driver.h"
#include "wechat/message_sync.h"
#include "wechat/session_init.h"
#include "wechat/wechat_context.h"

namespace wxp::marketing::testing {

using namespace std::chrono_literals;

// Records every wait. Open: a wait passes at once (after a sliver of real time, so loops that
// wait do not spin a core) and moves virtual time on. Gated: each wait blocks until the test
// ends it, so the test runs a worker one wait at a time and sees what it did in between.
class ScriptClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        if (stop.stop_requested()) return false;
        waits_.push_back(duration);
        if (open_) {
            now_ += duration;
            changed_.notify_all();
            lock.unlock();
            std::this_thread::sleep_for(200us);
            return !stop.stop_requested();
        }
        const std::uint64_t mine = ++begun_;
        ++blocked_;
        maxBlocked_ = std::max(maxBlocked_, blocked_);
        changed_.notify_all();
        const bool released = changed_.wait(lock, stop, [&] { return open_ || released_ >= mine; });
        --blocked_;
        if (released) now_ += duration;
        changed_.notify_all();
        return released;
    }

    void SetOpen(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
            released_ = begun_;
        }
        changed_.notify_all();
    }

    // Waits (real time) until `count` gated waits have begun in all.
    bool AwaitGated(std::uint64_t count, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return begun_ >= count; });
    }
    // Ends the oldest gated wait and waits until the next gated wait begins; that wait's
    // length, or -1 ms when none began in time.
    std::chrono::milliseconds Step() {
        std::uint64_t next = 0;
        {
            std::lock_guard lock(mutex_);
            ++released_;
            next = released_ + 1;
        }
        changed_.notify_all();
        if (!AwaitGated(next)) return -1ms;
        return LastWait();
    }
    // Ends the oldest gated wait without waiting for another.
    void Release() {
        {
            std::lock_guard lock(mutex_);
            ++released_;
        }
        changed_.notify_all();
    }
    std::uint64_t Gated() const {
        std::lock_guard lock(mutex_);
        return begun_;
    }
    std::size_t MaxBlocked() const {
        std::lock_guard lock(mutex_);
        return maxBlocked_;
    }
    std::chrono::milliseconds LastWait() const {
        std::lock_guard lock(mutex_);
        return waits_.empty() ? -1ms : waits_.back();
    }
    std::vector<std::chrono::milliseconds> Waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }
    void ClearWaits() {
        std::lock_guard lock(mutex_);
        waits_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1'704'067'200)};
    std::vector<std::chrono::milliseconds> waits_;
    bool open_ = true;
    std::uint64_t begun_ = 0;
    std::uint64_t released_ = 0;
    std::size_t blocked_ = 0;
    std::size_t maxBlocked_ = 0;
};

inline wechat::Endpoints EndpointsOf(const sim::EndpointSettings& s) {
    return wechat::Endpoints{s.loginHost, s.qrImageHost, s.defaultWebHost, s.pushHostPrefix,
                             s.fileHostPrefix};
}

inline std::unique_ptr<sim::Service> StartService() {
    sim::ServiceOptions options;
    options.loginPollHold = 0ms;
    options.syncCheckHold = 0ms;
    auto service = std::make_unique<sim::Service>(options);
    EXPECT_TRUE(service->Start());
    return service;
}

struct MarketingWorld {
    MarketingWorld() {
        net::AllowTransfers();
        EXPECT_TRUE(net::SetNetworkSettings(
            {.extraCaFile = {}, .extraCaPem = service->CaPem(), .proxy = {}}));
        workers.AddShutdownHook([] { net::AbortAllTransfers(); });
    }
    ~MarketingWorld() {
        clock.SetOpen(true);
        workers.Shutdown(std::chrono::steady_clock::now() + 10s);
        net::AllowTransfers();
    }

    // A whole login through the login driver (contacts loaded, first sync made), on the
    // test's thread with the clock open.
    bool SignIn() {
        clock.SetOpen(true);
        window.picture.Set(wechat::RequestQrCode(ctx));
        if (!service->Scan() || !service->Confirm()) return false;
        wechat::LoginDriver(ctx);
        clock.ClearWaits();
        return !session.OwnUserName().empty() && !session.LoginInProgress;
    }

    // Brings what the service queued into the event log, as the sync loop does.
    bool Deliver() {
        std::vector<wechat::IncomingMessage> messages;
        if (wechat::SyncMessages(ctx, messages) != 1) return false;
        wechat::LogIncomingEvents(ctx, messages);
        return true;
    }

    std::string Prompt() const { return window.prompt.Text(); }

    std::unique_ptr<sim::Service> service = StartService();
    wechat::WebSession session;
    ScriptClock clock;
    app::WindowState window;
    app::Workers workers{clock};
    app::Runtime runtime{clock, window, workers};
    wechat::WeChatContext ctx{session, EndpointsOf(service->Settings()), runtime};
};

// Real-time polling for a condition a worker brings about.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace wxp::marketing::testing

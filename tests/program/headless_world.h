#pragma once

// What the headless tests share: the simulated service on loopback HTTPS, a data directory, and
// an output stream that the test may read while workers write to it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "marketing/marketing_store.h"
#include "program/config.h"
#include "program/headless_runner.h"
#include "program/program.h"
#include "sim/service.h"
#include "support/eventually.h"
#include "support/service_start.h"
#include "support/temp_dir.h"
#include "support/test_clocks.h"
#include "views/window_state.h"
#include "wechat/endpoints.h"

namespace wxp::program::testing {

using namespace std::chrono_literals;
using test::Eventually;
using test::TempDir;

// A stream buffer that collects everything written, readable from another thread.
class LockedSink final : public std::streambuf {
  public:
    std::string Text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        std::lock_guard lock(mutex_);
        text_ += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The service with its real long polls (a login poll or sync check is held until there is news),
// and its CA in a file of the data directory for the configuration to name.
struct ServiceWorld {
    ServiceWorld() { EXPECT_TRUE(service->WriteCaFile(caFile.string())); }

    std::string IniText() const { return service->IniSnippet(caFile.string()); }

    // A fresh store with `flows` and `contents`, for the program to find at its start.
    void SeedStore(const std::vector<marketing::FlowRecord>& flows,
                   const std::vector<std::pair<domain::BroadcastList, std::string>>& contents) {
        marketing::MarketingStore store;
        ASSERT_EQ(store.Open(dir.Path() / marketing::kStoreFileName),
                  marketing::MarketingStore::OpenStatus::Created);
        for (const marketing::FlowRecord& flow : flows) ASSERT_TRUE(store.AddFlow(flow));
        for (const auto& [table, content] : contents) ASSERT_TRUE(store.AddContent(table, content));
    }

    TempDir dir;
    std::filesystem::path caFile = dir.Path() / "sim-ca.pem";
    std::unique_ptr<sim::Service> service = test::StartService();
};

// What every headless test starts from: waits exactly as configured and a scan at every start.
// The pacing and kept-session tests set Jitter and KeepSession in their own text, which comes
// later and wins.
inline constexpr std::string_view kExactWaitsFreshSignIn =
    "[app]\nKeepSession=false\n[pacing]\nJitter=0\n";

// A headless program (Program and HeadlessRunner) over the service, run on a thread of its own.
struct HeadlessWorld : ServiceWorld {
    // `clock`: what every wait goes through; null: waits pass at once in virtual time.
    explicit HeadlessWorld(const std::string& extraIni = {}, Clock* clock = nullptr)
        : clock(clock != nullptr ? *clock : instant) {
        Build(extraIni);
    }
    ~HeadlessWorld() {
        Stop();
        runner.reset();
        window.reset();
        program.reset();
    }

    void Build(const std::string& extraIni) {
        ConfigLoad load =
            ParseConfig(std::string(kExactWaitsFreshSignIn) + IniText() + extraIni, "test.ini");
        EXPECT_TRUE(load.diagnostics.empty());
        program = std::make_unique<Program>(
            ProgramSetup{load.config, dir.Path(), /*applyCpuAffinity=*/false}, clock);
        window = std::make_unique<views::WindowState>(program->Model());
        runner = std::make_unique<HeadlessRunner>(*program, out);
    }
    // Ends the program and starts a new one over the same data directory and service, as a
    // restart of the process would; Output() then shows only the new program's lines.
    void Restart(const std::string& extraIni) {
        Stop();
        runner.reset();
        window.reset();
        program.reset();
        outputFrom = sink.Text().size();
        Build(extraIni);
    }

    void Run() {
        thread = std::thread([this] { ended = runner->Run(); });
    }
    void Stop() {
        if (!thread.joinable()) return;
        runner->RequestStop();
        thread.join();
    }

    std::string Output() const { return sink.Text().substr(outputFrom); }
    bool OutputHas(const std::string& part, std::chrono::milliseconds timeout = 20s) {
        return Eventually([&] { return Output().find(part) != std::string::npos; }, timeout);
    }
    std::string QrLine(const std::string& uuid) const {
        return "qr\t" + wechat::LoginAddress(service->Settings().qrImageHost, uuid);
    }
    // Shows a QR code, then scans and confirms it on the phone, and waits until the login's
    // settings are applied.
    void SignIn(std::uint64_t loginsBefore = 0) {
        // The code this program shows (after a restart the service still knows the last one).
        ASSERT_TRUE(Eventually([&] {
            const std::string uuid = service->CurrentUuid();
            return !uuid.empty() && Output().find(QrLine(uuid)) != std::string::npos;
        }));
        ASSERT_TRUE(service->Scan());
        ASSERT_TRUE(service->Confirm());
        ASSERT_TRUE(Eventually([&] { return runner->LoginsHandled() > loginsBefore; }));
    }

    // Waits pass at once in virtual time; the short real pause keeps idle loops off the core.
    test::InstantClock instant{test::kTestClockStart, 200us};
    Clock& clock;
    LockedSink sink;
    std::ostream out{&sink};
    std::size_t outputFrom = 0;
    std::unique_ptr<Program> program;
    // What the desktop would show of the program's model, for the tests to read.
    std::unique_ptr<views::WindowState> window;
    std::unique_ptr<HeadlessRunner> runner;
    std::thread thread;
    bool ended = false;
};

}  // namespace wxp::program::testing

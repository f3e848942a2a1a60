#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "program/command_runner.h"
#include "wechat/session_events.h"

namespace wxp::domain {
class Notices;
}
namespace wxp::wechat {
class WebSession;
}

namespace wxp::program {

struct ScanNotifierOptions {
    std::string command;             // [app] OnScanNeeded; empty: no program is run
    std::filesystem::path imageDir;  // where the QR image is saved for the command
    std::chrono::milliseconds limit = std::chrono::seconds(30);  // then the command is killed
};

// Calls the operator when the program needs a scan while it was working: the first QR code
// shown after a completed login (a sign-out, a login refused after it) saves the image and runs
// the configured command with two arguments, the image's path and the login address, and tells
// the front end (`notify`, e.g. a tray message). Once per need: the codes that replace an
// unscanned one every half minute do not call again until a login has completed.
class ScanNotifier final : private wechat::SessionListener {
  public:
    // `notify` is called on a worker inside a session notification: it must only queue.
    ScanNotifier(const domain::Notices& notices, wechat::WebSession& session,
                 ScanNotifierOptions options, std::function<void()> notify = {});
    ~ScanNotifier() override;
    ScanNotifier(const ScanNotifier&) = delete;
    ScanNotifier& operator=(const ScanNotifier&) = delete;

    // The program needs the operator now (also for a confirmation on the phone, with no image):
    // runs the command and tells the front end. Callable from any thread.
    void ScanNeeded(const std::filesystem::path& image, const std::string& address);

    // Times the operator was called (tests).
    std::uint64_t Calls() const;
    const CommandRunner& Runner() const { return *runner_; }

  private:
    void OnLoginCompleted(const wechat::LoginCompleted& event) override;
    void OnQrCodeReady(const wechat::QrCodeReady& event) override;

    const domain::Notices& notices_;
    wechat::WebSession& session_;
    const ScanNotifierOptions options_;
    const std::function<void()> notify_;
    std::unique_ptr<CommandRunner> runner_;

    mutable std::mutex mutex_;
    // A login completed and no code has been shown since: the next one needs the operator.
    bool signedIn_ = false;
    std::uint64_t calls_ = 0;
};

}  // namespace wxp::program

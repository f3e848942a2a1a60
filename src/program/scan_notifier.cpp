#include "program/scan_notifier.h"

#include "domain/notices.h"
#include "program/qr_terminal.h"
#include "wechat/web_session.h"

namespace wxp::program {

ScanNotifier::ScanNotifier(const domain::Notices& notices, wechat::WebSession& session,
                           ScanNotifierOptions options, std::function<void()> notify)
    : notices_(notices),
      session_(session),
      options_(std::move(options)),
      notify_(std::move(notify)) {
    // The failure is told on the watcher's thread, outside any notification, so that its line
    // may be written at once.
    runner_ = std::make_unique<CommandRunner>(
        options_.limit, [this](const std::string& program, const std::string& error) {
            notices_.Publish(domain::notice::ScanCommandFailed{program, error});
        });
    session_.Events().Attach(*this);
}

ScanNotifier::~ScanNotifier() {
    session_.Events().Detach(*this);
    runner_.reset();
}

std::uint64_t ScanNotifier::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void ScanNotifier::ScanNeeded(const std::filesystem::path& image, const std::string& address) {
    {
        std::lock_guard lock(mutex_);
        ++calls_;
    }
    if (notify_) notify_();
    if (!options_.command.empty()) runner_->Run({options_.command, image.string(), address});
}

void ScanNotifier::OnLoginCompleted(const wechat::LoginCompleted&) {
    std::lock_guard lock(mutex_);
    signedIn_ = true;
}

// The codes that replace an unscanned one are not news to the operator; the first after a
// login is, also when the code after a sign-out could not be had and a later one is shown.
void ScanNotifier::OnQrCodeReady(const wechat::QrCodeReady& event) {
    {
        std::lock_guard lock(mutex_);
        if (!signedIn_) return;
        signedIn_ = false;
    }
    ScanNeeded(SaveQrImage(options_.imageDir, event.image), event.loginAddress);
}

}  // namespace wxp::program

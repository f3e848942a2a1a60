#include "program/scan_notifier.h"

#include "program/login_watch.h"
#include "program/qr_terminal.h"
#include "state/window_state.h"
#include "wechat/web_session.h"

namespace wxp::program {

ScanNotifier::ScanNotifier(state::WindowState& window, wechat::WebSession& session,
                           ScanNotifierOptions options, std::function<void()> notify)
    : window_(window), session_(session), options_(std::move(options)), notify_(std::move(notify)) {
    // The failure is told on the watcher's thread, outside any notification, so it may write
    // the prompt box.
    runner_ = std::make_unique<CommandRunner>(options_.limit, [this](const std::string& program,
                                                                     const std::string& error) {
        window_.AppendPrompt("无法运行 OnScanNeeded 程序：" + program + "（" + error + "）\r\n");
    });
    window_.observers.Attach(*this);
    session_.Events().Attach(*this);
}

ScanNotifier::~ScanNotifier() {
    session_.Events().Detach(*this);
    window_.observers.Detach(*this);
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
    loginUuid_ = session_.Uuid();
}

void ScanNotifier::PictureChanged(const state::PictureControl&, const std::string& bytes) {
    // A picture under a code other than the login's is a new QR code (the avatar after a scan
    // and the head image after a login keep the code they belong to).
    const std::string uuid = session_.Uuid();
    if (uuid.empty() || QrImageFileName(bytes).empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (!signedIn_ || uuid == loginUuid_) return;
        signedIn_ = false;
    }
    ScanNeeded(SaveQrImage(options_.imageDir, bytes), LoginAddress(options_.qrImageHost, uuid));
}

}  // namespace wxp::program

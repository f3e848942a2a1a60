#pragma once
// Keeps the signed-in session in <data dir>/session.json so that a restart goes on without a
// new scan, and tries it before the first QR code. The file is the only place its values go.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "data/clock.h"
#include "wechat/session_events.h"
#include "wechat/session_file.h"
#include "wechat/wechat_context.h"

namespace wxp::program {

inline constexpr const char* kSessionFileName = "session.json";
// Changed cookies or sync keys are written at most this often; a restart in between loses at
// most a minute of sync key, which only means some news comes again.
inline constexpr std::chrono::seconds kSessionWriteInterval{60};

// How the kept session came back at start.
enum class KeptLogin {
    None,       // nothing kept, or nothing of it usable: a QR code is needed
    Resumed,    // the session lives and is in use
    PushLogin,  // the phone was asked to confirm; the session's Uuid is the login to wait for
};

class SessionKeeper : public wechat::SessionListener {
  public:
    // Listens to `ctx`'s session from now on until destroyed.
    SessionKeeper(wechat::WeChatContext& ctx, std::filesystem::path file);
    ~SessionKeeper() override;
    SessionKeeper(const SessionKeeper&) = delete;
    SessionKeeper& operator=(const SessionKeeper&) = delete;

    // On the login worker, before any QR code: resume, else ask the phone, else nothing. A kept
    // session the service refused is deleted.
    KeptLogin TryResume();

    // Writes the session as it is now, if a login has completed and it was not signed out.
    void WriteNow();

    void OnLoginCompleted(const wechat::LoginCompleted& event) override;
    void OnSignedOut() override;
    void OnSyncCheck(std::chrono::system_clock::time_point when) override;

  private:
    // With mutex_ held.
    void WriteLocked(std::chrono::system_clock::time_point now);

    wechat::WeChatContext& ctx_;
    const std::filesystem::path file_;
    std::mutex mutex_;
    bool signedIn_ = false;  // a login completed and no sign-out followed
    std::optional<wechat::SavedSession> written_;
};

// Removes a kept session when keeping is turned off: a file left behind would still let anyone
// who reads it act as the account.
void ForgetKeptSession(const std::filesystem::path& dataDir);

}  // namespace wxp::program

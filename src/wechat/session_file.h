#pragma once
// The signed-in session kept on disk, so that a restart resumes it instead of asking the phone
// for a new scan. Whoever can read the file can act as the account until it is signed out:
// it is written 0600, whole or not at all, and its values go nowhere else.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "wechat/web_session.h"

namespace wxp::wechat {

struct SavedSession {
    std::string cookies;
    std::string redirectUrl;
    std::string webHost;
    std::string pushHost;
    SessionCredentials credentials;
    std::string ownUserName;
    std::string syncKey;
    std::chrono::system_clock::time_point savedAt;

    // What a resume needs at the least: where to go and who to be there.
    bool Usable() const;
};

// The session's values as they are now.
SavedSession CaptureSession(const WebSession& session, std::chrono::system_clock::time_point now);
// Puts saved values back into a session that is not signed in.
void RestoreSession(WebSession& session, const SavedSession& saved, const Endpoints& endpoints);

// Writes the file atomically with mode 0600; false when it could not be written.
bool WriteSessionFile(const std::string& path, const SavedSession& saved);
// The saved session, or nothing when the file is missing, unreadable or not a usable session.
// `problem` says why a file that is there gave nothing (not a regular file, over 1 MB, a
// member missing, of another type or out of range); it stays empty for a missing file.
std::optional<SavedSession> ReadSessionFile(const std::string& path,
                                            std::string* problem = nullptr);
// The same for the file's text.
std::optional<SavedSession> ParseSessionText(std::string_view text, std::string* problem = nullptr);
// Removes the file; true when it is gone afterwards.
bool DeleteSessionFile(const std::string& path);

}  // namespace wxp::wechat

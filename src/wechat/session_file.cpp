#include "wechat/session_file.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/atomic_file.h"

namespace wxp::wechat {

namespace {

using Json = nlohmann::json;

constexpr int kFormatVersion = 1;

// Every member the file holds as text, with where it lives in the record.
struct TextMember {
    const char* name;
    std::string SavedSession::*field;
};
constexpr TextMember kTextMembers[] = {
    {"cookies", &SavedSession::cookies},         {"redirectUrl", &SavedSession::redirectUrl},
    {"webHost", &SavedSession::webHost},         {"pushHost", &SavedSession::pushHost},
    {"ownUserName", &SavedSession::ownUserName}, {"syncKey", &SavedSession::syncKey},
};

struct CredentialMember {
    const char* name;
    std::string SessionCredentials::*field;
};
constexpr CredentialMember kCredentialMembers[] = {
    {"uin", &SessionCredentials::Uin},
    {"sid", &SessionCredentials::Sid},
    {"skey", &SessionCredentials::Skey},
    {"passTicket", &SessionCredentials::PassTicket},
    {"dataTicket", &SessionCredentials::DataTicket},
};

}  // namespace

bool SavedSession::Usable() const {
    return !webHost.empty() && !credentials.Uin.empty() && !credentials.Sid.empty() &&
           !credentials.Skey.empty();
}

SavedSession CaptureSession(const WebSession& session, std::chrono::system_clock::time_point now) {
    SavedSession saved;
    saved.cookies = session.CookieJar().Text();
    saved.redirectUrl = session.RedirectUrl();
    saved.webHost = session.WebHost();
    saved.pushHost = session.PushHost();
    saved.credentials = session.Credentials();
    saved.ownUserName = session.OwnUserName();
    saved.syncKey = session.SyncKeyText();
    saved.savedAt = now;
    return saved;
}

void RestoreSession(WebSession& session, const SavedSession& saved, const Endpoints& endpoints) {
    session.CookieJar().Replace(saved.cookies);
    session.SetLoginRedirect(saved.redirectUrl, endpoints);
    // The redirect gives the hosts; a file from a login whose redirect named no host keeps the
    // ones it saved.
    if (session.WebHost().empty()) session.SetWebHost(saved.webHost);
    session.SetCredentials(saved.credentials);
    session.SetOwnUserName(saved.ownUserName);
    session.SetSyncKeyText(saved.syncKey);
}

bool WriteSessionFile(const std::string& path, const SavedSession& saved) {
    Json doc = Json::object();
    doc["version"] = kFormatVersion;
    doc["savedAt"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(saved.savedAt.time_since_epoch())
            .count();
    for (const TextMember& member : kTextMembers) doc[member.name] = saved.*member.field;
    for (const CredentialMember& member : kCredentialMembers) {
        doc[member.name] = saved.credentials.*member.field;
    }
    // Invalid UTF-8 cannot come from the service's own values; replacing it keeps the dump
    // from throwing if it ever did.
    return WriteFileAtomically(path, doc.dump(2, ' ', false, Json::error_handler_t::replace), 0600);
}

std::optional<SavedSession> ReadSessionFile(const std::string& path) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return std::nullopt;
    const Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object() || doc.value("version", 0) != kFormatVersion) return std::nullopt;

    SavedSession saved;
    const auto readText = [&doc](const char* name, std::string& into) {
        const auto found = doc.find(name);
        if (found == doc.end() || !found->is_string()) return false;
        into = found->get<std::string>();
        return true;
    };
    for (const TextMember& member : kTextMembers) {
        if (!readText(member.name, saved.*member.field)) return std::nullopt;
    }
    for (const CredentialMember& member : kCredentialMembers) {
        if (!readText(member.name, saved.credentials.*member.field)) return std::nullopt;
    }
    const auto savedAt = doc.find("savedAt");
    if (savedAt == doc.end() || !savedAt->is_number_integer()) return std::nullopt;
    saved.savedAt = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(savedAt->get<std::int64_t>()));
    if (!saved.Usable()) return std::nullopt;
    return saved;
}

bool DeleteSessionFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace wxp::wechat

#include "wechat/session_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/atomic_file.h"

namespace wxp::wechat {

namespace {

using Json = nlohmann::json;

constexpr int kFormatVersion = 1;
// 2100-01-01 in milliseconds since 1970: later than any clock that wrote a file.
constexpr std::int64_t kLatestSavedAtMs = 4102444800000;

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

std::optional<SavedSession> ParseSessionText(std::string_view text, std::string* problem) {
    const auto refuse = [problem](const char* why) -> std::optional<SavedSession> {
        if (problem != nullptr) *problem = why;
        return std::nullopt;
    };
    // Parsed without exceptions and every member checked for its type before it is taken: the
    // file is read on the login worker, where a throw would end the program.
    const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return refuse("not a JSON object");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_unsigned() ||
        version->get<std::uint64_t>() != static_cast<std::uint64_t>(kFormatVersion))
        return refuse("unknown version");

    SavedSession saved;
    const auto readText = [&doc](const char* name, std::string& into) {
        const auto found = doc.find(name);
        if (found == doc.end() || !found->is_string()) return false;
        into = found->get<std::string>();
        return true;
    };
    for (const TextMember& member : kTextMembers) {
        if (!readText(member.name, saved.*member.field)) return refuse("a member is missing");
    }
    for (const CredentialMember& member : kCredentialMembers) {
        if (!readText(member.name, saved.credentials.*member.field))
            return refuse("a member is missing");
    }
    // Milliseconds since 1970, before kLatestSavedAtMs: the clock's nanoseconds hold them.
    const auto savedAt = doc.find("savedAt");
    if (savedAt == doc.end() || !savedAt->is_number_unsigned() ||
        savedAt->get<std::uint64_t>() > static_cast<std::uint64_t>(kLatestSavedAtMs))
        return refuse("savedAt out of range");
    saved.savedAt = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(static_cast<std::int64_t>(savedAt->get<std::uint64_t>())));
    if (!saved.Usable()) return refuse("no usable session");
    return saved;
}

std::optional<SavedSession> ReadSessionFile(const std::string& path, std::string* problem) {
    if (problem != nullptr) problem->clear();
    int error = 0;
    const std::optional<std::string> text = ReadWholeFile(path, kSmallFileLimit, &error);
    if (!text) {
        if (error != ENOENT && problem != nullptr) *problem = ReadErrorText(error, kSmallFileLimit);
        return std::nullopt;
    }
    return ParseSessionText(*text, problem);
}

bool DeleteSessionFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace wxp::wechat

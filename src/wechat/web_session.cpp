/*
 * Holds the login's text fields behind one mutex: a getter copies a field while holding it and a
 * setter swaps a whole new value in, so no reader sees a half-written string. Fields that belong
 * together, the redirect address with its hosts and the five credentials, are replaced under a
 * single lock. The refresh list can be taken and given back without losing names added in between.
 */
#include "wechat/web_session.h"

#include <utility>

namespace wxp::wechat {

// Returns by value so the copy is finished before the lock is released.
std::string WebSession::Read(const std::string& field) const {
    std::lock_guard lock(mutex_);
    return field;
}

// The setters move their argument in, so the lock covers only the swap.
void WebSession::Write(std::string& field, std::string value) {
    // The old value is released after the lock, not under it.
    std::unique_lock lock(mutex_);
    field.swap(value);
    lock.unlock();
}

std::string WebSession::Uuid() const {
    return Read(uuid_);
}
void WebSession::SetUuid(std::string value) {
    Write(uuid_, std::move(value));
}

std::string WebSession::RedirectUrl() const {
    return Read(redirectUrl_);
}
std::string WebSession::WebHost() const {
    return Read(webHost_);
}
std::string WebSession::PushHost() const {
    return Read(pushHost_);
}
void WebSession::SetWebHost(std::string value) {
    Write(webHost_, std::move(value));
}

// Both hosts are derived from the arguments before locking. The old values end up in the locals
// and the parameter, which are destroyed after the lock_guard, so their memory is freed outside
// the lock.
void WebSession::SetLoginRedirect(std::string redirectUrl, const Endpoints& endpoints) {
    std::string webHost = WebHostFromRedirect(redirectUrl);
    std::string pushHost = PushHostOf(endpoints, webHost);
    std::lock_guard lock(mutex_);
    redirectUrl_.swap(redirectUrl);
    webHost_.swap(webHost);
    pushHost_.swap(pushHost);
}

std::string WebSession::Uin() const {
    return Read(credentials_.Uin);
}
std::string WebSession::Sid() const {
    return Read(credentials_.Sid);
}
std::string WebSession::Skey() const {
    return Read(credentials_.Skey);
}
std::string WebSession::PassTicket() const {
    return Read(credentials_.PassTicket);
}
std::string WebSession::DataTicket() const {
    return Read(credentials_.DataTicket);
}

// Use this rather than the single getters when a request needs several values: separate calls can
// straddle a SetCredentials.
SessionCredentials WebSession::Credentials() const {
    std::lock_guard lock(mutex_);
    return credentials_;
}

void WebSession::SetCredentials(SessionCredentials value) {
    std::unique_lock lock(mutex_);
    std::swap(credentials_, value);
    lock.unlock();
}

std::string WebSession::OwnUserName() const {
    return Read(ownUserName_);
}
void WebSession::SetOwnUserName(std::string value) {
    Write(ownUserName_, std::move(value));
}

std::string WebSession::SyncKeyText() const {
    return Read(syncKeyText_);
}
void WebSession::SetSyncKeyText(std::string value) {
    Write(syncKeyText_, std::move(value));
}

std::string WebSession::ChatsToRefresh() const {
    return Read(chatsToRefresh_);
}
void WebSession::SetChatsToRefresh(std::string value) {
    Write(chatsToRefresh_, std::move(value));
}

// Emptying under the same lock as the read means a name stored just after goes to the next taker
// instead of being cleared unread.
std::string WebSession::TakeChatsToRefresh() {
    std::lock_guard lock(mutex_);
    return std::exchange(chatsToRefresh_, std::string());
}

// Example: with "c," waiting and names "a,,b,c", the pieces are "a,", ",", "b," and "c,". The bare
// comma and the already present "c," are skipped, so the field becomes "a,b,c,".
void WebSession::ReturnChatsToRefresh(std::string_view names) {
    std::lock_guard lock(mutex_);
    std::string returned;
    for (std::size_t start = 0; start < names.size();) {
        std::size_t comma = names.find(',', start);
        if (comma == std::string_view::npos) comma = names.size();
        const std::string item = std::string(names.substr(start, comma - start)) + ",";
        // When the last piece had no comma, start becomes size + 1 and the loop ends.
        start = comma + 1;
        if (item.size() > 1 && chatsToRefresh_.find(item) == std::string::npos &&
            returned.find(item) == std::string::npos) {
            returned += item;
        }
    }
    chatsToRefresh_.insert(0, returned);
}

}  // namespace wxp::wechat

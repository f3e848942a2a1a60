#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "net/cookie_jar.h"
#include "net/transfer_gate.h"
#include "wechat/endpoints.h"
#include "wechat/media_cache.h"
#include "wechat/session_events.h"

namespace wxp::wechat {

// The credentials every session request carries, read together so that a request never mixes
// the values of two logins.
struct SessionCredentials {
    std::string Uin;
    std::string Sid;
    std::string Skey;
    std::string PassTicket;
    std::string DataTicket;
};

// The web session: what the login fills in and every later exchange reads. The program makes
// one and hands it to every worker by reference; tests make their own.
//
// Threads: each text field is read and replaced whole. A getter returns a copy taken under a
// small lock and a setter swaps in a new value under it, so a reader sees the old or the new
// value, never a half-built one. The lock is never held across a network exchange: callers
// copy what they need, make the exchange, then store. Who writes which field when is kept
// apart by LoginInProgress (the sync loop stays idle while the login driver writes).
class WebSession {
  public:
    WebSession() = default;
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // Login uuid of the QR code on screen.
    std::string Uuid() const;
    void SetUuid(std::string value);

    // The session's cookie text, merged by whichever thread finishes an exchange.
    net::CookieJar& CookieJar() { return cookieJar_; }
    const net::CookieJar& CookieJar() const { return cookieJar_; }

    // Every exchange of the session goes through this gate; the owner's shutdown aborts it, so
    // a worker held in a long poll lets go at once, and no later exchange starts.
    net::TransferGate& Transfers() { return transfers_; }

    // The confirmed login's redirect address and the hosts derived from it.
    std::string RedirectUrl() const;
    std::string WebHost() const;
    std::string PushHost() const;
    // Stores the redirect address with WebHost and PushHost derived from it, in one step.
    void SetLoginRedirect(std::string redirectUrl, const Endpoints& endpoints);
    void SetWebHost(std::string value);

    std::string Uin() const;
    std::string Sid() const;
    std::string Skey() const;
    std::string PassTicket() const;
    std::string DataTicket() const;
    SessionCredentials Credentials() const;
    void SetCredentials(SessionCredentials value);

    // The signed-in account's user name; kept after a sign-out until the next initialisation.
    std::string OwnUserName() const;
    void SetOwnUserName(std::string value);

    // Key "_" Val pairs joined by "|".
    std::string SyncKeyText() const;
    void SetSyncKeyText(std::string value);

    // Chat user names, each followed by ",", waiting for the group-list refresh.
    std::string ChatsToRefresh() const;
    void SetChatsToRefresh(std::string value);
    // Returns the waiting names and empties the field in one step.
    std::string TakeChatsToRefresh();
    // Puts names that could not be asked for back in front of those waiting now, leaving out
    // any already there.
    void ReturnChatsToRefresh(std::string_view names);

    // A login driver is at work; the sync loop does nothing while this is set.
    std::atomic<bool> LoginInProgress{false};
    // Held while an action's sign-out code is asked about with a sync check, so that senders
    // meeting the same sign-out ask once and share the answer.
    std::mutex SignOutCheck;
    // The contact list of this login could not be loaded; the sync loop tries again now and
    // then until it succeeds or the session ends.
    std::atomic<bool> ContactsPending{false};
    // The last exchange could not reach the service; the prompt box has said why once and
    // says so again only after the service has answered in between.
    std::atomic<bool> ServiceUnreachable{false};

    // Where the session's typed events go; front ends attach their listeners here.
    SessionEvents& Events() { return events_; }

    // Pictures uploaded during the current login, for every worker that sends them.
    MediaCache& Media() { return media_; }

  private:
    std::string Read(const std::string& field) const;
    void Write(std::string& field, std::string value);

    mutable std::mutex mutex_;
    std::string uuid_;
    std::string redirectUrl_;
    std::string webHost_;
    std::string pushHost_;
    SessionCredentials credentials_;
    std::string ownUserName_;
    std::string syncKeyText_;
    std::string chatsToRefresh_;
    net::CookieJar cookieJar_;
    net::TransferGate transfers_;
    SessionEvents events_;
    MediaCache media_;
};

}  // namespace wxp::wechat

#pragma once
// What the session does, as typed events for the front ends (headless output, the window, the
// tray, metrics, the kept history). Prompt lines stay what they are for people to read; no
// front end needs to parse them to learn that a login completed or a send was refused.

#include <chrono>
#include <cstddef>
#include <string>

#include "data/observers.h"
#include "wechat/outcome.h"

namespace wxp::wechat {

// The kinds of outgoing action.
enum class ActionKind { Text, Picture, Invite, Accept, Remark };
std::string_view ActionName(ActionKind action);  // "text", "picture", ...

// A login is complete: its lists are loaded and the login has let go of the session, so the
// start button and outgoing work are accepted from now on. Once per login; when the lists could
// not be loaded at the login, when a later try loads them.
struct LoginCompleted {
    std::size_t friends = 0;
    std::size_t groups = 0;
    bool resumed = false;  // a kept session came back without a scan
};

// A new QR code is on show and waits for a scan.
struct QrCodeReady {
    std::string image;         // the picture as served (JPEG or PNG), for a listener to save
    std::string loginAddress;  // what the QR code encodes
    bool wasSignedIn = false;  // it follows a sign-out: someone has to scan again
};

struct ActionDone {
    ActionKind action = ActionKind::Text;
    std::string target;  // user name of the receiver, the invitee or the asker
    ExchangeResult result;
};

struct Reachability {
    bool reachable = true;
    net::TransportFailure failure = net::TransportFailure::None;  // when not reachable
    std::string failureMessage;  // the transport's own words for `failure`
};

// Every call comes on the thread that did the work, after the work; a listener must return
// quickly and must not call back into the session from inside a call (queue instead).
class SessionListener {
  public:
    virtual ~SessionListener() = default;
    virtual void OnQrCodeReady(const QrCodeReady& /*event*/) {}
    virtual void OnLoginCompleted(const LoginCompleted& /*event*/) {}
    virtual void OnSignedOut() {}
    // A sync check was sent; the service may hold it for half a minute before answering.
    virtual void OnSyncCheckSent(std::chrono::system_clock::time_point /*when*/) {}
    // The service answered a sync check.
    virtual void OnSyncCheck(std::chrono::system_clock::time_point /*when*/) {}
    // A sync check got no answer (the connection failed, timed out, or the reply was no reply).
    virtual void OnSyncCheckFailed(std::chrono::system_clock::time_point /*when*/) {}
    virtual void OnActionDone(const ActionDone& /*event*/) {}
    virtual void OnReachability(const Reachability& /*event*/) {}
};

using SessionEvents = wxp::Observers<SessionListener>;

// Tells the listeners how an action ended; returns `result` for the caller to pass on.
ExchangeResult AnnounceAction(SessionEvents& events, ActionKind action, std::string_view target,
                              ExchangeResult result);

}  // namespace wxp::wechat

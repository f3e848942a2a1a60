#pragma once

#include <cstdint>
#include <string>

#include "data/observers.h"

namespace wxp::domain {

// What the work has to tell the user, as a kind and the values the line needs. The views (the
// prompt box, the terminal) turn a notice into its line; no worker writes display text.
enum class NoticeKind : std::uint8_t {
    // The program's start and its files.
    Instructions,            // the two lines the prompt box starts with
    DemoRestarted,           // the demo's service is new: the session the last run kept is gone
    CaFileUnreadable,        // subject: the file; only the system's certificates are used
    CpuAffinityRefused,      // subject: the processors as configured, "0,2"
    MetricsServerFailed,     // subject: why
    FriendCountsUnreadable,  // today's friend sends could not be read back from the history
    HistoryUnopenable,       // subject: the file
    HistoryWriteFailed,      // subject: the database's error
    StateFileUnreadable,     // subject: the file; detail: why
    SessionFileUnreadable,   // subject: the file (removed); detail: why
    ScanCommandFailed,       // subject: the configured program; detail: why
    WorkResumed,             // what ran at the last stop, or before a sign-out, runs again
    KeptPositionOutOfRange,  // first: the domain::BroadcastList
    // Login and session.
    RedirectRefused,     // subject: the foreign host
    ConfirmOnPhone,      // the code was scanned; the phone asks to confirm
    PushLoginAsked,      // a kept session asked the phone to confirm without a scan
    LoginFailed,         // the init after a confirmed scan failed; a new code follows
    LoginSucceeded,      // after a scan
    LoginResumed,        // a kept session taken up again without a scan
    LoadingContacts,     // the lists are being loaded
    ContactsLoadFailed,  // retried by the sync loop later
    ContactsLoaded,      // first: friends, second: groups
    GroupAdded,          // subject: a group the first sync named after the counts line
    SignedOut,           // the service ended the web session
    ServiceUnreachable,  // subject: why, already in words
    ServiceReachable,    // after an outage
    // Answering.
    AutoReplyStarted,
    AutoReplyStopped,
    AutoReplyNeedsLogin,  // the start was asked before a login
    GroupInviteSent,      // subject: the group's name
    GroupInviteFailed,    // subject: the group's name
    FriendAutoAccepted,   // a friend request was accepted
    AnswerSent,           // a flow's reply or a greeting went out (or was tried)
    KeywordInviteDone,    // a flow's invitation, matched by one of its "|" keywords or a red packet
    WholeTextInviteDone,  // a flow's invitation, matched by its whole keyword text
    AnswerDailyLimit,     // subject: the cap's name in the configuration, first: the cap
    AnswerRetryUnreachable,  // the service could not be reached; first: seconds to the next try
    // The store of flows and contents.
    StoreUnreadable,
    StoreNotCreated,
    StoreWriteFailed,
    // Broadcasts. first: the domain::BroadcastList.
    BroadcastStarted,
    BroadcastStopped,
    BroadcastFinished,        // through its rounds
    BroadcastSent,            // subject: the target's name; second: 1 for a picture
    BroadcastSendFailed,      // subject: the target's name; second: 1 for a picture
    BroadcastTargetRemoved,   // subject: the target's name
    BroadcastTargetRemarked,  // subject: the target's user name
    BroadcastRateLimitStop,   // refused for frequency too often in a row
    BroadcastQuietHours,      // subject: when they end, "HH:MM"
    BroadcastDailyLimit,      // subject: the cap's key; second: the cap
    BroadcastRemarkLimit,     // subject: the cap's key; second: the cap
    // Pauses of any sender. second: the seconds.
    RateLimitPause,   // refused for frequency
    SendFailedPause,  // no answer or a broken one
    // Pictures. subject: the file's path.
    PictureUnreadable,
    PictureTooLarge,
    // Settings. first: the domain::Setting; subject: the text as it came.
    SettingRefused,      // typed into its box; the box keeps its last valid value
    KeptSettingRefused,  // read from the kept state; the default is used
};

struct Notice {
    NoticeKind kind;
    std::string subject;
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::string detail;
};

class NoticeListener {
  public:
    virtual void OnNotice(const Notice& notice) = 0;

  protected:
    ~NoticeListener() = default;
};

// Where notices are published. Safe from any thread; listeners hear each notice on the
// publishing thread, in the order of publication per thread.
class Notices {
  public:
    void Publish(const Notice& notice) const;
    Observers<NoticeListener>& Listeners() { return listeners_; }

  private:
    Observers<NoticeListener> listeners_;
};

}  // namespace wxp::domain

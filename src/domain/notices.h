#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "data/observers.h"
#include "data/transport_failure.h"
#include "domain/broadcast_run.h"
#include "domain/list_edits.h"
#include "domain/settings.h"

namespace wxp::domain {

// What the work has to tell the user: one struct per kind, holding the values its line needs
// and nothing else. The views (the prompt box, the terminal) turn a notice into its line; no
// worker writes display text.
namespace notice {

// The program's start and its files.
struct Instructions {};   // the two lines the prompt box starts with
struct DemoRestarted {};  // the demo's service is new: the session the last run kept is gone
struct CaFileUnreadable {
    std::string file;  // only the system's certificates are used
};
struct CpuAffinityRefused {
    std::string processors;  // as configured, "0,2"
};
struct MetricsServerFailed {
    std::string why;
};
// The web console. `code` is the access code when it was just made (said this once, never
// kept in the clear), else empty.
struct ConsoleReady {
    std::string address;  // "http://127.0.0.1:8765"
    std::string code;
};
struct ConsoleFailed {
    std::string why;
};
struct ConsoleSignInRefused {
    std::string from;      // the client's address
    bool limited = false;  // too many failures: not even checked
};
struct FriendCountsUnreadable {};  // today's friend sends could not be read from the history
struct HistoryUnopenable {
    std::string file;
};
struct HistoryWriteFailed {
    std::string why;  // the database's error
};
struct StateFileUnreadable {
    std::string file;
    std::string why;
};
struct SessionFileUnreadable {
    std::string file;  // removed
    std::string why;
};
struct ScanCommandFailed {
    std::string program;  // as configured
    std::string why;
};
struct WorkResumed {};  // what ran at the last stop, or before a sign-out, runs again
struct KeptPositionOutOfRange {
    BroadcastList list;
};

// Login and session.
struct RedirectRefused {
    std::string host;  // the foreign host
};
struct ConfirmOnPhone {};      // the code was scanned; the phone asks to confirm
struct PushLoginAsked {};      // a kept session asked the phone to confirm without a scan
struct LoginFailed {};         // the init after a confirmed scan failed; a new code follows
struct LoginSucceeded {};      // after a scan
struct LoginResumed {};        // a kept session taken up again without a scan
struct LoadingContacts {};     // the lists are being loaded
struct ContactsLoadFailed {};  // retried by the sync loop later
struct ContactsLoaded {
    std::int64_t friends = 0;
    std::int64_t groups = 0;
};
struct GroupAdded {
    std::string group;  // a group the first sync named after the counts line
};
struct SignedOut {};  // the service ended the web session
struct ServiceUnreachable {
    TransportFailure failure = TransportFailure::Other;
    std::string message;  // the transport's own words, for a failure without a name of ours
};
struct ServiceReachable {};  // after an outage

// Answering.
struct AutoReplyStarted {};
struct AutoReplyStopped {};
struct AutoReplyNeedsLogin {};  // the start was asked before a login
struct GroupInviteSent {
    std::string group;
};
struct GroupInviteFailed {
    std::string group;
};
struct FriendAutoAccepted {};  // a friend request was accepted
struct AnswerSent {            // a flow's reply or a greeting went out (or was tried)
    std::string to;  // the person's name as the event log shows it; empty: not a known friend
    bool picture = false;
};
struct KeywordInviteDone {};    // an invitation matched by one of its "|" keywords or a red packet
struct WholeTextInviteDone {};  // an invitation matched by its whole keyword text
struct AnswerDailyLimit {
    std::string key;  // the cap's name in the configuration
    std::int64_t cap = 0;
};
struct AnswerRetryUnreachable {
    std::int64_t seconds = 0;  // to the next try
};

// The store of flows and contents.
struct StoreUnreadable {};
struct StoreNotCreated {};
struct StoreWriteFailed {};
// A stored flow or content an editor would refuse, loaded all the same (see FlowList::Load
// and ContentList::Load for what becomes of it). `row` counts the table's rows from 0.
struct StoredFlowProblem {
    std::size_t row = 0;
    Refusal problem = Refusal::None;
};
struct StoredContentProblem {
    BroadcastList list;
    std::size_t row = 0;
    Refusal problem = Refusal::None;
};

// Broadcasts.
struct BroadcastStarted {
    BroadcastList list;
};
struct BroadcastStopped {
    BroadcastList list;
};
struct BroadcastFinished {  // through its rounds
    BroadcastList list;
};
struct BroadcastNoContent {  // no content that can be sent: the broadcast stops
    BroadcastList list;
};
struct BroadcastSent {
    BroadcastList list;
    std::string target;  // the target's name
    bool picture = false;
};
// The send got no reply after its request went out: it counts as sent (never sent twice).
struct BroadcastMaybeSent {
    BroadcastList list;
    std::string target;  // the target's name
    bool picture = false;
};
// The intent of a send could not be kept (the disk is full): nothing is sent until it can be.
struct SendingPausedNoSpace {};
// Intents can be kept again: sending goes on.
struct SendingResumed {};
struct BroadcastSendFailed {
    BroadcastList list;
    std::string target;  // the target's name
    bool picture = false;
};
struct BroadcastTargetRemoved {
    BroadcastList list;
    std::string target;  // the target's name
};
struct BroadcastTargetRemarked {
    BroadcastList list;
    std::string userName;  // the target's user name
};
struct BroadcastRateLimitStop {  // refused for frequency too often in a row
    BroadcastList list;
};
struct BroadcastQuietHours {
    BroadcastList list;
    std::string until;  // when they end, "HH:MM"
};
struct BroadcastDailyLimit {
    BroadcastList list;
    std::string key;  // the cap's name in the configuration
    std::int64_t cap = 0;
};
struct BroadcastRemarkLimit {
    BroadcastList list;
    std::string key;  // the cap's name in the configuration
    std::int64_t cap = 0;
};

// Pauses of any sender.
struct RateLimitPause {  // refused for frequency
    std::int64_t seconds = 0;
};
struct SendFailedPause {  // no answer or a broken one
    std::int64_t seconds = 0;
};

// Pictures.
struct PictureUnreadable {
    std::string path;
};
struct PictureTooLarge {
    std::string path;
};

// Settings: the text as it came.
struct SettingRefused {  // typed into its box; the box keeps its last valid value
    Setting setting;
    std::string text;
};
struct KeptSettingRefused {  // read from the kept state; the default is used
    Setting setting;
    std::string text;
};

using Any = std::variant<
    Instructions, DemoRestarted, CaFileUnreadable, CpuAffinityRefused, MetricsServerFailed,
    ConsoleReady, ConsoleFailed, ConsoleSignInRefused, FriendCountsUnreadable, HistoryUnopenable,
    HistoryWriteFailed, StateFileUnreadable, SessionFileUnreadable, ScanCommandFailed, WorkResumed,
    KeptPositionOutOfRange, RedirectRefused, ConfirmOnPhone, PushLoginAsked, LoginFailed,
    LoginSucceeded, LoginResumed, LoadingContacts, ContactsLoadFailed, ContactsLoaded, GroupAdded,
    SignedOut, ServiceUnreachable, ServiceReachable, AutoReplyStarted, AutoReplyStopped,
    AutoReplyNeedsLogin, GroupInviteSent, GroupInviteFailed, FriendAutoAccepted, AnswerSent,
    KeywordInviteDone, WholeTextInviteDone, AnswerDailyLimit, AnswerRetryUnreachable,
    StoreUnreadable, StoreNotCreated, StoreWriteFailed, StoredFlowProblem, StoredContentProblem,
    BroadcastStarted, BroadcastStopped, BroadcastFinished, BroadcastNoContent, BroadcastSent,
    BroadcastMaybeSent, SendingPausedNoSpace, SendingResumed, BroadcastSendFailed,
    BroadcastTargetRemoved, BroadcastTargetRemarked, BroadcastRateLimitStop, BroadcastQuietHours,
    BroadcastDailyLimit, BroadcastRemarkLimit, RateLimitPause, SendFailedPause, PictureUnreadable,
    PictureTooLarge, SettingRefused, KeptSettingRefused>;

template <class T, class Variant>
inline constexpr bool kIsOneOf = false;
template <class T, class... Kinds>
inline constexpr bool kIsOneOf<T, std::variant<Kinds...>> = (std::same_as<T, Kinds> || ...);

// One of the kinds above.
template <class T>
concept Kind = kIsOneOf<std::remove_cvref_t<T>, Any>;

}  // namespace notice

// A notice of any kind. Made from the kind's struct, so that a publisher names the kind and
// fills exactly the values its line needs: `Notify(notice::ContactsLoaded{friends, groups})`.
class Notice {
  public:
    template <notice::Kind K>
    Notice(K&& kind) : what_(std::forward<K>(kind)) {}  // NOLINT: a kind is a notice

    template <notice::Kind K>
    bool Is() const {
        return std::holds_alternative<K>(what_);
    }
    // The values of kind K; null for a notice of another kind.
    template <notice::Kind K>
    const K* As() const {
        return std::get_if<K>(&what_);
    }
    const notice::Any& What() const { return what_; }

  private:
    notice::Any what_;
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

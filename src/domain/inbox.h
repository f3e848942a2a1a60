#pragma once
// The inbox: what arrived from the service for the answering engine (friend requests, red
// packets, friends' texts and pictures) and what the engine did with each, as typed values.
// The sync side appends, the engine takes and finishes; the views (the event log, the history,
// the metrics) hear every change and turn it into their own texts.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "data/observers.h"
#include "domain/packed_event.h"

namespace wxp::domain {

enum class EventKind : std::uint8_t { FriendRequest, RedPacket, Text, Picture };

// The text a picture message stands for: flows' keywords are matched against it, and the event
// log shows it; users write their flows for this text.
inline constexpr std::string_view kPictureMessageText = "[图片]";

// Where an entry is in its life. Pending: waiting for the engine; Taken: the engine works on
// it; Handled: done (what was done is in the action and the detail).
enum class EventStatus : std::uint8_t { Pending, Taken, Handled };

// What the engine did for the event.
enum class AnswerAction : std::uint8_t {
    None,
    FriendAccepted,
    FriendAcceptFailed,
    Reply,   // a flow's text or picture was sent
    Invite,  // the sender was invited into the flow's groups
    OptOut,  // the friend asked for no more broadcasts
};

// How the action ended, with `detailValue` where it names something.
enum class AnswerDetail : std::uint8_t {
    None,
    Sent,             // detailValue: what went out (a text, a picture's path, group names)
    Refused,          // the service refused the send
    Unreachable,      // the service could not be reached, also after the retries
    DailyCap,         // the day's cap of the action held it back
    AlreadyAnswered,  // the same message (MsgId) was answered before: not answered again
    // detailValue: what went out. An earlier send of the same answer got no reply (the
    // connection was cut, the program was killed): the friend may have it twice.
    MaybeSent,
    RateLimited,  // the service refused the send for frequency (1205), also after the retries
};

// One event as the sync side read it.
struct ReceivedEvent {
    EventKind kind = EventKind::Text;
    std::string sender;   // the sender's UserName (for a friend request: the asker's)
    std::string name;     // the sender's display name; empty when not a known friend
    std::string content;  // Text: the message as cleaned for reading; other kinds: empty
    std::string msgId;    // the service's MsgId; empty when it sent none
    std::string ticket;   // friend requests: the verification ticket

    bool operator==(const ReceivedEvent&) const = default;
};

struct InboxEntry {
    std::uint64_t id = 0;  // order of arrival in this run, from 0
    ReceivedEvent event;
    EventStatus status = EventStatus::Pending;
    AnswerAction action = AnswerAction::None;
    AnswerDetail detail = AnswerDetail::None;
    std::string detailValue;
    // An entry carried over from an earlier run (its answer was cut short by a stop): the kept
    // record it continues, as the history numbers it. 0 for an entry of this run.
    std::int64_t carriedFrom = 0;
    // The message id its answer goes out with, chosen before the first send and kept with the
    // intent: every try, and the send again after a restart, reuse it. Empty until chosen.
    std::string clientMsgId;
    // An earlier send of its answer may have reached the friend (no reply said either way).
    bool maybeSent = false;
};

enum class InboxChange : std::uint8_t {
    Taken,
    Updated,   // the engine's action or detail changed
    Handled,   // finished; the entry leaves the inbox
    PutBack,   // taken, but left for later (the session ended): pending again, first in line
    CutShort,  // the program stops before the entry was answered: to be answered after the
               // next start
};

class InboxListener {
  public:
    // New entries, in order of arrival (all Pending).
    virtual void OnAppended(const std::vector<InboxEntry>& entries) = 0;
    virtual void OnChanged(InboxChange change, const InboxEntry& entry) = 0;

  protected:
    ~InboxListener() = default;
};

// What a waiting Take does when woken.
enum class TakeGate : std::uint8_t {
    Take,  // take the oldest pending entry when there is one, else wait on
    Wait,  // take nothing now (the session has ended), wait on
    Quit,  // give up waiting (answering was stopped)
};

// Safe from any thread. Keeps only the entries not yet handled, so its memory follows the work
// that is waiting, not the length of the run; the views keep what they show.
//
// Listeners hear each change on the thread that made it, in order (a change and its
// notification happen under one lock held for the purpose, so two threads' changes are heard
// in the order they were made). A listener must not call back into the inbox.
class Inbox {
  public:
    Inbox() = default;
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // Appends the events as one change, in order; each gets the next id.
    void Append(std::vector<ReceivedEvent> events);
    // Appends entries carried over from an earlier run (their carriedFrom set), pending.
    void AppendCarried(std::vector<InboxEntry> entries);

    // Takes the oldest pending entry when `gate` allows it, waiting until it does. Wakes when
    // an entry is appended or put back, on Wake() and when `stop` is requested; `gate` is asked
    // again at each wakeup. Nothing when `stop` was requested or `gate` said Quit.
    std::optional<InboxEntry> Take(std::stop_token stop, const std::function<TakeGate()>& gate);

    // The engine's progress on a taken entry (its action and detail).
    void Update(const InboxEntry& entry);
    // The entry is done: Handled, and it leaves the inbox.
    void Finish(InboxEntry entry);
    // A taken entry goes back, first in line, as it was when taken.
    void PutBack(std::uint64_t id);
    // Every entry not handled is heard as cut short (the program stops); the entries stay.
    void CutShortAll();

    // Wakes a waiting Take so that it asks its gate again (answering stopped, a login).
    void Wake();

    // The entries not yet handled: those taken first, then those pending, in order.
    std::vector<InboxEntry> Unfinished() const;
    std::size_t PendingCount() const;
    // Entries not yet handled (pending and taken).
    std::size_t UnfinishedCount() const;
    // Whether a Take is waiting with nothing it may take.
    bool TakerWaiting() const;
    // Times a waiting Take woke and found nothing it could take (a measure for benchmarks and
    // tests: an idle engine should not wake at all).
    std::uint64_t IdleWakeups() const;

    // Listeners attached first hear first: the history, which must hold a change before any
    // view shows it, is attached with AttachFirst.
    Observers<InboxListener>& Listeners() { return listeners_; }

  private:
    // A pending entry: nothing but what it was received as, the texts packed.
    struct Waiting {
        std::uint64_t id;
        std::int64_t carriedFrom;
        PackedEvent event;
        // Only an entry whose answer was on its way has them (carried, or put back): most
        // waiting entries keep an empty string.
        std::string clientMsgId;
        bool maybeSent;
    };
    static Waiting Packed(const InboxEntry& entry);
    static InboxEntry Unpacked(const Waiting& waiting);

    void AppendEntries(std::vector<InboxEntry> entries);
    void Notify(InboxChange change, const InboxEntry& entry);
    InboxEntry* FindLocked(std::uint64_t id);

    // Held across a change and its notification, so that listeners hear changes in order.
    std::mutex order_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Waiting> pending_;
    std::vector<InboxEntry> taken_;
    std::uint64_t nextId_ = 0;
    std::uint64_t idleWakeups_ = 0;
    bool takerWaiting_ = false;
    Observers<InboxListener> listeners_;
};

}  // namespace wxp::domain

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/broadcast_run.h"
#include "domain/inbox.h"
#include "domain/kept_history.h"
#include "marketing/sqlite_db.h"

namespace wxp::marketing {

// The kept history lives in its own file beside mdb.mdb, which keeps exactly its three tables.
inline constexpr std::string_view kHistoryFileName = "history.sqlite";

// Where an event stands, as the history keeps it beside the texts it shows.
enum class AnswerState : std::int64_t {
    Open = 0,      // not answered (yet)
    Handled = 1,   // dealt with: its MsgId counts as answered
    CutShort = 2,  // the program stopped before its answer went out: answered after a start
    // Its answer is on its way (its intent and message id kept before the request): a
    // restart that finds it so sends it again with the same id, marked as maybe sent.
    Sending = 3,
};

// The state of one inbox entry, written whenever it changes; the entry's id is unique within
// a run of the program, so later states replace earlier ones. An entry carried over from an
// earlier run (its carriedFrom set) updates the record it continues instead.
struct EventWrite {
    std::int64_t timeMs = 0;  // when the entry arrived; kept from the first write
    domain::InboxEntry entry;
    // Sender and ticket are kept only while CutShort: answering it after the next start needs
    // them.
    AnswerState state = AnswerState::Open;
};

// An event whose answer a stop cut short, as kept.
struct CutShortEvent {
    std::int64_t id = 0;  // events.id
    std::optional<domain::EventKind> kind;
    std::string name;
    std::string content;
    std::string msgId;
    std::string sender;
    std::string ticket;
    std::string clientMsgId;
    bool maybeSent = false;  // its answer was on its way when the program ended
};

// One broadcast send and how it ended.
struct SendWrite {
    std::int64_t timeMs = 0;
    domain::BroadcastList list = domain::BroadcastList::Group;
    std::string target;
    std::string content;
    std::string outcome;  // the outcome's short name (wechat::OutcomeName), "pending", "unknown"
    // The message id it went out with: a send whose intent was kept updates that row.
    std::string clientMsgId;
};

// The event log was emptied: its row indices start again, so later rows belong to a new run.
struct NewRun {
    std::int64_t startedMs = 0;
};

using HistoryWrite = std::variant<EventWrite, SendWrite, NewRun>;

// Counts of the events of one slice of time: slice = (time - from) / slice length.
struct EventSlice {
    std::int64_t slice = 0;
    std::int64_t received = 0;         // messages and red packets from friends
    std::int64_t answered = 0;         // of those, answered by a flow that went out
    std::int64_t friendsAccepted = 0;  // friend requests accepted

    bool operator==(const EventSlice&) const = default;
};

// Broadcast sends of one slice of time with one outcome (its name as kept).
struct SendSlice {
    std::int64_t slice = 0;
    std::string outcome;
    std::int64_t count = 0;

    bool operator==(const SendSlice&) const = default;
};

struct ActivitySlices {
    std::vector<EventSlice> events;  // slices without events are left out
    std::vector<SendSlice> sends;

    bool operator==(const ActivitySlices&) const = default;
};

// The history database: its schema, its writes and its reads. One object per connection and
// per thread; the writer and a reader may work on the file at the same time (WAL).
class HistoryDb {
  public:
    // Creates the file when missing. Journal in WAL mode with synchronous=NORMAL: a commit is
    // in the WAL before COMMIT returns, so killing the process loses nothing committed; only a
    // power cut or a system crash may take back the last commits, which for a log of what was
    // done is not worth an fsync on every handled message.
    bool OpenForWriting(const std::filesystem::path& file);
    // Opens an existing file only, to read only; false when there is none or it is not
    // readable.
    bool OpenForReading(const std::filesystem::path& file);

    // Starts a run (a program start or an emptied event log); its rows are numbered afresh.
    std::optional<std::int64_t> BeginRun(std::int64_t startedMs);
    // Applies the writes in one transaction; `run` is advanced by NewRun writes.
    bool Apply(const std::vector<HistoryWrite>& writes, std::int64_t& run);
    // Removes every event and send older than `beforeMs`.
    bool Purge(std::int64_t beforeMs);
    // Events and sends from `sinceMs` on, oldest first (at equal times, events first).
    std::optional<std::vector<domain::KeptRecord>> Read(std::int64_t sinceMs) const;

    // The last `limit` events from `fromMs` up to (not including) `toMs`, oldest first.
    std::optional<std::vector<domain::KeptEvent>> ReadEvents(std::int64_t fromMs, std::int64_t toMs,
                                                             std::size_t limit) const;

    // Events and sends from `fromMs` up to (not including) `toMs`, counted per slice of
    // `sliceMs`; counted by the database, so that only the counts leave it.
    std::optional<ActivitySlices> CountActivity(std::int64_t fromMs, std::int64_t toMs,
                                                std::int64_t sliceMs) const;

    // Calls `each` with the MsgId of every handled event.
    bool ForEachHandledMsgId(const std::function<void(std::string_view)>& each) const;
    // Sends whose request was on its way when the program ended: their outcome is unknown.
    bool SettleLeftPending();
    // The events a stop cut short, or whose answer was on its way, oldest first.
    std::optional<std::vector<CutShortEvent>> ReadCutShort() const;

    std::string LastError() const { return db_.LastError(); }

  private:
    bool Prepare();
    void ForgetStatements();
    // The statement of `slot`, prepared from `sql` at its first use and kept (reset for each
    // use) while the file is open.
    SqliteStatement& Kept(std::unique_ptr<SqliteStatement>& slot, std::string_view sql);
    // Brings a file of an earlier version to the current layout, or makes a new one.
    bool Migrate();
    // Names the events, as the current layout has them, `kept_events` for the reads: a file of
    // an earlier version is read through the migration's mapping.
    bool NameKeptEvents(bool migrated);

    SqliteDb db_;
    // After db_: finalized before the file is closed.
    std::unique_ptr<SqliteStatement> upsertEvent_;
    std::unique_ptr<SqliteStatement> updateCarried_;
    std::unique_ptr<SqliteStatement> insertSend_;
    std::unique_ptr<SqliteStatement> settleSend_;
    std::unique_ptr<SqliteStatement> insertRun_;
};

// The history of the file from `sinceMs` on; a missing file is an empty history. Nothing when
// the file exists but cannot be read.
std::optional<std::vector<domain::KeptRecord>> ReadHistoryFile(const std::filesystem::path& file,
                                                               std::int64_t sinceMs = 0);

// HistoryDb::ReadEvents of the file; a missing file has no events. Nothing when the file exists
// but cannot be read.
std::optional<std::vector<domain::KeptEvent>> ReadHistoryEvents(const std::filesystem::path& file,
                                                                std::int64_t fromMs,
                                                                std::int64_t toMs,
                                                                std::size_t limit);

}  // namespace wxp::marketing

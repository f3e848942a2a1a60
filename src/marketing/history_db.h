#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "marketing/marketing_store.h"
#include "marketing/sqlite_db.h"
#include "state/event_log_row.h"

namespace wxp::marketing {

// The kept history lives in its own file beside mdb.mdb, which keeps exactly its three tables.
inline constexpr std::string_view kHistoryFileName = "history.sqlite";

// Where an event stands, as the history keeps it beside the texts it shows.
enum class AnswerState : std::int64_t {
    Open = 0,      // not answered (yet)
    Handled = 1,   // dealt with: its MsgId counts as answered
    CutShort = 2,  // the program stopped before its answer went out: answered after a start
};

// The state of one inbox entry, written whenever it changes; the entry's id is unique within
// a run of the program, so later states replace earlier ones. An entry carried over from an
// earlier run updates the record it continues instead.
struct EventWrite {
    std::size_t row = 0;           // the entry's id in this run
    std::int64_t timeMs = 0;       // when the entry arrived; kept from the first write
    state::EventLogRow cells;      // the texts the event log shows
    std::int64_t carriedFrom = 0;  // the record it continues (events.id), or 0
    std::string msgId;
    AnswerState state = AnswerState::Open;
    // Kept only while CutShort: what answering it after the next start needs.
    std::int64_t eventKind = 0;
    std::string sender;
    std::string ticket;
};

// An event whose answer a stop cut short, as kept.
struct CutShortEvent {
    std::int64_t id = 0;  // events.id
    std::int64_t eventKind = 0;
    std::string name;
    std::string content;
    std::string msgId;
    std::string sender;
    std::string ticket;
};

// One broadcast send and how it ended.
struct SendWrite {
    std::int64_t timeMs = 0;
    domain::BroadcastList list = domain::BroadcastList::Group;
    std::string target;
    std::string content;
    std::string outcome;
};

// The event log was emptied: its row indices start again, so later rows belong to a new run.
struct NewRun {
    std::int64_t startedMs = 0;
};

using HistoryWrite = std::variant<EventWrite, SendWrite, NewRun>;

// One line of the kept history, an event or a send, in the columns the export shows.
struct HistoryRecord {
    std::int64_t timeMs = 0;
    std::string category;  // the event's kind, or "群发群" / "群发好友" for a send
    std::string name;      // the person, or the broadcast's target
    std::string content;   // what arrived, or what was sent
    std::string action;    // what the engine did (events only)
    std::string detail;    // what the engine sent (events only)
    std::string status;    // "未处理" / "已处理", or the send's outcome

    bool operator==(const HistoryRecord&) const = default;
};

// An event-log row of an earlier run as the history kept it, with the time it arrived.
struct KeptEvent {
    std::int64_t timeMs = 0;
    state::EventLogRow row;  // without the user name and ticket, which are not kept

    bool operator==(const KeptEvent&) const = default;
};

// Counts of the events of one slice of time: slice = (time - from) / slice length.
struct EventSlice {
    std::int64_t slice = 0;
    std::int64_t received = 0;         // messages and red packets from friends
    std::int64_t answered = 0;         // of those, answered by a flow that went out
    std::int64_t friendsAccepted = 0;  // friend requests accepted
};

// Broadcast sends of one slice of time with one outcome (its name as kept).
struct SendSlice {
    std::int64_t slice = 0;
    std::string outcome;
    std::int64_t count = 0;
};

struct ActivitySlices {
    std::vector<EventSlice> events;  // slices without events are left out
    std::vector<SendSlice> sends;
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
    // Events and sends from `sinceMs` on, oldest first.
    std::optional<std::vector<HistoryRecord>> Read(std::int64_t sinceMs) const;

    // The last `limit` events from `fromMs` up to (not including) `toMs`, oldest first.
    std::optional<std::vector<KeptEvent>> ReadEvents(std::int64_t fromMs, std::int64_t toMs,
                                                     std::size_t limit) const;

    // Events and sends from `fromMs` up to (not including) `toMs`, counted per slice of
    // `sliceMs`; counted by the database, so that only the counts leave it.
    std::optional<ActivitySlices> CountActivity(std::int64_t fromMs, std::int64_t toMs,
                                                std::int64_t sliceMs) const;

    // Whether an event with this MsgId was handled.
    bool WasHandled(std::string_view msgId) const;
    // The events a stop cut short, oldest first.
    std::optional<std::vector<CutShortEvent>> ReadCutShort() const;

    std::string LastError() const { return db_.LastError(); }

  private:
    bool Prepare();
    // The statement of `slot`, prepared from `sql` at its first use and kept (reset for each
    // use) while the file is open.
    SqliteStatement& Kept(std::unique_ptr<SqliteStatement>& slot, std::string_view sql);
    // Adds what later versions keep to a file of an earlier one.
    bool Migrate();

    SqliteDb db_;
    // After db_: finalized before the file is closed.
    std::unique_ptr<SqliteStatement> upsertEvent_;
    std::unique_ptr<SqliteStatement> updateCarried_;
    std::unique_ptr<SqliteStatement> insertSend_;
    std::unique_ptr<SqliteStatement> insertRun_;
};

// The history of the file from `sinceMs` on; a missing file is an empty history. Nothing when
// the file exists but cannot be read.
std::optional<std::vector<HistoryRecord>> ReadHistoryFile(const std::filesystem::path& file,
                                                          std::int64_t sinceMs = 0);

// HistoryDb::ReadEvents of the file; a missing file has no events. Nothing when the file exists
// but cannot be read.
std::optional<std::vector<KeptEvent>> ReadHistoryEvents(const std::filesystem::path& file,
                                                        std::int64_t fromMs, std::int64_t toMs,
                                                        std::size_t limit);

// "群发群" or "群发好友".
std::string_view SendListName(domain::BroadcastList list);

}  // namespace wxp::marketing

/*
 * Keeps the program's history in a SQLite file and reads it back: inbox events, broadcast sends
 * and runs. OpenForWriting sets the busy timeout and WAL, brings the file to the current layout,
 * then names the temporary view kept_events. OpenForReading opens read-only and names the same
 * view over the current layout or the version 0 mapping, and most event reads go through that
 * view. Apply groups writes into one transaction through statements kept in member slots; every
 * open forgets those slots first, so a statement from an earlier connection is never reused.
 */
#include "marketing/history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "marketing/history_codes.h"
#include "marketing/history_migration.h"
#include "marketing/history_schema.h"

namespace wxp::marketing {

namespace {

// Another process (a running program, an export) may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;

// The arrival time stays that of the first write; everything else follows the entry.
constexpr std::string_view kUpsertEvent =
    "INSERT INTO events(run, row, time, name, kind, content, action, detail, detail_value,"
    " status, msg_id, answer_state, sender, ticket, client_msg_id)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(run, row) DO UPDATE SET name = excluded.name, kind = excluded.kind,"
    " content = excluded.content, action = excluded.action, detail = excluded.detail,"
    " detail_value = excluded.detail_value, status = excluded.status,"
    " msg_id = excluded.msg_id, answer_state = excluded.answer_state,"
    " sender = excluded.sender, ticket = excluded.ticket, client_msg_id = excluded.client_msg_id";

// A carried entry changes only what the engine does to the record it continues.
constexpr std::string_view kUpdateCarried =
    "UPDATE events SET action = ?, action_word = '', detail = ?, detail_value = ?, status = ?,"
    " status_word = '', answer_state = ?, sender = ?, ticket = ?, client_msg_id = ? WHERE id = ?";

// Inserts a new send row; WriteSend uses it for a pending intent or when no kept intent matched.
constexpr std::string_view kInsertSend =
    "INSERT INTO sends(time, list, target, content, outcome, client_msg_id)"
    " VALUES(?, ?, ?, ?, ?, ?)";

// How a send whose intent was kept ended: its row, found by the message id, takes the outcome.
constexpr std::string_view kSettleSend =
    "UPDATE sends SET time = ?, outcome = ? WHERE client_msg_id = ? AND client_msg_id <> ''";

// A send written with this outcome is the kept intent: it is always inserted, never settled, so
// the later final outcome finds its row.
constexpr std::string_view kPendingOutcome = "pending";
// What SettleLeftPending puts in place of every pending outcome.
constexpr std::string_view kUnknownOutcome = "unknown";

// A statement counts as done only when it ran to completion; a Row or an Error both count as
// failure.
bool Done(SqliteStatement& statement) {
    return statement.Step() == SqliteStatement::StepResult::Done;
}

// Both statements arrive reset from Kept. A carried entry is written by events.id, so run, row,
// time, name, kind, content and msg_id stay as the record it continues had them. When no row has
// that id, the UPDATE changes nothing and still reports done.
bool WriteEvent(SqliteStatement& upsert, SqliteStatement& updateCarried, std::int64_t run,
                const EventWrite& e) {
    const domain::InboxEntry& entry = e.entry;
    // Answering it after the next start needs who sent it.
    const bool cutShort = e.state == AnswerState::CutShort || e.state == AnswerState::Sending;
    const std::string_view sender =
        cutShort ? std::string_view(entry.event.sender) : std::string_view();
    const std::string_view ticket =
        cutShort ? std::string_view(entry.event.ticket) : std::string_view();
    // What was sent names something; the other details say all there is in their code.
    const bool namesWhat = entry.detail == domain::AnswerDetail::Sent ||
                           entry.detail == domain::AnswerDetail::MaybeSent;
    const std::string_view detailValue =
        namesWhat ? std::string_view(entry.detailValue) : std::string_view();
    if (entry.carriedFrom != 0) {
        SqliteStatement& s = updateCarried;
        s.BindInt(1, ActionCode(entry.action));
        s.BindInt(2, DetailCode(entry.detail));
        s.BindText(3, detailValue);
        s.BindInt(4, StatusCode(entry.status));
        // The state is kept as its integer, 0 to 3; ReadCutShort selects 2 and 3.
        s.BindInt(5, static_cast<long long>(e.state));
        s.BindText(6, sender);
        s.BindText(7, ticket);
        s.BindText(8, entry.clientMsgId);
        s.BindInt(9, entry.carriedFrom);
        return Done(s);
    }
    SqliteStatement& s = upsert;
    s.BindInt(1, run);
    // (run, row) is the conflict key, so a later write of the same entry in the same run replaces
    // the earlier state instead of adding a row.
    s.BindInt(2, static_cast<long long>(entry.id));
    // The time is only in the VALUES list, never in the update set, so the first write's time
    // survives every later upsert.
    s.BindInt(3, e.timeMs);
    s.BindText(4, entry.event.name);
    s.BindInt(5, KindCode(entry.event.kind));
    // Only a text keeps its content; every other kind stores an empty string.
    s.BindText(6, entry.event.kind == domain::EventKind::Text
                      ? std::string_view(entry.event.content)
                      : std::string_view());
    s.BindInt(7, ActionCode(entry.action));
    s.BindInt(8, DetailCode(entry.detail));
    s.BindText(9, detailValue);
    s.BindInt(10, StatusCode(entry.status));
    s.BindText(11, entry.event.msgId);
    s.BindInt(12, static_cast<long long>(e.state));
    s.BindText(13, sender);
    s.BindText(14, ticket);
    s.BindText(15, entry.clientMsgId);
    return Done(s);
}

// A final outcome with a message id first tries to settle the row of its kept intent.
// sqlite3_changes reports the settle that just ran; with no matching row it falls through and
// inserts. Example: a pending write with id "a" inserts a pending row, a later sent write with "a"
// updates that row's time and outcome, and a sent write with an id never kept inserts its own row.
bool WriteSend(SqliteDb& db, SqliteStatement& settle, SqliteStatement& s, const SendWrite& send) {
    if (!send.clientMsgId.empty() && send.outcome != kPendingOutcome) {
        settle.BindInt(1, send.timeMs);
        settle.BindText(2, send.outcome);
        settle.BindText(3, send.clientMsgId);
        if (!Done(settle)) return false;
        if (sqlite3_changes(db.Handle()) > 0) return true;
    }
    s.BindInt(1, send.timeMs);
    // ListCode gives text, stored in the list column and read back by ListOfCode.
    s.BindText(2, ListCode(send.list));
    s.BindText(3, send.target);
    s.BindText(4, send.content);
    s.BindText(5, send.outcome);
    s.BindText(6, send.clientMsgId);
    return Done(s);
}

// The columns of kept_events a KeptEvent is read from, from `first` on: name, kind, kind_word,
// content, action, action_word, detail, detail_value, status, status_word.
constexpr const char* kKeptEventColumns =
    "name, kind, kind_word, content, action, action_word, detail, detail_value, status,"
    " status_word";

// Reads ten consecutive columns from `first` on, in the order of kKeptEventColumns. A word is read
// only when its code maps to nothing, so a known code leaves the word empty; the detail value is
// always read.
domain::KeptEvent KeptEventAt(const SqliteStatement& s, int first) {
    domain::KeptEvent e;
    e.name = s.ColumnText(first);
    e.kind = KindOfCode(s.ColumnInt(first + 1));
    if (!e.kind) e.kindWord = s.ColumnText(first + 2);
    e.content = s.ColumnText(first + 3);
    e.action = ActionOfCode(s.ColumnInt(first + 4));
    if (!e.action) e.actionWord = s.ColumnText(first + 5);
    e.detail = DetailOfCode(s.ColumnInt(first + 6));
    e.detailValue = s.ColumnText(first + 7);
    e.status = StatusOfCode(s.ColumnInt(first + 8));
    if (!e.status) e.statusWord = s.ColumnText(first + 9);
    return e;
}

int UserVersion(SqliteDb& db) {
    SqliteStatement s(db, "PRAGMA user_version");
    return s.Step() == SqliteStatement::StepResult::Row ? static_cast<int>(s.ColumnInt(0)) : -1;
}

// Column 1 of table_info is the column name. The table name is pasted into the SQL unquoted.
bool HasColumn(SqliteDb& db, const char* table, std::string_view column) {
    SqliteStatement s(db, std::string("PRAGMA table_info(") + table + ")");
    while (s.Step() == SqliteStatement::StepResult::Row) {
        if (s.ColumnText(1) == column) return true;
    }
    return false;
}

// Tells a version 0 file with an events table from a new, empty file, since both report
// user_version 0.
bool HasEventsTable(SqliteDb& db) {
    SqliteStatement s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'events'");
    return s.Step() == SqliteStatement::StepResult::Row;
}

}  // namespace

// A missing file is an empty result. An error while checking existence does not count as missing:
// the open then decides.
std::optional<std::vector<domain::KeptEvent>> ReadHistoryEvents(const std::filesystem::path& file,
                                                                std::int64_t fromMs,
                                                                std::int64_t toMs,
                                                                std::size_t limit) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return std::vector<domain::KeptEvent>{};
    HistoryDb db;
    if (!db.OpenForReading(file)) return std::nullopt;
    return db.ReadEvents(fromMs, toMs, limit);
}

// Prepares again when the slot is empty or its statement is not valid; Reset before returning
// clears the previous step so each use starts fresh.
SqliteStatement& HistoryDb::Kept(std::unique_ptr<SqliteStatement>& slot, std::string_view sql) {
    if (!slot || !slot->IsValid()) slot = std::make_unique<SqliteStatement>(db_, sql);
    slot->Reset();
    return *slot;
}

// Called at the start of each open, so no statement prepared on the previous connection is used on
// the new one.
void HistoryDb::ForgetStatements() {
    upsertEvent_.reset();
    updateCarried_.reset();
    insertSend_.reset();
    settleSend_.reset();
    insertRun_.reset();
}

// Each step runs only when the one before succeeded. The view is named as migrated because Migrate
// just left the file in the current layout.
bool HistoryDb::OpenForWriting(const std::filesystem::path& file) {
    ForgetStatements();
    return db_.Open(file, SqliteDb::Mode::CreateIfMissing) && Prepare() && Migrate() &&
           NameKeptEvents(true);
}

// A new file gets the events table and its version in one transaction. A version 0 file is
// rebuilt, and a current file skips both. Every version then goes through the shared steps: the
// runs and sends tables, missing columns and indexes.
bool HistoryDb::Migrate() {
    const int version = UserVersion(db_);
    // A later version's layout is not this one's to write.
    if (version < 0 || version > kHistoryVersion) return false;
    if (version == 0) {
        if (HasEventsTable(db_)) {
            if (!MigrateVersion0(db_)) return false;
        } else {
            const std::string schema = std::string(kEventsTable) +
                                       "PRAGMA user_version = " + std::to_string(kHistoryVersion) +
                                       ";";
            SqliteTransaction transaction(db_);
            if (!transaction.IsActive() || !db_.Execute(schema.c_str()) || !transaction.Commit())
                return false;
        }
    }
    // The plain time indexes of the first files are replaced by those of kIndexes.
    if (!db_.Execute(kRunsAndSendsTables)) return false;
    // Each added column is looked up first, so running this again on a file that has it is a
    // no-op.
    for (const AddedColumn& added : kAddedColumns) {
        if (HasColumn(db_, added.table, added.column)) continue;
        const std::string alter = std::string("ALTER TABLE ") + added.table + " ADD COLUMN " +
                                  added.column + " " + added.definition + ";";
        if (!db_.Execute(alter.c_str())) return false;
    }
    return db_.Execute("DROP INDEX IF EXISTS sends_time;") && db_.Execute(kIndexes);
}

// The view is TEMP, so it lives only in this connection and a read-only file is never written. IF
// NOT EXISTS keeps the first view made on a connection. A reader of a file of another version, or
// of version 0 without an events table, gets false, and the open fails.
bool HistoryDb::NameKeptEvents(bool migrated) {
    std::string view =
        std::string("CREATE TEMP VIEW IF NOT EXISTS kept_events(") + kEventsColumns + ") AS ";
    if (migrated || UserVersion(db_) == kHistoryVersion) {
        view += std::string("SELECT ") + kEventsColumns + " FROM main.events";
    } else if (UserVersion(db_) == 0 && HasEventsTable(db_)) {
        view += EventsOfVersion0("main.events", HasAnswerColumns(db_));
    } else {
        return false;
    }
    return db_.Execute(view.c_str());
}

// Events with an empty msg_id are skipped. On an error, `each` has already been called for the
// rows before it.
bool HistoryDb::ForEachHandledMsgId(const std::function<void(std::string_view)>& each) const {
    SqliteStatement s(db_,
                      "SELECT msg_id FROM kept_events WHERE msg_id <> '' AND answer_state = ?");
    s.BindInt(1, static_cast<long long>(AnswerState::Handled));
    for (;;) {
        switch (s.Step()) {
            case SqliteStatement::StepResult::Row:
                each(s.ColumnText(0));
                break;
            case SqliteStatement::StepResult::Done:
                return true;
            case SqliteStatement::StepResult::Error:
                return false;
        }
    }
}

// Reads main.events directly rather than the view. States 2 and 3 are CutShort and Sending, and
// only Sending marks an event as maybe sent; ORDER BY id gives oldest first.
std::optional<std::vector<CutShortEvent>> HistoryDb::ReadCutShort() const {
    SqliteStatement s(db_,
                      "SELECT id, kind, name, content, msg_id, sender, ticket, client_msg_id,"
                      " answer_state FROM main.events WHERE answer_state IN (2, 3) ORDER BY id");
    std::vector<CutShortEvent> events;
    for (;;) {
        switch (s.Step()) {
            case SqliteStatement::StepResult::Row:
                events.push_back(CutShortEvent{
                    s.ColumnInt(0), KindOfCode(s.ColumnInt(1)), s.ColumnText(2), s.ColumnText(3),
                    s.ColumnText(4), s.ColumnText(5), s.ColumnText(6), s.ColumnText(7),
                    s.ColumnInt(8) == static_cast<std::int64_t>(AnswerState::Sending)});
                break;
            case SqliteStatement::StepResult::Done:
                return events;
            case SqliteStatement::StepResult::Error:
                return std::nullopt;
        }
    }
}

bool HistoryDb::OpenForReading(const std::filesystem::path& file) {
    ForgetStatements();
    // Read-only: the file is the running program's, and the journal mode it set is kept in it.
    if (!db_.Open(file, SqliteDb::Mode::ReadOnly)) return false;
    // A reader waits up to the timeout while the writer holds the lock, instead of failing at
    // once.
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
    return NameKeptEvents(false);
}

bool HistoryDb::Prepare() {
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
    SqliteStatement wal(db_, "PRAGMA journal_mode=WAL");
    if (wal.Step() != SqliteStatement::StepResult::Row || wal.ColumnText(0) != "wal") return false;
    return db_.Execute("PRAGMA synchronous=NORMAL");
}

// The new runs rowid is the run number that later events are written under. It is read right after
// the insert, on the same connection.
std::optional<std::int64_t> HistoryDb::BeginRun(std::int64_t startedMs) {
    SqliteStatement& s = Kept(insertRun_, "INSERT INTO runs(started) VALUES(?)");
    s.BindInt(1, startedMs);
    if (!Done(s)) return std::nullopt;
    return sqlite3_last_insert_rowid(db_.Handle());
}

// Writes apply in order, so events after a NewRun in the same batch go under the new run. Example:
// [E1, NewRun, E2] with run 4 writes E1 under 4 and E2 under the new runs rowid. `run` changes as
// soon as the NewRun succeeds, before the commit. A failing write returns without committing.
bool HistoryDb::Apply(const std::vector<HistoryWrite>& writes, std::int64_t& run) {
    SqliteTransaction transaction(db_);
    if (!transaction.IsActive()) return false;
    for (const HistoryWrite& write : writes) {
        bool ok = true;
        if (const auto* event = std::get_if<EventWrite>(&write)) {
            ok = WriteEvent(Kept(upsertEvent_, kUpsertEvent), Kept(updateCarried_, kUpdateCarried),
                            run, *event);
        } else if (const auto* send = std::get_if<SendWrite>(&write)) {
            ok = WriteSend(db_, Kept(settleSend_, kSettleSend), Kept(insertSend_, kInsertSend),
                           *send);
        } else {
            const std::optional<std::int64_t> next = BeginRun(std::get<NewRun>(write).startedMs);
            ok = next.has_value();
            if (ok) run = *next;
        }
        if (!ok) return false;
    }
    return transaction.Commit();
}

// Every send still pending becomes unknown, whatever its time.
bool HistoryDb::SettleLeftPending() {
    SqliteStatement s(db_, "UPDATE sends SET outcome = ? WHERE outcome = ?");
    s.BindText(1, kUnknownOutcome);
    s.BindText(2, kPendingOutcome);
    return Done(s);
}

// Both deletes share one transaction and use a strict less-than, so a record at exactly `beforeMs`
// stays. Runs are not touched.
bool HistoryDb::Purge(std::int64_t beforeMs) {
    SqliteTransaction transaction(db_);
    for (const char* sql :
         {"DELETE FROM events WHERE time < ?", "DELETE FROM sends WHERE time < ?"}) {
        SqliteStatement s(db_, sql);
        s.BindInt(1, beforeMs);
        if (!Done(s)) return false;
    }
    return transaction.Commit();
}

// Both halves give 13 columns: 0 time, 1 source, 2 id, then the ten event columns from 3. A send
// fills 3 with its target, 5 with its list, 6 with its content and 12 with its outcome, and zeros
// or empty strings elsewhere. ORDER BY 1, 2, 3 sorts by time, then source (event 0 before send 1),
// then id, and ?1 serves both halves.
std::optional<std::vector<domain::KeptRecord>> HistoryDb::Read(std::int64_t sinceMs) const {
    // Events first at equal times: a send never happens before the message it may follow.
    // A send's list, target, content and outcome stand in the columns of the name, kind_word,
    // content and status_word.
    const std::string sql = std::string("SELECT time, 0 AS source, id, ") + kKeptEventColumns +
                            " FROM kept_events WHERE time >= ?1 UNION ALL"
                            " SELECT time, 1, id, target, 0, list, content, 0, '', 0, '', 0,"
                            " outcome FROM sends WHERE time >= ?1 ORDER BY 1, 2, 3";
    SqliteStatement s(db_, sql);
    s.BindInt(1, sinceMs);
    std::vector<domain::KeptRecord> records;
    for (;;) {
        switch (s.Step()) {
            case SqliteStatement::StepResult::Row: {
                if (s.ColumnInt(1) == 0) {
                    domain::KeptEvent e = KeptEventAt(s, 3);
                    e.timeMs = s.ColumnInt(0);
                    records.emplace_back(std::move(e));
                    break;
                }
                domain::KeptSend send;
                send.timeMs = s.ColumnInt(0);
                send.target = s.ColumnText(3);
                send.list = ListOfCode(s.ColumnText(5));
                send.content = s.ColumnText(6);
                send.outcome = s.ColumnText(12);
                records.emplace_back(std::move(send));
                break;
            }
            case SqliteStatement::StepResult::Done:
                return records;
            case SqliteStatement::StepResult::Error:
                return std::nullopt;
        }
    }
}

// The inner query takes the newest `limit` rows and the outer one turns them back to oldest first.
// Example: five events in range with limit 2 give the two latest, the older first. The clamp keeps
// the bound value from going negative, which SQLite would read as no limit; a limit of 0 gives no
// events.
std::optional<std::vector<domain::KeptEvent>> HistoryDb::ReadEvents(std::int64_t fromMs,
                                                                    std::int64_t toMs,
                                                                    std::size_t limit) const {
    // The newest `limit` through the time index, then put back in the order they came.
    const std::string sql = std::string("SELECT time, ") + kKeptEventColumns +
                            " FROM (SELECT * FROM kept_events WHERE time >= ?1 AND time < ?2"
                            "  ORDER BY time DESC, id DESC LIMIT ?3)"
                            " ORDER BY time, id";
    SqliteStatement s(db_, sql);
    s.BindInt(1, fromMs);
    s.BindInt(2, toMs);
    s.BindInt(3, static_cast<long long>(
                     std::min<std::size_t>(limit, std::numeric_limits<long long>::max())));
    std::vector<domain::KeptEvent> events;
    for (;;) {
        switch (s.Step()) {
            case SqliteStatement::StepResult::Row: {
                domain::KeptEvent e = KeptEventAt(s, 1);
                e.timeMs = s.ColumnInt(0);
                events.push_back(std::move(e));
                break;
            }
            case SqliteStatement::StepResult::Done:
                return events;
            case SqliteStatement::StepResult::Error:
                return std::nullopt;
        }
    }
}

// Integer division numbers the slices from `fromMs`. Example: fromMs 1000, sliceMs 60000 and a
// time of 130000 give slice 2. Each SUM of a comparison counts the rows where it holds. Only
// slices with events come back, and sends are grouped per slice and outcome.
std::optional<ActivitySlices> HistoryDb::CountActivity(std::int64_t fromMs, std::int64_t toMs,
                                                       std::int64_t sliceMs) const {
    using domain::AnswerAction;
    using domain::AnswerDetail;
    using domain::EventKind;
    // Received: friends' texts, pictures and red packets. Answered: of those, the handled ones
    // whose reply or invitation the service did not refuse and could be reached for.
    SqliteStatement events(db_,
                           "SELECT (time - ?1) / ?3,"
                           " SUM(kind IN (?4, ?5, ?6)),"
                           " SUM(kind IN (?4, ?5, ?6) AND status = ?7"
                           "  AND action IN (?8, ?9) AND detail NOT IN (?10, ?11, ?14)),"
                           " SUM(kind = ?12 AND action = ?13)"
                           " FROM kept_events WHERE time >= ?1 AND time < ?2 GROUP BY 1");
    events.BindInt(1, fromMs);
    events.BindInt(2, toMs);
    events.BindInt(3, sliceMs);
    events.BindInt(4, KindCode(EventKind::Text));
    events.BindInt(5, KindCode(EventKind::Picture));
    events.BindInt(6, KindCode(EventKind::RedPacket));
    events.BindInt(7, StatusCode(domain::EventStatus::Handled));
    events.BindInt(8, ActionCode(AnswerAction::Reply));
    events.BindInt(9, ActionCode(AnswerAction::Invite));
    events.BindInt(10, DetailCode(AnswerDetail::Refused));
    events.BindInt(11, DetailCode(AnswerDetail::Unreachable));
    events.BindInt(12, KindCode(EventKind::FriendRequest));
    events.BindInt(13, ActionCode(AnswerAction::FriendAccepted));
    events.BindInt(14, DetailCode(AnswerDetail::RateLimited));
    ActivitySlices slices;
    for (;;) {
        const SqliteStatement::StepResult step = events.Step();
        if (step == SqliteStatement::StepResult::Error) return std::nullopt;
        if (step == SqliteStatement::StepResult::Done) break;
        slices.events.push_back(EventSlice{events.ColumnInt(0), events.ColumnInt(1),
                                           events.ColumnInt(2), events.ColumnInt(3)});
    }

    SqliteStatement sends(db_,
                          "SELECT (time - ?1) / ?3, outcome, COUNT(*) FROM sends"
                          " WHERE time >= ?1 AND time < ?2 GROUP BY 1, 2");
    sends.BindInt(1, fromMs);
    sends.BindInt(2, toMs);
    sends.BindInt(3, sliceMs);
    for (;;) {
        const SqliteStatement::StepResult step = sends.Step();
        if (step == SqliteStatement::StepResult::Error) return std::nullopt;
        if (step == SqliteStatement::StepResult::Done) break;
        slices.sends.push_back(
            SendSlice{sends.ColumnInt(0), sends.ColumnText(1), sends.ColumnInt(2)});
    }
    return slices;
}

// Same as ReadHistoryEvents: a missing file is an empty history, and an error while checking
// existence leaves the decision to the open.
std::optional<std::vector<domain::KeptRecord>> ReadHistoryFile(const std::filesystem::path& file,
                                                               std::int64_t sinceMs) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return std::vector<domain::KeptRecord>{};
    HistoryDb db;
    if (!db.OpenForReading(file)) return std::nullopt;
    return db.Read(sinceMs);
}

}  // namespace wxp::marketing

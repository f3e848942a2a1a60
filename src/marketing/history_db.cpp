#include "marketing/history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "marketing/auto_reply_engine.h"
#include "marketing/history_stats.h"
#include "state/inbox_text.h"

namespace wxp::marketing {

namespace {

// Another process (a running program, an export) may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs(id INTEGER PRIMARY KEY, started INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, run INTEGER NOT NULL,"
    " row INTEGER NOT NULL, time INTEGER NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL,"
    " content TEXT NOT NULL, action TEXT NOT NULL, detail TEXT NOT NULL, status TEXT NOT NULL,"
    " UNIQUE(run, row));"
    "CREATE TABLE IF NOT EXISTS sends(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
    " list TEXT NOT NULL, target TEXT NOT NULL, content TEXT NOT NULL, outcome TEXT NOT NULL);"
    // Led by the time, so that ranges of time (purging, reading, counting) are found in the
    // index, and holding every column the counts of a day read, so that counting never visits
    // the rows: over a week of a long history that is several times faster. They replace the
    // plain time indexes of earlier files.
    "DROP INDEX IF EXISTS events_time;"
    "DROP INDEX IF EXISTS sends_time;"
    "CREATE INDEX IF NOT EXISTS events_time_counts ON events(time, kind, action, status, detail);"
    "CREATE INDEX IF NOT EXISTS sends_time_outcome ON sends(time, outcome);";

// Columns added to the events of earlier files: the message's id, where its answer stands
// (AnswerState) and, while it is cut short, what answering it later needs.
constexpr const char* kEventColumnsAdded =
    "ALTER TABLE events ADD COLUMN msg_id TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN answer_state INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE events ADD COLUMN event_kind INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE events ADD COLUMN sender TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN ticket TEXT NOT NULL DEFAULT '';";
constexpr const char* kAddedIndexes =
    "CREATE INDEX IF NOT EXISTS events_msg_id ON events(msg_id, answer_state);"
    "CREATE INDEX IF NOT EXISTS events_cut_short ON events(answer_state) WHERE answer_state = 2;";

// The arrival time stays that of the first write; everything else follows the entry.
constexpr std::string_view kUpsertEvent =
    "INSERT INTO events(run, row, time, name, kind, content, action, detail, status, msg_id,"
    " answer_state, event_kind, sender, ticket)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(run, row) DO UPDATE SET name = excluded.name, kind = excluded.kind,"
    " content = excluded.content, action = excluded.action, detail = excluded.detail,"
    " status = excluded.status, msg_id = excluded.msg_id,"
    " answer_state = excluded.answer_state, event_kind = excluded.event_kind,"
    " sender = excluded.sender, ticket = excluded.ticket";

// A carried entry changes only what the engine does to the record it continues.
constexpr std::string_view kUpdateCarried =
    "UPDATE events SET action = ?, detail = ?, status = ?, answer_state = ?, sender = ?,"
    " ticket = ? WHERE id = ?";

constexpr std::string_view kInsertSend =
    "INSERT INTO sends(time, list, target, content, outcome) VALUES(?, ?, ?, ?, ?)";

constexpr std::string_view kGroupList = "group";
constexpr std::string_view kFriendList = "friend";

bool Done(SqliteStatement& statement) {
    return statement.Step() == SqliteStatement::StepResult::Done;
}

bool WriteEvent(SqliteStatement& upsert, SqliteStatement& updateCarried, std::int64_t run,
                const EventWrite& e) {
    const state::EventLogRow& c = e.cells;
    const bool cutShort = e.state == AnswerState::CutShort;
    const std::string_view sender = cutShort ? std::string_view(e.sender) : std::string_view();
    const std::string_view ticket = cutShort ? std::string_view(e.ticket) : std::string_view();
    if (e.carriedFrom != 0) {
        SqliteStatement& s = updateCarried;
        s.BindText(1, c.action);
        s.BindText(2, c.detail);
        s.BindText(3, c.status);
        s.BindInt(4, static_cast<long long>(e.state));
        s.BindText(5, sender);
        s.BindText(6, ticket);
        s.BindInt(7, e.carriedFrom);
        return Done(s);
    }
    SqliteStatement& s = upsert;
    int i = 1;
    s.BindInt(i++, run);
    s.BindInt(i++, static_cast<long long>(e.row));
    s.BindInt(i++, e.timeMs);
    for (const std::string* text :
         {&c.name, &c.kind, &c.content, &c.action, &c.detail, &c.status, &e.msgId}) {
        s.BindText(i++, *text);
    }
    s.BindInt(i++, static_cast<long long>(e.state));
    s.BindInt(i++, e.eventKind);
    s.BindText(i++, sender);
    s.BindText(i++, ticket);
    return Done(s);
}

bool WriteSend(SqliteStatement& s, const SendWrite& send) {
    s.BindInt(1, send.timeMs);
    s.BindText(2, send.list == domain::BroadcastList::Group ? kGroupList : kFriendList);
    s.BindText(3, send.target);
    s.BindText(4, send.content);
    s.BindText(5, send.outcome);
    return Done(s);
}

}  // namespace

std::optional<std::vector<KeptEvent>> ReadHistoryEvents(const std::filesystem::path& file,
                                                        std::int64_t fromMs, std::int64_t toMs,
                                                        std::size_t limit) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return std::vector<KeptEvent>{};
    HistoryDb db;
    if (!db.OpenForReading(file)) return std::nullopt;
    return db.ReadEvents(fromMs, toMs, limit);
}

std::string_view SendListName(domain::BroadcastList list) {
    return list == domain::BroadcastList::Group ? "群发群" : "群发好友";
}

SqliteStatement& HistoryDb::Kept(std::unique_ptr<SqliteStatement>& slot, std::string_view sql) {
    if (!slot || !slot->IsValid()) slot = std::make_unique<SqliteStatement>(db_, sql);
    slot->Reset();
    return *slot;
}

bool HistoryDb::OpenForWriting(const std::filesystem::path& file) {
    upsertEvent_.reset();
    updateCarried_.reset();
    insertSend_.reset();
    insertRun_.reset();
    return db_.Open(file, SqliteDb::Mode::CreateIfMissing) && Prepare() && db_.Execute(kSchema) &&
           Migrate();
}

bool HistoryDb::Migrate() {
    SqliteStatement has(db_, "SELECT COUNT(*) FROM pragma_table_info('events') WHERE name = ?");
    has.BindText(1, "msg_id");
    if (has.Step() != SqliteStatement::StepResult::Row) return false;
    if (has.ColumnInt(0) == 0) {
        SqliteTransaction transaction(db_);
        if (!transaction.IsActive() || !db_.Execute(kEventColumnsAdded) || !transaction.Commit())
            return false;
    }
    return db_.Execute(kAddedIndexes);
}

bool HistoryDb::WasHandled(std::string_view msgId) const {
    SqliteStatement s(db_, "SELECT 1 FROM events WHERE msg_id = ? AND answer_state = ? LIMIT 1");
    s.BindText(1, msgId);
    s.BindInt(2, static_cast<long long>(AnswerState::Handled));
    return s.Step() == SqliteStatement::StepResult::Row;
}

std::optional<std::vector<CutShortEvent>> HistoryDb::ReadCutShort() const {
    SqliteStatement s(db_,
                      "SELECT id, event_kind, name, content, msg_id, sender, ticket FROM events"
                      " WHERE answer_state = 2 ORDER BY id");
    std::vector<CutShortEvent> events;
    for (;;) {
        switch (s.Step()) {
            case SqliteStatement::StepResult::Row:
                events.push_back(CutShortEvent{s.ColumnInt(0), s.ColumnInt(1), s.ColumnText(2),
                                               s.ColumnText(3), s.ColumnText(4), s.ColumnText(5),
                                               s.ColumnText(6)});
                break;
            case SqliteStatement::StepResult::Done:
                return events;
            case SqliteStatement::StepResult::Error:
                return std::nullopt;
        }
    }
}

bool HistoryDb::OpenForReading(const std::filesystem::path& file) {
    upsertEvent_.reset();
    updateCarried_.reset();
    insertSend_.reset();
    insertRun_.reset();
    // Read-only: the file is the running program's, and the journal mode it set is kept in it.
    if (!db_.Open(file, SqliteDb::Mode::ReadOnly)) return false;
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
    return true;
}

bool HistoryDb::Prepare() {
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
    SqliteStatement wal(db_, "PRAGMA journal_mode=WAL");
    if (wal.Step() != SqliteStatement::StepResult::Row || wal.ColumnText(0) != "wal") return false;
    return db_.Execute("PRAGMA synchronous=NORMAL");
}

std::optional<std::int64_t> HistoryDb::BeginRun(std::int64_t startedMs) {
    SqliteStatement& s = Kept(insertRun_, "INSERT INTO runs(started) VALUES(?)");
    s.BindInt(1, startedMs);
    if (!Done(s)) return std::nullopt;
    return sqlite3_last_insert_rowid(db_.Handle());
}

bool HistoryDb::Apply(const std::vector<HistoryWrite>& writes, std::int64_t& run) {
    SqliteTransaction transaction(db_);
    if (!transaction.IsActive()) return false;
    for (const HistoryWrite& write : writes) {
        bool ok = true;
        if (const auto* event = std::get_if<EventWrite>(&write)) {
            ok = WriteEvent(Kept(upsertEvent_, kUpsertEvent), Kept(updateCarried_, kUpdateCarried),
                            run, *event);
        } else if (const auto* send = std::get_if<SendWrite>(&write)) {
            ok = WriteSend(Kept(insertSend_, kInsertSend), *send);
        } else {
            const std::optional<std::int64_t> next = BeginRun(std::get<NewRun>(write).startedMs);
            ok = next.has_value();
            if (ok) run = *next;
        }
        if (!ok) return false;
    }
    return transaction.Commit();
}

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

std::optional<std::vector<HistoryRecord>> HistoryDb::Read(std::int64_t sinceMs) const {
    // Events first at equal times: a send never happens before the message it may follow.
    SqliteStatement s(db_,
                      "SELECT time, kind, name, content, action, detail, status, 0 AS source, id"
                      " FROM events WHERE time >= ?1"
                      " UNION ALL SELECT time, list, target, content, '', '', outcome, 1, id"
                      " FROM sends WHERE time >= ?1 ORDER BY 1, 8, 9");
    s.BindInt(1, sinceMs);
    std::vector<HistoryRecord> records;
    for (;;) {
        switch (s.Step()) {
            case SqliteStatement::StepResult::Row: {
                HistoryRecord r;
                r.timeMs = s.ColumnInt(0);
                r.category = s.ColumnText(1);
                if (s.ColumnInt(7) == 1) {
                    r.category = std::string(SendListName(r.category == kGroupList
                                                              ? domain::BroadcastList::Group
                                                              : domain::BroadcastList::Friend));
                }
                r.name = s.ColumnText(2);
                r.content = s.ColumnText(3);
                r.action = s.ColumnText(4);
                r.detail = s.ColumnText(5);
                r.status = s.ColumnText(6);
                // A send's outcome is kept by its short name; readers see the window's words.
                if (s.ColumnInt(7) == 1) r.status = OutcomeText(r.status);
                records.push_back(std::move(r));
                break;
            }
            case SqliteStatement::StepResult::Done:
                return records;
            case SqliteStatement::StepResult::Error:
                return std::nullopt;
        }
    }
}

std::optional<std::vector<KeptEvent>> HistoryDb::ReadEvents(std::int64_t fromMs, std::int64_t toMs,
                                                            std::size_t limit) const {
    // The newest `limit` through the time index, then put back in the order they came.
    SqliteStatement s(db_,
                      "SELECT time, name, kind, content, action, detail, status FROM"
                      " (SELECT * FROM events WHERE time >= ?1 AND time < ?2"
                      "  ORDER BY time DESC, id DESC LIMIT ?3)"
                      " ORDER BY time, id");
    s.BindInt(1, fromMs);
    s.BindInt(2, toMs);
    s.BindInt(3, static_cast<long long>(
                     std::min<std::size_t>(limit, std::numeric_limits<long long>::max())));
    std::vector<KeptEvent> events;
    for (;;) {
        switch (s.Step()) {
            case SqliteStatement::StepResult::Row: {
                KeptEvent e;
                e.timeMs = s.ColumnInt(0);
                e.row.name = s.ColumnText(1);
                e.row.kind = s.ColumnText(2);
                e.row.content = s.ColumnText(3);
                e.row.action = s.ColumnText(4);
                e.row.detail = s.ColumnText(5);
                e.row.status = s.ColumnText(6);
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

std::optional<ActivitySlices> HistoryDb::CountActivity(std::int64_t fromMs, std::int64_t toMs,
                                                       std::int64_t sliceMs) const {
    // The kinds, actions and statuses as the event log shows them, from the one place that
    // words them.
    using domain::AnswerAction;
    using domain::EventKind;
    SqliteStatement events(db_,
                           "SELECT (time - ?1) / ?3,"
                           " SUM(kind IN (?5, ?6)),"
                           " SUM(kind IN (?5, ?6) AND status = ?7"
                           "  AND action IN (?8, ?9) AND detail NOT IN (?4, ?11)),"
                           " SUM(kind = ?10 AND action = ?12)"
                           " FROM events WHERE time >= ?1 AND time < ?2 GROUP BY 1");
    events.BindInt(1, fromMs);
    events.BindInt(2, toMs);
    events.BindInt(3, sliceMs);
    events.BindText(4, state::kRefusedDetailText);
    events.BindText(5, state::KindText(EventKind::Text));
    events.BindText(6, state::KindText(EventKind::RedPacket));
    events.BindText(7, state::kHandledStatusText);
    events.BindText(8, state::ActionText(AnswerAction::Reply));
    events.BindText(9, state::ActionText(AnswerAction::Invite));
    events.BindText(10, state::KindText(EventKind::FriendRequest));
    events.BindText(11, state::kUnreachableDetailText);
    events.BindText(12, state::ActionText(AnswerAction::FriendAccepted));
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

std::optional<std::vector<HistoryRecord>> ReadHistoryFile(const std::filesystem::path& file,
                                                          std::int64_t sinceMs) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return std::vector<HistoryRecord>{};
    HistoryDb db;
    if (!db.OpenForReading(file)) return std::nullopt;
    return db.Read(sinceMs);
}

}  // namespace wxp::marketing

#include "marketing/history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "marketing/auto_reply_engine.h"
#include "marketing/history_stats.h"

namespace wxp::marketing {

namespace {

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

// The arrival time stays that of the first write; everything else follows the row.
constexpr std::string_view kUpsertEvent =
    "INSERT INTO events(run, row, time, name, kind, content, action, detail, status)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(run, row) DO UPDATE SET name = excluded.name, kind = excluded.kind,"
    " content = excluded.content, action = excluded.action, detail = excluded.detail,"
    " status = excluded.status";

constexpr std::string_view kInsertSend =
    "INSERT INTO sends(time, list, target, content, outcome) VALUES(?, ?, ?, ?, ?)";

constexpr std::string_view kGroupList = "group";
constexpr std::string_view kFriendList = "friend";

bool Done(SqliteStatement& statement) {
    return statement.Step() == SqliteStatement::StepResult::Done;
}

bool WriteEvent(const SqliteDb& db, std::int64_t run, const EventWrite& e) {
    SqliteStatement s(db, kUpsertEvent);
    const state::EventLogRow& c = e.cells;
    int i = 1;
    s.BindInt(i++, run);
    s.BindInt(i++, static_cast<long long>(e.row));
    s.BindInt(i++, e.timeMs);
    for (const std::string* text :
         {&c.name, &c.kind, &c.content, &c.action, &c.detail, &c.status}) {
        s.BindText(i++, *text);
    }
    return Done(s);
}

bool WriteSend(const SqliteDb& db, const SendWrite& send) {
    SqliteStatement s(db, kInsertSend);
    s.BindInt(1, send.timeMs);
    s.BindText(2, send.list == ContentTable::Group ? kGroupList : kFriendList);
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

std::string_view SendListName(ContentTable list) {
    return list == ContentTable::Group ? "群发群" : "群发好友";
}

bool HistoryDb::OpenForWriting(const std::filesystem::path& file) {
    return db_.Open(file, SqliteDb::Mode::CreateIfMissing) && Prepare() && db_.Execute(kSchema);
}

bool HistoryDb::OpenForReading(const std::filesystem::path& file) {
    return db_.Open(file, SqliteDb::Mode::ExistingOnly) && Prepare();
}

bool HistoryDb::Prepare() {
    // Another process (a running program, an export) may hold the write lock for a moment.
    sqlite3_busy_timeout(db_.Handle(), 5000);
    SqliteStatement wal(db_, "PRAGMA journal_mode=WAL");
    if (wal.Step() != SqliteStatement::StepResult::Row || wal.ColumnText(0) != "wal") return false;
    return db_.Execute("PRAGMA synchronous=NORMAL");
}

std::optional<std::int64_t> HistoryDb::BeginRun(std::int64_t startedMs) {
    SqliteStatement s(db_, "INSERT INTO runs(started) VALUES(?)");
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
            ok = WriteEvent(db_, run, *event);
        } else if (const auto* send = std::get_if<SendWrite>(&write)) {
            ok = WriteSend(db_, *send);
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
                    r.category = std::string(SendListName(
                        r.category == kGroupList ? ContentTable::Group : ContentTable::Friend));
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
    // The kinds and actions are the event log's own words, as the engine writes them.
    SqliteStatement events(db_,
                           "SELECT (time - ?1) / ?3,"
                           " SUM(kind IN ('收到消息', '收到红包')),"
                           " SUM(kind IN ('收到消息', '收到红包') AND status = '已处理'"
                           "  AND action IN ('发送消息', '拉他进群') AND detail <> ?4),"
                           " SUM(kind = '申请加好友' AND action = '添加好友/成功')"
                           " FROM events WHERE time >= ?1 AND time < ?2 GROUP BY 1");
    events.BindInt(1, fromMs);
    events.BindInt(2, toMs);
    events.BindInt(3, sliceMs);
    events.BindText(4, kSendFailedDetail);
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

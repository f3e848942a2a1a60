/*
 * Keeps flows, two broadcast content lists and an opt-out list in one SQLite file. Open uses an
 * existing file only if it has the three required tables with their columns, and otherwise creates
 * the file and its tables. OpenForReading opens read-only and only notes whether the opt-out table
 * is there. Records are addressed by place: reads order by 编号, and modify and delete pick the
 * record at an OFFSET in that order. Each public method takes mutex_, and each write runs in its
 * own transaction that commits only when every step succeeded.
 */
#include "marketing/marketing_store.h"

#include <sqlite3.h>

#include <array>
#include <system_error>

namespace wxp::marketing {

namespace {

constexpr std::string_view kFlowTable = "流程";
constexpr std::string_view kGroupTable = "群群发";
constexpr std::string_view kFriendTable = "好友群发";

// The file is opened by the running program and by the store commands beside it: a write waits
// this long for a reader's lock to go rather than failing at once.
constexpr int kBusyTimeoutMs = 2000;

// A required table and the columns it must have; extra columns in the file are allowed.
struct TableShape {
    std::string_view name;
    std::vector<std::string_view> columns;
};

// Built once, on the first call, and shared after that.
const std::array<TableShape, 3>& OurTables() {
    static const std::array<TableShape, 3> tables{{
        {kFlowTable, {"编号", "收到消息类型", "消息内容", "操作类型", "操作内容"}},
        {kGroupTable, {"编号", "内容"}},
        {kFriendTable, {"编号", "内容"}},
    }};
    return tables;
}

// Table names below come only from the constants above, never from outside input; all values
// are bound parameters.
std::string Sql(std::string_view before, std::string_view table, std::string_view after) {
    std::string sql(before);
    sql += '"';
    sql += table;
    sql += '"';
    sql += after;
    return sql;
}

}  // namespace

std::string_view ContentTableName(domain::BroadcastList list) {
    return list == domain::BroadcastList::Group ? kGroupTable : kFriendTable;
}

MarketingStore::OpenStatus MarketingStore::Open(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    // Any file already open is closed first. The opt-out flag is cleared because only
    // OpenForReading sets it.
    db_.Close();
    optOutTableMissing_ = false;

    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing. A missing file
    // only sets ec to no_such_file_or_directory, which leads on to creation.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) return OpenStatus::Failed;

    if (exists) {
        // Opening does not write; a file that is not SQLite fails at its first read, and one
        // without our tables is closed again before anything is written to it.
        if (!db_.Open(file, SqliteDb::Mode::ExistingOnly) || !HasOurTables()) {
            db_.Close();
            return OpenStatus::Unreadable;
        }
        sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
        // A store from before opt-outs existed gains the table; the file is ours, so adding
        // to it is safe. A store that cannot take it still serves flows and contents.
        EnsureOptOutTable();
        return OpenStatus::Opened;
    }

    if (!db_.Open(file, SqliteDb::Mode::CreateIfMissing)) return OpenStatus::Failed;
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
    // Both steps must succeed, or the new file is closed and removed.
    if (!CreateTables() || !EnsureOptOutTable()) {
        db_.Close();
        // Leave no half-made file behind: the next start tries again from nothing.
        std::filesystem::remove(file, ec);
        // SQLite's rollback journal lives beside the file under this name and is removed as well.
        std::filesystem::remove(file.string() + "-journal", ec);
        return OpenStatus::Failed;
    }
    return OpenStatus::Created;
}

MarketingStore::OpenStatus MarketingStore::OpenForReading(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    db_.Close();
    optOutTableMissing_ = false;

    std::error_code ec;
    // A missing file gives Failed, not Created: reading never makes a file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
        return OpenStatus::Failed;
    if (!db_.Open(file, SqliteDb::Mode::ReadOnly) || !HasOurTables()) {
        db_.Close();
        return OpenStatus::Unreadable;
    }
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
    // A store from before opt-outs existed gains that table only when it is opened to write.
    SqliteStatement table(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!table.BindText(1, "退订名单")) {
        db_.Close();
        return OpenStatus::Unreadable;
    }
    const auto step = table.Step();
    if (step == SqliteStatement::StepResult::Error) {
        db_.Close();
        return OpenStatus::Unreadable;
    }
    // Done with no row means the table is absent. OptOuts then returns an empty list instead of
    // querying a table that is not there.
    optOutTableMissing_ = step == SqliteStatement::StepResult::Done;
    return OpenStatus::Opened;
}

bool MarketingStore::IsOpen() const {
    std::lock_guard lock(mutex_);
    return db_.IsOpen();
}

void MarketingStore::Close() {
    std::lock_guard lock(mutex_);
    db_.Close();
}

bool MarketingStore::HasOurTables() {
    for (const TableShape& table : OurTables()) {
        SqliteStatement stmt(db_, "SELECT name FROM pragma_table_info(?1)");
        if (!stmt.BindText(1, table.name)) return false;
        std::vector<std::string> present;
        for (;;) {
            const auto step = stmt.Step();
            if (step == SqliteStatement::StepResult::Error) return false;
            if (step == SqliteStatement::StepResult::Done) break;
            present.push_back(stmt.ColumnText(0));
        }
        for (std::string_view column : table.columns) {
            bool found = false;
            // Only presence is checked; column types and order are not.
            for (const std::string& name : present) found = found || name == column;
            if (!found) return false;
        }
    }
    return true;
}

bool MarketingStore::CreateTables() {
    // The three tables are created together or not at all. Plain CREATE TABLE, without IF NOT
    // EXISTS, is used only on a file just created.
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    // AUTOINCREMENT never reuses a key, so a new record always sorts after every other one and
    // appears at the end of its list, as the lists expect.
    const bool ok = db_.Execute(
                        "CREATE TABLE \"流程\" ("
                        "\"编号\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "\"收到消息类型\" TEXT NOT NULL DEFAULT '', "
                        "\"消息内容\" TEXT NOT NULL DEFAULT '', "
                        "\"操作类型\" TEXT NOT NULL DEFAULT '', "
                        "\"操作内容\" TEXT NOT NULL DEFAULT '')") &&
                    db_.Execute(
                        "CREATE TABLE \"群群发\" ("
                        "\"编号\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "\"内容\" TEXT NOT NULL DEFAULT '')") &&
                    db_.Execute(
                        "CREATE TABLE \"好友群发\" ("
                        "\"编号\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "\"内容\" TEXT NOT NULL DEFAULT '')");
    return ok && tx.Commit();
}

bool MarketingStore::EnsureOptOutTable() {
    // IF NOT EXISTS lets this run on every open, of a new or an existing file.
    return db_.Execute(
        "CREATE TABLE IF NOT EXISTS \"退订名单\" ("
        "\"编号\" INTEGER PRIMARY KEY AUTOINCREMENT, "
        "\"名称\" TEXT NOT NULL DEFAULT '', "
        "\"备注\" TEXT NOT NULL DEFAULT '', "
        "\"时间\" INTEGER NOT NULL DEFAULT 0)");
}

std::optional<std::vector<OptOutRecord>> MarketingStore::OptOuts() const {
    std::lock_guard lock(mutex_);
    if (optOutTableMissing_) return std::vector<OptOutRecord>{};
    SqliteStatement stmt(db_,
                         "SELECT \"名称\", \"备注\", \"时间\" FROM \"退订名单\" ORDER BY \"编号\"");
    std::vector<OptOutRecord> records;
    for (;;) {
        const auto step = stmt.Step();
        if (step == SqliteStatement::StepResult::Error) return std::nullopt;
        if (step == SqliteStatement::StepResult::Done) return records;
        records.push_back({stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnInt(2)});
    }
}

bool MarketingStore::AddOptOut(const OptOutRecord& record) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    // A name and remark pair that is already listed inserts nothing. The step still ends in Done,
    // so the call returns true.
    SqliteStatement stmt(db_,
                         "INSERT INTO \"退订名单\" (\"名称\", \"备注\", \"时间\") "
                         "SELECT ?1, ?2, ?3 WHERE NOT EXISTS (SELECT 1 FROM \"退订名单\" "
                         "WHERE \"名称\" = ?1 AND \"备注\" = ?2)");
    const bool ok = stmt.BindText(1, record.name) && stmt.BindText(2, record.remarkName) &&
                    stmt.BindInt(3, record.timeMs) &&
                    stmt.Step() == SqliteStatement::StepResult::Done;
    return ok && tx.Commit();
}

bool MarketingStore::RemoveOptOut(std::string_view name, std::string_view remarkName) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    // RETURNING yields one row per deleted record, which the loop uses to tell whether anything
    // matched.
    SqliteStatement stmt(db_,
                         "DELETE FROM \"退订名单\" WHERE \"名称\" = ?1 AND \"备注\" = ?2 "
                         "RETURNING 1");
    if (!stmt.BindText(1, name) || !stmt.BindText(2, remarkName)) return false;
    bool any = false;
    for (;;) {
        const auto step = stmt.Step();
        if (step == SqliteStatement::StepResult::Error) return false;
        if (step == SqliteStatement::StepResult::Done) break;
        any = true;
    }
    // When nothing matched, the result is false and no commit is made.
    return any && tx.Commit();
}

std::optional<std::vector<FlowRecord>> MarketingStore::Flows() const {
    std::lock_guard lock(mutex_);
    SqliteStatement stmt(db_,
                         "SELECT \"收到消息类型\", \"消息内容\", \"操作类型\", \"操作内容\" "
                         "FROM \"流程\" ORDER BY \"编号\"");
    std::vector<FlowRecord> flows;
    for (;;) {
        const auto step = stmt.Step();
        if (step == SqliteStatement::StepResult::Error) return std::nullopt;
        if (step == SqliteStatement::StepResult::Done) return flows;
        flows.push_back(
            {stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnText(2), stmt.ColumnText(3)});
    }
}

std::optional<std::vector<ContentRecord>> MarketingStore::Contents(
    domain::BroadcastList table) const {
    std::lock_guard lock(mutex_);
    // Sql puts the table name in double quotes around the non-ASCII identifier.
    SqliteStatement stmt(
        db_, Sql("SELECT \"内容\" FROM ", ContentTableName(table), " ORDER BY \"编号\""));
    std::vector<ContentRecord> contents;
    for (;;) {
        const auto step = stmt.Step();
        if (step == SqliteStatement::StepResult::Error) return std::nullopt;
        if (step == SqliteStatement::StepResult::Done) return contents;
        contents.push_back({stmt.ColumnText(0)});
    }
}

bool MarketingStore::AddFlow(const FlowRecord& flow) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    SqliteStatement stmt(db_,
                         "INSERT INTO \"流程\" (\"收到消息类型\", \"消息内容\", \"操作类型\", "
                         "\"操作内容\") VALUES (?1, ?2, ?3, ?4)");
    const bool ok = stmt.BindText(1, flow.receivedKind) && stmt.BindText(2, flow.messageContent) &&
                    stmt.BindText(3, flow.actionKind) && stmt.BindText(4, flow.actionContent) &&
                    stmt.Step() == SqliteStatement::StepResult::Done;
    return ok && tx.Commit();
}

bool MarketingStore::ModifyFlow(int row, const FlowRecord& flow) {
    // A negative place is refused before the lock or any transaction is taken.
    if (row < 0) return false;
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    SqliteStatement stmt(db_,
                         "UPDATE \"流程\" SET \"收到消息类型\" = ?1, \"消息内容\" = ?2, "
                         "\"操作类型\" = ?3, \"操作内容\" = ?4 WHERE \"编号\" = "
                         "(SELECT \"编号\" FROM \"流程\" ORDER BY \"编号\" LIMIT 1 OFFSET ?5) "
                         "RETURNING 1");
    bool ok = stmt.BindText(1, flow.receivedKind) && stmt.BindText(2, flow.messageContent) &&
              stmt.BindText(3, flow.actionKind) && stmt.BindText(4, flow.actionContent) &&
              stmt.BindInt(5, row);
    // RETURNING yields one row exactly when the record existed.
    ok = ok && stmt.Step() == SqliteStatement::StepResult::Row &&
         stmt.Step() == SqliteStatement::StepResult::Done;
    return ok && tx.Commit();
}

bool MarketingStore::DeleteRow(std::string_view table, int row) {
    if (row < 0) return false;
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    // The table is named twice, once for the DELETE and once for the subquery. For example,
    // DeleteRow(kGroupTable, 2) deletes the third group content in key order.
    SqliteStatement stmt(db_, Sql("DELETE FROM ", table,
                                  Sql(" WHERE \"编号\" = (SELECT \"编号\" FROM ", table,
                                      " ORDER BY \"编号\" LIMIT 1 OFFSET ?1) RETURNING 1")));
    const bool ok = stmt.BindInt(1, row) && stmt.Step() == SqliteStatement::StepResult::Row &&
                    stmt.Step() == SqliteStatement::StepResult::Done;
    return ok && tx.Commit();
}

bool MarketingStore::DeleteFlow(int row) {
    return DeleteRow(kFlowTable, row);
}

bool MarketingStore::DeleteContent(domain::BroadcastList table, int row) {
    return DeleteRow(ContentTableName(table), row);
}

bool MarketingStore::DeleteAllFlows() {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    SqliteStatement stmt(db_, "DELETE FROM \"流程\"");
    // Deleting from an empty table still ends in Done, so clearing no flows succeeds.
    const bool ok = stmt.Step() == SqliteStatement::StepResult::Done;
    return ok && tx.Commit();
}

bool MarketingStore::ReplaceFlows(const std::vector<FlowRecord>& flows) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    // The table is emptied and refilled in list order inside one transaction. Any failed insert
    // returns before Commit, so the old rows are never left half-replaced by a committed write.
    SqliteStatement clear(db_, "DELETE FROM \"流程\"");
    if (clear.Step() != SqliteStatement::StepResult::Done) return false;
    for (const FlowRecord& flow : flows) {
        // A new statement is prepared for each record.
        SqliteStatement stmt(db_,
                             "INSERT INTO \"流程\" (\"收到消息类型\", \"消息内容\", \"操作类型\", "
                             "\"操作内容\") VALUES (?1, ?2, ?3, ?4)");
        const bool ok = stmt.BindText(1, flow.receivedKind) &&
                        stmt.BindText(2, flow.messageContent) &&
                        stmt.BindText(3, flow.actionKind) && stmt.BindText(4, flow.actionContent) &&
                        stmt.Step() == SqliteStatement::StepResult::Done;
        if (!ok) return false;
    }
    return tx.Commit();
}

bool MarketingStore::ReplaceContents(domain::BroadcastList list,
                                     const std::vector<ContentRecord>& contents) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    // An empty `after` gives a DELETE over the whole chosen table.
    SqliteStatement clear(db_, Sql("DELETE FROM ", ContentTableName(list), ""));
    if (clear.Step() != SqliteStatement::StepResult::Done) return false;
    for (const ContentRecord& content : contents) {
        SqliteStatement stmt(
            db_, Sql("INSERT INTO ", ContentTableName(list), " (\"内容\") VALUES (?1)"));
        if (!stmt.BindText(1, content.content) || stmt.Step() != SqliteStatement::StepResult::Done)
            return false;
    }
    return tx.Commit();
}

bool MarketingStore::AddContent(domain::BroadcastList table, std::string_view content) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    if (!tx.IsActive()) return false;
    SqliteStatement stmt(db_,
                         Sql("INSERT INTO ", ContentTableName(table), " (\"内容\") VALUES (?1)"));
    // The content is inserted at the end of the list in key order, because new keys never sort
    // before existing ones.
    const bool ok = stmt.BindText(1, content) && stmt.Step() == SqliteStatement::StepResult::Done;
    return ok && tx.Commit();
}

}  // namespace wxp::marketing

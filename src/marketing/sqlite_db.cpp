#include "marketing/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

#include "data/atomic_file.h"

namespace wxp::marketing {

SqliteDb::~SqliteDb() {
    Close();
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

bool SqliteDb::Open(const std::filesystem::path& file, Mode mode) {
    Close();
    // Never through a link: one planted in the data directory would have the store written
    // wherever it points.
    int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    // Nor through another name of the file: a hard link planted there (or made by a backup
    // taken with cp -l) would have every write reach the other file too. The journal files are
    // written in place as well.
    if (mode != Mode::ReadOnly) {
        for (const char* suffix : {"", "-wal", "-shm"})
            if (!UnshareFile(file.string() + suffix)) return false;
    }
    if (mode == Mode::CreateIfMissing) {
        // SQLite would create the file with the umask's mode (0644 as a rule); made here first,
        // it is the owner's alone, and its -wal and -shm files take its mode.
        if (!CreatePrivateFile(file.string())) return false;
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 hands out a handle even on failure; it must still be closed.
        sqlite3_close(db);
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    return true;
}

void SqliteDb::Close() {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteDb::Execute(const char* sql) {
    if (db_ == nullptr) return false;
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteDb::LastError() const {
    if (db_ == nullptr) return "database not open";
    return sqlite3_errmsg(db_);
}

SqliteStatement::SqliteStatement(const SqliteDb& db, std::string_view sql) {
    if (db.Handle() == nullptr) return;
    if (sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

bool SqliteStatement::BindText(int index, std::string_view text) {
    if (stmt_ == nullptr) return false;
    // The data pointer of an empty view may be null, which SQLite would store as NULL; an
    // empty text must stay an empty text.
    static const char kEmpty[] = "";
    const char* data = text.empty() ? kEmpty : text.data();
    return sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

bool SqliteStatement::BindInt(int index, long long value) {
    if (stmt_ == nullptr) return false;
    return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

void SqliteStatement::Reset() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

SqliteStatement::StepResult SqliteStatement::Step() {
    if (stmt_ == nullptr) return StepResult::Error;
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return StepResult::Row;
        case SQLITE_DONE:
            return StepResult::Done;
        default:
            return StepResult::Error;
    }
}

std::string SqliteStatement::ColumnText(int column) const {
    if (stmt_ == nullptr) return {};
    const auto* text = sqlite3_column_text(stmt_, column);
    const int bytes = sqlite3_column_bytes(stmt_, column);
    if (text == nullptr || bytes <= 0) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

long long SqliteStatement::ColumnInt(int column) const {
    if (stmt_ == nullptr) return 0;
    return sqlite3_column_int64(stmt_, column);
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
    active_ = db_.Execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (active_) db_.Execute("ROLLBACK");
}

bool SqliteTransaction::Commit() {
    if (!active_) return false;
    if (!db_.Execute("COMMIT")) return false;  // the destructor rolls back
    active_ = false;
    return true;
}

}  // namespace wxp::marketing

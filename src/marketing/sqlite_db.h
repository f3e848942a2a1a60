#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace wxp::marketing {

// A thin owner of one SQLite connection. Failures come back as results, never as exceptions;
// the last error text is kept for diagnostics.
class SqliteDb {
  public:
    enum class Mode {
        // Opens only an existing file; never creates one (an unreadable file must stay as it
        // is, so nothing here may bring a fresh database into its place).
        ExistingOnly,
        // Creates the file when missing.
        CreateIfMissing,
        // Opens only an existing file, and only to read: a reader beside the program that
        // writes the file cannot change it, whatever it runs.
        ReadOnly,
    };

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;

    bool Open(const std::filesystem::path& file, Mode mode);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // Runs statements that take no parameters (schema, transaction control).
    bool Execute(const char* sql);

    std::string LastError() const;
    sqlite3* Handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// One prepared statement. Every value from outside goes in through Bind*, never into the text.
class SqliteStatement {
  public:
    SqliteStatement(const SqliteDb& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsValid() const { return stmt_ != nullptr; }

    // Parameters are numbered from 1.
    bool BindText(int index, std::string_view text);
    bool BindInt(int index, long long value);

    enum class StepResult { Row, Done, Error };
    StepResult Step();
    // Makes the statement ready to run again with new parameters (the old ones cleared), so that
    // a statement run often is prepared once.
    void Reset();

    // Columns are numbered from 0. A NULL reads as empty text; embedded NULs survive.
    std::string ColumnText(int column) const;
    long long ColumnInt(int column) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless Commit() succeeded. Taking the write lock at
// the start means a locked file fails before anything is changed.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool IsActive() const { return active_; }
    bool Commit();

  private:
    SqliteDb& db_;
    bool active_ = false;
};

}  // namespace wxp::marketing

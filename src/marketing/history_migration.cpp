#include "marketing/history_migration.h"

#include "marketing/history_schema.h"
#include "marketing/sqlite_db.h"

namespace wxp::marketing {

namespace {

// The words version 0 files hold. They are what those files say, not what the views show: they
// never change, whatever the views come to call things.
constexpr const char* kKindCode =
    "CASE kind WHEN '申请加好友' THEN 0 WHEN '收到红包' THEN 1"
    " WHEN '收到消息' THEN CASE WHEN event_kind = 3 THEN 3 ELSE 2 END ELSE -1 END";
constexpr const char* kKindWord =
    "CASE WHEN kind IN ('申请加好友', '收到红包', '收到消息') THEN '' ELSE kind END";
// Only the content a kind shows by itself goes: the asker's name and "申请加好友", "收到红包",
// "[图片]".
constexpr const char* kContent =
    "CASE WHEN kind = '申请加好友' AND content = name || '申请加好友' THEN ''"
    " WHEN kind = '收到红包' AND content = '收到红包' THEN ''"
    " WHEN kind = '收到消息' AND event_kind = 3 AND content = '[图片]' THEN ''"
    " ELSE content END";
constexpr const char* kActionCode =
    "CASE action WHEN '' THEN 0 WHEN '添加好友/成功' THEN 1 WHEN '添加好友/失败' THEN 2"
    " WHEN '发送消息' THEN 3 WHEN '拉他进群' THEN 4 WHEN '退订' THEN 5 ELSE -1 END";
constexpr const char* kActionWord =
    "CASE WHEN action IN ('', '添加好友/成功', '添加好友/失败', '发送消息', '拉他进群', '退订')"
    " THEN '' ELSE action END";
constexpr const char* kDetailCode =
    "CASE detail WHEN '' THEN 0 WHEN '发送失败，可能内容有违规字符' THEN 2"
    " WHEN '发送失败：无法连接微信服务器' THEN 3 WHEN '今日发送已达上限，未发送' THEN 4"
    " WHEN '此消息已回复过，不再回复' THEN 5 ELSE 1 END";
constexpr const char* kDetailValue =
    "CASE WHEN detail IN ('', '发送失败，可能内容有违规字符', '发送失败：无法连接微信服务器',"
    " '今日发送已达上限，未发送', '此消息已回复过，不再回复') THEN '' ELSE detail END";
constexpr const char* kStatusCode =
    "CASE status WHEN '未处理' THEN 0 WHEN '已处理' THEN 1 ELSE -1 END";
constexpr const char* kStatusWord =
    "CASE WHEN status IN ('未处理', '已处理') THEN '' ELSE status END";

// Added to the events of the first version 0 files by later ones.
constexpr const char* kAnswerColumns =
    "ALTER TABLE events ADD COLUMN msg_id TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN answer_state INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE events ADD COLUMN event_kind INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE events ADD COLUMN sender TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN ticket TEXT NOT NULL DEFAULT '';";

}  // namespace

bool HasAnswerColumns(SqliteDb& db) {
    SqliteStatement has(db, "SELECT COUNT(*) FROM pragma_table_info('events') WHERE name = ?");
    has.BindText(1, "msg_id");
    return has.Step() == SqliteStatement::StepResult::Row && has.ColumnInt(0) != 0;
}

std::string EventsOfVersion0(std::string_view table, bool hasAnswerColumns) {
    std::string select = "SELECT id, run, row, time, name, ";
    for (const char* column : {kKindCode, kKindWord, kContent, kActionCode, kActionWord,
                               kDetailCode, kDetailValue, kStatusCode, kStatusWord}) {
        select += column;
        select += ", ";
    }
    if (!hasAnswerColumns) {
        // Without the kind as a number, every "收到消息" is a text.
        for (std::size_t at = select.find("event_kind"); at != std::string::npos;
             at = select.find("event_kind", at)) {
            select.replace(at, 10, "-1");
        }
    }
    select += hasAnswerColumns ? "msg_id, answer_state, sender, ticket" : "'', 0, '', ''";
    select += " FROM ";
    select += table;
    return select;
}

bool MigrateVersion0(SqliteDb& db) {
    SqliteTransaction transaction(db);
    if (!transaction.IsActive()) return false;
    if (!HasAnswerColumns(db) && !db.Execute(kAnswerColumns)) return false;
    // The indexes go with the old table; the current ones are made afresh over the new one.
    const std::string rebuild =
        std::string(
            "DROP INDEX IF EXISTS events_time; DROP INDEX IF EXISTS events_time_counts;"
            " DROP INDEX IF EXISTS events_msg_id; DROP INDEX IF EXISTS events_cut_short;"
            " ALTER TABLE events RENAME TO events_version0;") +
        kEventsTable + "INSERT INTO events(" + kEventsColumns + ") " +
        EventsOfVersion0("events_version0", true) +
        "; DROP TABLE events_version0; PRAGMA user_version = " + std::to_string(kHistoryVersion) +
        ";";
    return db.Execute(rebuild.c_str()) && transaction.Commit();
}

}  // namespace wxp::marketing

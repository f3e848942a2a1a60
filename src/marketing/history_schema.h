#pragma once
// The layout of history.sqlite as this program writes it (user_version 1); the codes its
// integer columns hold are in history_codes.h.

namespace wxp::marketing {

inline constexpr const char* kRunsAndSendsTables =
    "CREATE TABLE IF NOT EXISTS runs(id INTEGER PRIMARY KEY, started INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS sends(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
    " list TEXT NOT NULL, target TEXT NOT NULL, content TEXT NOT NULL, outcome TEXT NOT NULL,"
    " client_msg_id TEXT NOT NULL DEFAULT '');";

// Columns added to files of the same version written before sends kept their message id:
// table, column, definition.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* definition;
};
inline constexpr AddedColumn kAddedColumns[] = {
    {"events", "client_msg_id", "TEXT NOT NULL DEFAULT ''"},
    {"sends", "client_msg_id", "TEXT NOT NULL DEFAULT ''"},
};

// One row per inbox entry and run; answer_state is where its answer stands (AnswerState),
// sender and ticket are kept only while it is cut short, for answering it after a start.
inline constexpr const char* kEventsTable =
    "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, run INTEGER NOT NULL,"
    " row INTEGER NOT NULL, time INTEGER NOT NULL, name TEXT NOT NULL,"
    " kind INTEGER NOT NULL, kind_word TEXT NOT NULL DEFAULT '', content TEXT NOT NULL,"
    " action INTEGER NOT NULL, action_word TEXT NOT NULL DEFAULT '',"
    " detail INTEGER NOT NULL, detail_value TEXT NOT NULL,"
    " status INTEGER NOT NULL, status_word TEXT NOT NULL DEFAULT '',"
    " msg_id TEXT NOT NULL, answer_state INTEGER NOT NULL, sender TEXT NOT NULL,"
    " ticket TEXT NOT NULL, client_msg_id TEXT NOT NULL DEFAULT '', UNIQUE(run, row));";

// The columns of the events table, in their order.
inline constexpr const char* kEventsColumns =
    "id, run, row, time, name, kind, kind_word, content, action, action_word, detail,"
    " detail_value, status, status_word, msg_id, answer_state, sender, ticket";

// Led by the time, so that ranges of time (purging, reading, counting) are found in the index,
// and holding every column the counts of a day read, so that counting never visits the rows.
// The message ids that were answered are read from their own index at every start.
inline constexpr const char* kIndexes =
    "CREATE INDEX IF NOT EXISTS events_time_counts ON events(time, kind, action, status, detail);"
    "CREATE INDEX IF NOT EXISTS sends_time_outcome ON sends(time, outcome);"
    "CREATE INDEX IF NOT EXISTS events_msg_id ON events(msg_id, answer_state);"
    "CREATE INDEX IF NOT EXISTS events_cut_short ON events(answer_state) WHERE answer_state = 2;"
    "CREATE INDEX IF NOT EXISTS events_sending ON events(answer_state) WHERE answer_state = 3;"
    "CREATE INDEX IF NOT EXISTS sends_client_msg_id ON sends(client_msg_id)"
    " WHERE client_msg_id <> '';";

}  // namespace wxp::marketing

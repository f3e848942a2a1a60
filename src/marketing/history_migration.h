#pragma once
// Files written before the history kept codes (user_version 0) hold the event log's words in
// the columns kind, content, action, detail and status. They are migrated once, when the
// program opens them for writing; a reader of a file not yet migrated reads it through the same
// mapping, so what it sees does not depend on whether the program has opened the file since.
//
// The mapping, row by row, keeps every row:
// - each word the program ever wrote becomes its code (history_codes.h);
// - a kind, action or status word that names no code becomes -1, the word kept beside it;
// - a detail that is not one of the fixed sentences is what was sent (code 1, the text its
//   value), so no detail is lost;
// - the content of a friend request, a red packet or a picture is dropped only where it is
//   exactly what its kind shows; a text's message stays as it is.
// Where an old row and its words say the same, the migrated row shows the same words, so the
// counts of the statistics are the same before and after.

#include <string>
#include <string_view>

namespace wxp::marketing {

class SqliteDb;

// The version of the history file this program writes (PRAGMA user_version).
inline constexpr int kHistoryVersion = 1;

// A SELECT over `table`, the events of a version 0 file, giving the columns of the current events
// table, in its order. Files of the first version 0 lack the message id and answer columns
// (`hasAnswerColumns` false); they read as open, with no message id.
std::string EventsOfVersion0(std::string_view table, bool hasAnswerColumns);

// Whether the events of a version 0 file have the message id and answer columns.
bool HasAnswerColumns(SqliteDb& db);

// Rebuilds the events of a version 0 file in the current layout, in one transaction with
// `user_version` set. False (the file unchanged) when it cannot be done.
bool MigrateVersion0(SqliteDb& db);

}  // namespace wxp::marketing

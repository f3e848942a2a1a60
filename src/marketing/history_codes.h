#pragma once
// The codes the history file keeps for the inbox's typed values. A code keeps its meaning for
// as long as files hold it: a new value takes a new code, and no code is ever reused or
// renumbered, whatever becomes of the enums or of the words the views show.
//
//   column   code  value
//   kind       0   friend request          action   0  none
//              1   red packet                       1  friend request accepted
//              2   text                             2  friend request not accepted
//              3   picture                          3  reply sent (a flow's text or picture)
//   detail     0   none                             4  invited into groups
//              1   sent (detail_value: what)        5  opted out of broadcasts
//              2   refused by the service   status  0  not handled (pending or taken)
//              3   service unreachable              1  handled
//              4   held back by the day's cap
//              5   already answered before
//              6   sent; an earlier try got no reply (maybe sent twice)
//              7   refused for frequency (1205)
//
// In kind, action and status, -1 marks a word of a file written before the history kept codes
// that names no value; the word itself is in kind_word, action_word or status_word.
//
// A send's list is kept as "group" or "friend", its outcome by the short ASCII name the sender
// gives it ("ok", "rate_limited", "signed_out", "refused", "transport", "broken_reply",
// "local"), "pending" while its request is on its way (the intent, kept before it goes) and
// "unknown" when no reply said how it ended (the connection was cut, the program was killed).

#include <cstdint>
#include <optional>
#include <string_view>

#include "domain/broadcast_run.h"
#include "domain/inbox.h"

namespace wxp::marketing {

inline constexpr std::int64_t kOtherCode = -1;

std::int64_t KindCode(domain::EventKind kind);
std::optional<domain::EventKind> KindOfCode(std::int64_t code);

std::int64_t ActionCode(domain::AnswerAction action);
std::optional<domain::AnswerAction> ActionOfCode(std::int64_t code);

std::int64_t DetailCode(domain::AnswerDetail detail);
// An unknown code reads as no detail.
domain::AnswerDetail DetailOfCode(std::int64_t code);

std::int64_t StatusCode(domain::EventStatus status);
std::optional<domain::EventStatus> StatusOfCode(std::int64_t code);

std::string_view ListCode(domain::BroadcastList list);
domain::BroadcastList ListOfCode(std::string_view code);

}  // namespace wxp::marketing

#pragma once
// What the kept history holds of the inbox's entries and of the broadcasts' sends, as typed
// values. The views word them: the event log's earlier rows, the CSV export and the terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "domain/broadcast_run.h"
#include "domain/inbox.h"

namespace wxp::domain {

// An inbox entry as kept. A file written before the history kept values may hold a word that
// names none of them (written by hand, or by a version that worded it otherwise): that value is
// then empty, and the word is kept beside it to be shown as it was.
struct KeptEvent {
    std::int64_t timeMs = 0;
    std::string name;  // the sender's display name as it came (empty: not a known friend)
    std::optional<EventKind> kind;
    std::string kindWord;
    // A text's message. Other kinds have none, unless a file of an earlier version kept a
    // content there that the kind does not say; then it is shown in place of the kind's.
    std::string content;
    std::optional<AnswerAction> action;
    std::string actionWord;
    AnswerDetail detail = AnswerDetail::None;
    std::string detailValue;  // Sent: what went out
    // Pending or Handled (a taken entry is kept as pending).
    std::optional<EventStatus> status;
    std::string statusWord;

    bool operator==(const KeptEvent&) const = default;
};

// One broadcast send as kept.
struct KeptSend {
    std::int64_t timeMs = 0;
    BroadcastList list = BroadcastList::Group;
    std::string target;   // the group's or friend's display name
    std::string content;  // as sent
    // How it ended, by the short ASCII name the sender gave it ("ok", "rate_limited", ...).
    std::string outcome;

    bool operator==(const KeptSend&) const = default;
};

// A line of the kept history: an event or a send.
using KeptRecord = std::variant<KeptEvent, KeptSend>;

}  // namespace wxp::domain

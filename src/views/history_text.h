#pragma once
// The kept history in words: the lines of the CSV export and of the terminal's history, worded
// by the same functions as the event log.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "domain/broadcast_run.h"
#include "domain/kept_history.h"

namespace wxp::views {

// One line of the kept history, an event or a send, in the export's columns.
struct HistoryLine {
    std::int64_t timeMs = 0;
    std::string category;  // the event's kind, or "群发群" / "群发好友" for a send
    std::string name;      // the person, or the broadcast's target
    std::string content;   // what arrived, or what was sent
    std::string action;    // what the engine did (events only)
    std::string detail;    // what the engine sent (events only)
    std::string status;    // "未处理" / "已处理", or the send's outcome

    bool operator==(const HistoryLine&) const = default;
};

HistoryLine LineOf(const domain::KeptRecord& record);
std::vector<HistoryLine> LinesOf(const std::vector<domain::KeptRecord>& records);

// "群发群" or "群发好友".
std::string_view SendListText(domain::BroadcastList list);

// A send outcome, kept by its short name, in words ("ok" → "成功"); a name this program does
// not know is shown as it is.
std::string OutcomeText(std::string_view outcomeName);

}  // namespace wxp::views

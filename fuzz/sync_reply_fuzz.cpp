// The webwxsync reply read as SyncMessages reads it (sync key, chats to refresh, new messages),
// then the event log's intake of those messages through LogIncomingEvents.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "data/json_document.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "state/event_log_row.h"
#include "wechat/event_log.h"
#include "wechat/sync_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using wxp::fuzz::IsValidUtf8;
    using wxp::fuzz::Require;
    wxp::fuzz::World& world = wxp::fuzz::FreshWorld();
    const std::string reply = wxp::fuzz::ReplyText(data, size);
    wxp::JsonDocument doc;
    doc.Parse(reply);

    const std::optional<wxp::wechat::SyncReply> read = wxp::wechat::ReadSyncReply(reply, doc);
    if (!read) {
        Require(doc.Length("SyncKey.List") < wxp::wechat::kMinSyncKeyPairs,
                "only a reply without a usable key is turned away");
        return 0;
    }
    Require(IsValidUtf8(read->syncKey), "the sync key text is valid UTF-8");
    Require(IsValidUtf8(read->chats), "the chats to refresh are valid UTF-8");
    Require(wxp::wechat::AppendWaitingChats(read->chats, read->chats) == read->chats,
            "chats already waiting are not added twice");
    const std::string merged = wxp::wechat::AppendWaitingChats(read->chats, "@@waiting,");
    Require(merged.starts_with(read->chats) && merged.find("@@waiting") != std::string::npos,
            "waiting chats follow the reply's");
    Require(read->messages.size() == static_cast<std::size_t>(doc.Length("AddMsgList")),
            "one message per entry of the list");

    wxp::wechat::LogIncomingEvents(world.ctx, read->messages);
    const wxp::state::TableModel& log = world.window.eventLog;
    Require(log.RowCount() <= read->messages.size(), "at most one row per message");
    for (std::size_t row = 0; row < log.RowCount(); ++row) {
        const auto cells = log.Row(row);
        for (const std::string& cell : cells) Require(IsValidUtf8(cell), "rows are valid UTF-8");
        Require(cells[wxp::state::EventLogRow::kStatus] == "未处理", "a new row is unhandled");
    }
    return 0;
}

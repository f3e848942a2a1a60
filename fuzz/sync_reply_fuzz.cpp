// The webwxsync reply read as SyncMessages reads it (sync key, chats to refresh, new messages),
// then the inbox's intake of those messages through AppendReceivedEvents.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/json_document.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "views/event_log_row.h"
#include "wechat/event_log.h"
#include "wechat/sync_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using wxp::fuzz::IsValidUtf8;
    using wxp::fuzz::Require;
    // The shared world is emptied first, so the log checks below see only what this input added.
    wxp::fuzz::World& world = wxp::fuzz::FreshWorld();
    const std::string reply = wxp::fuzz::ReplyText(data, size);
    wxp::JsonDocument doc;
    // The reply is parsed here as well so that ReadSyncReply's verdict can be compared with what
    // the JSON itself holds.
    const bool json = doc.Parse(reply);

    const std::optional<wxp::wechat::SyncReply> read = wxp::wechat::ReadSyncReply(reply);
    if (!read) {
        // A turned-away reply must either fail to parse or hold fewer than kMinSyncKeyPairs sync
        // key pairs; a refusal for any other reason breaks the check.
        Require(!json || doc.Length("SyncKey.List") < wxp::wechat::kMinSyncKeyPairs,
                "only a reply that is not JSON or has no usable key is turned away");
        return 0;
    }
    Require(IsValidUtf8(read->syncKey), "the sync key text is valid UTF-8");
    Require(IsValidUtf8(read->chats), "the chats to refresh are valid UTF-8");
    // Merging the reply's chats with themselves must give them back unchanged, so
    // AppendWaitingChats drops names already present.
    Require(wxp::wechat::AppendWaitingChats(read->chats, read->chats) == read->chats,
            "chats already waiting are not added twice");
    // With a chat the reply does not hold, the result keeps the reply's chats as its prefix and
    // adds the waiting one after them.
    const std::string merged = wxp::wechat::AppendWaitingChats(read->chats, "@@waiting,");
    Require(merged.starts_with(read->chats) && merged.find("@@waiting") != std::string::npos,
            "waiting chats follow the reply's");
    // The count is compared only when AddMsgList really is an array; otherwise Length has no
    // element count to compare with.
    if (doc.TypeOf("AddMsgList") == wxp::JsonDocument::Kind::Array) {
        Require(read->messages.size() == static_cast<std::size_t>(doc.Length("AddMsgList")),
                "one message per entry of the list");
    }
    // Read in batches or at once, the messages are the same.
    std::size_t handed = 0;
    // The batch reader must hand on the same messages as ReadSyncReply, in the same order, in
    // batches that are never empty and never larger than kSyncBatchSize.
    wxp::wechat::ReadSyncMessages(reply, [&](std::vector<wxp::wechat::IncomingMessage>& batch) {
        Require(!batch.empty() && batch.size() <= wxp::wechat::kSyncBatchSize,
                "batches are bounded");
        for (const auto& m : batch) {
            Require(handed < read->messages.size() && read->messages[handed].Content == m.Content &&
                        read->messages[handed].FromUserName == m.FromUserName,
                    "batches hand the messages on in order");
            ++handed;
        }
        return true;
    });
    Require(handed == read->messages.size(), "every message is handed on");

    wxp::wechat::AppendReceivedEvents(world.ctx, read->messages);
    const wxp::views::TableModel& log = world.window.eventLog;
    // A message may add no row, so fewer rows than messages is allowed, but never more.
    Require(log.RowCount() <= read->messages.size(), "at most one row per message");
    for (std::size_t row = 0; row < log.RowCount(); ++row) {
        const auto cells = log.Row(row);
        for (const std::string& cell : cells) Require(IsValidUtf8(cell), "rows are valid UTF-8");
        // Every row this input added carries the unhandled status text in its status column.
        Require(cells[wxp::views::EventLogRow::kStatus] == "未处理", "a new row is unhandled");
    }
    return 0;
}

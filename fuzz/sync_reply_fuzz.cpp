// The webwxsync reply: sync key, chats to refresh and the new messages, then the event log's
// intake of those messages through LogIncomingEvents. SyncMessages makes the exchange and reads
// the reply in one function, so the reading is done here with the same document paths and
// helpers; the event log is the real entry point.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/text.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "state/event_log_row.h"
#include "wechat/action_support.h"
#include "wechat/contacts.h"
#include "wechat/display_text.h"
#include "wechat/event_log.h"
#include "wechat/message_sync.h"

namespace {

using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

std::int32_t MsgType(double value) {
    if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static wxp::fuzz::World world;
    world.ClearLists();
    const std::string reply =
        wxp::Utf8BytesToLocal(std::string(reinterpret_cast<const char*>(data), size));

    wxp::JsonDocument doc;
    doc.Parse(reply);
    wxp::wechat::detail::SyncKeyText(doc);
    const std::string chats = wxp::wechat::detail::PrependNamedGroups(reply, {}) +
                              wxp::ExtractBetween(reply, "StatusNotifyUserName\": \"", "\"");
    Require(IsValidUtf8(chats), "the chats to refresh are valid UTF-8");

    const long n = doc.Length("AddMsgList");
    std::vector<wxp::wechat::IncomingMessage> messages(static_cast<std::size_t>(n > 0 ? n : 0));
    for (long i = 0; i < n; ++i) {
        const wxp::JsonDocument msg = doc.GetElementDocument(i, "AddMsgList");
        auto& m = messages[static_cast<std::size_t>(i)];
        m.FromUserName = msg.GetText("FromUserName");
        m.ToUserName = msg.GetText("ToUserName");
        m.MsgType = MsgType(msg.GetNumber("MsgType"));
        m.Content = msg.GetText("Content");
        if (m.MsgType == 37) {
            m.Ticket = msg.GetText("RecommendInfo.Ticket");
            m.FromUserName = msg.GetText("RecommendInfo.UserName");
            m.NickName = wxp::wechat::CleanName(msg.GetText("RecommendInfo.NickName"));
        }
    }

    wxp::wechat::LogIncomingEvents(world.ctx, messages);
    const wxp::state::TableModel& log = world.window.eventLog;
    Require(log.RowCount() <= messages.size(), "at most one row per message");
    for (std::size_t row = 0; row < log.RowCount(); ++row) {
        const auto cells = log.Row(row);
        for (const std::string& cell : cells) Require(IsValidUtf8(cell), "rows are valid UTF-8");
        Require(cells[wxp::state::EventLogRow::kStatus] == "未处理", "a new row is unhandled");
    }
    return 0;
}

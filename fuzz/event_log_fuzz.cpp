// The event log's intake: any messages, any friend list, any own user name. Each message gives
// at most one row, and a text's row carries the content byte for byte (NULs included).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/contacts.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "views/event_log_row.h"
#include "wechat/event_log.h"
#include "wechat/message_sync.h"

namespace {

using wxp::fuzz::Require;

using wxp::MsgType;

std::string KindOf(MsgType type) {
    switch (type) {
        case MsgType::FriendRequest:
            return "申请加好友";
        case MsgType::SystemText:
            return "收到红包";
        case MsgType::Text:
        case MsgType::Image:
            return "收到消息";
        default:
            return "";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wxp::fuzz::World& world = wxp::fuzz::FreshWorld();
    FuzzedDataProvider in(data, size);

    world.session.SetOwnUserName(in.ConsumeRandomLengthString(16));
    const std::size_t friends = in.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < friends; ++i) {
        // Named first: the order in which the fields are drawn stays that of the kept corpus.
        std::string name = in.ConsumeRandomLengthString(16);
        std::string userName = in.ConsumeRandomLengthString(16);
        world.model.friends.Add(
            wxp::domain::Contact{.userName = std::move(userName), .name = std::move(name)});
    }
    static constexpr MsgType kTypes[] = {
        MsgType::Text,       MsgType::Image,        MsgType::FriendRequest,
        MsgType::SystemText, MsgType::StatusNotify, MsgType{0},
        MsgType{-1}};
    std::vector<wxp::wechat::IncomingMessage> messages;
    while (in.remaining_bytes() > 0 && messages.size() < 32) {
        wxp::wechat::IncomingMessage m;
        m.Type = in.PickValueInArray(kTypes);
        m.FromUserName = in.ConsumeRandomLengthString(16);
        m.Content = in.ConsumeRandomLengthString(64);
        m.Ticket = in.ConsumeRandomLengthString(16);
        m.NickName = in.ConsumeRandomLengthString(16);
        messages.push_back(std::move(m));
    }

    wxp::wechat::AppendReceivedEvents(world.ctx, messages);
    const wxp::views::TableModel& log = world.window.eventLog;
    Require(log.RowCount() <= messages.size(), "at most one row per message");
    // Nothing takes the entries here: the inbox holds each one the log shows, in the same order.
    const std::vector<wxp::domain::InboxEntry> entries = world.model.inbox.Unfinished();
    Require(entries.size() == log.RowCount(), "the log shows each waiting entry");
    std::size_t next = 0;
    for (std::size_t row = 0; row < log.RowCount(); ++row) {
        const auto cells = log.Row(row);
        // Rows follow the messages' order; find the message this row came from.
        while (next < messages.size() &&
               !(messages[next].FromUserName == entries[row].event.sender &&
                 KindOf(messages[next].Type) == cells[wxp::views::EventLogRow::kKind]))
            ++next;
        Require(next < messages.size(), "every row comes from a message, in order");
        const auto& m = messages[next++];
        if (m.Type == MsgType::Text)
            Require(cells[wxp::views::EventLogRow::kContent] == m.Content,
                    "a text's row carries its content whole");
    }
    return 0;
}

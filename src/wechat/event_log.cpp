#include "wechat/event_log.h"

#include <optional>

#include "data/text.h"
#include "state/contact_row.h"
#include "state/event_log_row.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

namespace {

constexpr std::string_view kRedPacketNotice = "收到红包，请在手机上查看";

// The sender's name as the friend list shows it, or "未知" for someone not in it.
std::string FriendName(const state::TableModel& friends, const std::string& userName) {
    const std::optional<std::size_t> row = friends.FindRow(state::ContactRow::kUserName, userName);
    if (!row) return "未知";
    return friends.Cell(*row, state::ContactRow::kName);
}

}  // namespace

void LogIncomingEvents(WeChatContext& ctx, const std::vector<IncomingMessage>& messages) {
    if (messages.empty()) return;
    state::WindowState& window = ctx.Window();
    const std::string own = ctx.session.OwnUserName();

    for (const IncomingMessage& m : messages) {
        // Group chats and the account's own messages from other devices are not the engine's.
        const bool fromFriend = !ContainsText(m.FromUserName, "@@") && m.FromUserName != own;
        state::EventLogRow row;
        if (m.MsgType == 37) {
            row.name = m.NickName;
            row.kind = "申请加好友";
            row.content = m.NickName + "申请加好友";
            row.ticket = m.Ticket;
        } else if (m.MsgType == 10000 && fromFriend && ContainsText(m.Content, kRedPacketNotice)) {
            row.name = FriendName(window.friendList, m.FromUserName);
            row.kind = "收到红包";
            row.content = "收到红包";
        } else if (m.MsgType == 3 && fromFriend) {
            row.name = FriendName(window.friendList, m.FromUserName);
            row.kind = "收到消息";
            row.content = "[图片]";
        } else if (m.MsgType == 1 && fromFriend) {
            row.name = FriendName(window.friendList, m.FromUserName);
            row.kind = "收到消息";
            row.content = CleanMessageText(m.Content);
        } else {
            continue;
        }
        row.status = "未处理";
        row.userName = m.FromUserName;
        // One append per row: the engine, reading on its own thread, never sees half a row.
        window.eventLog.AppendRow(row.ToCells());
    }
}

}  // namespace wxp::wechat

/*
 * Sorts each synced message into at most one inbox event, in message order, and appends the batch
 * with a single Append call. Friend requests are kept whoever sends them. Red-packet notices,
 * pictures and texts count only from a friend: a sender without "@@" that is not the account's own
 * user name. Other messages are skipped.
 */
#include "wechat/event_log.h"

#include "data/msg_type.h"
#include "data/text.h"
#include "domain/inbox.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

namespace {

// A system-text message from a friend becomes a red-packet event only when its content contains
// this text.
constexpr std::string_view kRedPacketNotice = "收到红包，请在手机上查看";

}  // namespace

void AppendReceivedEvents(WeChatContext& ctx, const std::vector<IncomingMessage>& messages) {
    // An empty batch returns before touching the session or the inbox.
    if (messages.empty()) return;
    const std::string own = ctx.session.OwnUserName();

    std::vector<domain::ReceivedEvent> events;
    for (const IncomingMessage& m : messages) {
        // Group chats and the account's own messages from other devices are not the engine's.
        const bool fromFriend = !ContainsText(m.FromUserName, "@@") && m.FromUserName != own;
        domain::ReceivedEvent event;
        if (m.Type == MsgType::FriendRequest) {
            event.kind = domain::EventKind::FriendRequest;
            event.name = m.NickName;
            event.ticket = m.Ticket;
        } else if (m.Type == MsgType::SystemText && fromFriend &&
                   ContainsText(m.Content, kRedPacketNotice)) {
            event.kind = domain::EventKind::RedPacket;
        } else if (m.Type == MsgType::Image && fromFriend) {
            event.kind = domain::EventKind::Picture;
        } else if (m.Type == MsgType::Text && fromFriend) {
            event.kind = domain::EventKind::Text;
            event.content = CleanMessageText(m.Content);
        } else {
            continue;
        }
        // A friend request keeps the NickName set above. Every other kind is named by the
        // runtime's friend lookup, or empty when the lookup has no name.
        if (event.kind != domain::EventKind::FriendRequest)
            event.name = ctx.runtime.FriendName(m.FromUserName).value_or("");
        event.sender = m.FromUserName;
        event.msgId = m.MsgId;
        events.push_back(std::move(event));
    }
    ctx.runtime.Inbox().Append(std::move(events));
}

}  // namespace wxp::wechat

#include <optional>
#include <string>

#include "app/contact_row.h"
#include "data/json_document.h"
#include "data/text.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

namespace {

// The service frowns on invitations in quick succession.
constexpr std::int64_t kPauseBetweenGroupsMs = 20000;

// The user name of the first group-list row, from the top, whose name is exactly `name`.
std::optional<std::string> GroupUserName(app::WindowState& window, std::string_view name) {
    const std::optional<std::size_t> row = window.groupList.FindRow(app::ContactRow::kName, name);
    if (!row) return std::nullopt;
    // Read the row whole: another thread may have moved rows since the lookup.
    const app::ContactRow contact = app::ContactRow::FromCells(window.groupList.Row(*row));
    if (contact.name != name) return std::nullopt;
    return contact.userName;
}

// Invites into the named group, if the list has it, and reports the outcome.
void InviteIntoNamedGroup(WeChatContext& ctx, std::string_view userName, std::string_view name) {
    const std::optional<std::string> group = GroupUserName(ctx.Window(), name);
    if (!group) return;
    const std::string groupName(name);
    if (InviteMember(ctx, userName, *group) == 1) {
        ctx.Window().AppendPrompt("邀请加入" + groupName + "成功！间隔20秒\r\n");
    } else {
        ctx.Window().AppendPrompt("邀请加入" + groupName + "失败！\r\n");
    }
}

}  // namespace

void InviteToGroup(WeChatContext& ctx, std::string_view userName, std::string_view groupNames) {
    if (!ContainsText(groupNames, ",")) {
        InviteIntoNamedGroup(ctx, userName, groupNames);
        return;
    }
    // With a list, every piece costs its pause, found or not, the last one included.
    for (const std::string& name : SplitText(groupNames, ",")) {
        InviteIntoNamedGroup(ctx, userName, name);
        if (!ctx.Workers().PumpWait(kPauseBetweenGroupsMs)) return;
    }
}

int InviteMember(WeChatContext& ctx, std::string_view userName, std::string_view groupUserName) {
    WebSession& session = ctx.session;
    const SessionCredentials cred = session.Credentials();

    JsonDocument body;
    detail::SetVerbatim(body, "InviteMemberList", userName);  // one name, not an array
    detail::SetVerbatim(body, "ChatRoomName", groupUserName);
    detail::SetBaseRequest(body, cred, detail::NewDeviceId());

    net::HttpRequest request;
    request.Open("POST",
                 "https://" + session.WebHost() +
                     "/cgi-bin/mmwebwx-bin/webwxupdatechatroom?fun=invitemember&pass_ticket=" +
                     cred.PassTicket);
    request.SetHeadersWithDefaults();
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body.ToText());
    return detail::IsAccepted(request.ResponseText()) ? 1 : 0;
}

}  // namespace wxp::wechat

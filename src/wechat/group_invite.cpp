#include <optional>
#include <string>
#include <vector>

#include "data/json_document.h"
#include "data/text.h"
#include "wechat/action_exchange.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

namespace wxp::wechat {

namespace {

// The service frowns on invitations in quick succession.
constexpr std::chrono::milliseconds kPauseBetweenGroups{20000};

// The user name of the first group from the top whose name is exactly `name`.
std::optional<std::string> GroupUserName(const domain::ContactList& groups, std::string_view name) {
    const std::optional<std::size_t> index = groups.IndexOfName(name);
    if (!index) return std::nullopt;
    // Another thread may have moved the groups since the lookup.
    const std::optional<domain::Contact> group = groups.At(*index);
    if (!group || group->name != name) return std::nullopt;
    return group->userName;
}

// Invites into the named group, if the list has it and the caller admits it, and reports the
// outcome; nothing when the list lacks it or `held` (set) when the caller did not admit it.
std::optional<ExchangeResult> InviteIntoNamedGroup(WeChatContext& ctx, std::string_view userName,
                                                   std::string_view name,
                                                   const InvitePacing& pacing, bool& held) {
    const std::optional<std::string> group = GroupUserName(ctx.Model().groups, name);
    if (!group) return std::nullopt;
    if (pacing.admit && !pacing.admit()) {
        held = true;
        return std::nullopt;
    }
    const std::string groupName(name);
    const ExchangeResult result = InviteMember(ctx, userName, *group);
    if (result.Ok()) {
        ctx.Notify(domain::notice::GroupInviteSent{groupName});
    } else {
        ctx.Notify(domain::notice::GroupInviteFailed{groupName});
    }
    return result;
}

}  // namespace

std::vector<ExchangeResult> InviteToGroup(WeChatContext& ctx, std::string_view userName,
                                          std::string_view groupNames, const InvitePacing& pacing) {
    std::vector<ExchangeResult> results;
    bool held = false;
    if (!ContainsText(groupNames, ",")) {
        if (auto result = InviteIntoNamedGroup(ctx, userName, groupNames, pacing, held))
            results.push_back(*result);
        return results;
    }
    // With a list, every piece costs its pause, found or not, the last one included. After a
    // sign-out the remaining groups are not tried: nothing may go out until the next login; a
    // held invitation holds the rest too, since the cap will not lift within the list.
    for (const std::string& name : SplitText(groupNames, ",")) {
        if (auto result = InviteIntoNamedGroup(ctx, userName, name, pacing, held)) {
            results.push_back(*result);
            if (result->SignedOut()) break;
        }
        if (held) break;
        const std::chrono::milliseconds pause =
            pacing.pause ? pacing.pause(kPauseBetweenGroups) : kPauseBetweenGroups;
        if (!ctx.Workers().PumpWait(pause.count())) break;
    }
    return results;
}

ExchangeResult InviteMember(WeChatContext& ctx, std::string_view userName,
                            std::string_view groupUserName) {
    detail::ActionRequest request(ctx, JsonAction::InviteMember);
    JsonDocument& body = request.Body();
    detail::SetVerbatim(body, "InviteMemberList", userName);  // one name, not an array
    detail::SetVerbatim(body, "ChatRoomName", groupUserName);
    request.AddBaseRequest(detail::NewDeviceId());
    return AnnounceAction(ctx.session.Events(), ActionKind::Invite, userName, request.Send());
}

}  // namespace wxp::wechat

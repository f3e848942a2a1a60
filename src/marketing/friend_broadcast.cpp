#include "marketing/friend_broadcast.h"

namespace wxp::marketing {

BroadcastSetup FriendBroadcastSetup(state::WindowState& window) {
    return BroadcastSetup{
        .list = BroadcastList::Friend,
        .slot = runtime::ThreadSlot::FriendBroadcast,
        .targets = window.model.friends,
        .contents = window.friendContents,
        .enabled = window.friendBroadcastOn,
        .autoRemark = window.friendAutoRemark,
        .removeAfterFailedPicture = false,
    };
}

FriendBroadcast::FriendBroadcast(wechat::WeChatContext& ctx, Pacer* pacer)
    : Broadcast(ctx, FriendBroadcastSetup(ctx.runtime.window), pacer) {}

}  // namespace wxp::marketing

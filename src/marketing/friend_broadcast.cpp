#include "marketing/friend_broadcast.h"

namespace wxp::marketing {

BroadcastSetup FriendBroadcastSetup(domain::Model& model) {
    return BroadcastSetup{
        .list = BroadcastList::Friend,
        .slot = runtime::ThreadSlot::FriendBroadcast,
        .targets = model.friends,
        .contents = model.friendContents,
        .removeAfterFailedPicture = false,
    };
}

FriendBroadcast::FriendBroadcast(wechat::WeChatContext& ctx, Pacer* pacer)
    : Broadcast(ctx, FriendBroadcastSetup(ctx.Model()), pacer) {}

}  // namespace wxp::marketing

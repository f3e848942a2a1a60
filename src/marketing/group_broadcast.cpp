#include "marketing/group_broadcast.h"

namespace wxp::marketing {

BroadcastSetup GroupBroadcastSetup(state::WindowState& window) {
    return BroadcastSetup{
        .list = BroadcastList::Group,
        .slot = runtime::ThreadSlot::GroupBroadcast,
        .targets = window.model.groups,
        .contents = window.groupContents,
        .enabled = window.groupBroadcastOn,
        .autoRemark = window.groupAutoRemark,
        .removeAfterFailedPicture = true,
    };
}

GroupBroadcast::GroupBroadcast(wechat::WeChatContext& ctx, Pacer* pacer)
    : Broadcast(ctx, GroupBroadcastSetup(ctx.runtime.window), pacer) {}

}  // namespace wxp::marketing

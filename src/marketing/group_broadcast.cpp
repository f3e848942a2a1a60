#include "marketing/group_broadcast.h"

namespace wxp::marketing {

BroadcastSetup GroupBroadcastSetup(domain::Model& model) {
    return BroadcastSetup{
        .list = BroadcastList::Group,
        .slot = runtime::ThreadSlot::GroupBroadcast,
        .targets = model.groups,
        .contents = model.groupContents,
        .removeAfterFailedPicture = true,
    };
}

GroupBroadcast::GroupBroadcast(wechat::WeChatContext& ctx, Pacer* pacer)
    : Broadcast(ctx, GroupBroadcastSetup(ctx.Model()), pacer) {}

}  // namespace wxp::marketing

#include "marketing/group_broadcast.h"

namespace wxp::marketing {

BroadcastSetup GroupBroadcastSetup(state::WindowState& window) {
    return BroadcastSetup{
        .list = BroadcastList::Group,
        .slot = runtime::ThreadSlot::GroupBroadcastThreadId,
        .threadId = &wechat::WebSession::GroupBroadcastThreadId,
        .targets = window.groupList,
        .contents = window.groupContents,
        .enabled = window.groupBroadcastOn,
        .autoRemark = window.groupAutoRemark,
        .interval = window.groupInterval,
        .cycles = window.groupCycles,
        .targetPosition = window.groupPosition,
        .contentPosition = window.groupContentPosition,
        .workName = "群发群",
        .startedLine = "群发群开始运行！\r\n",
        .stoppedLine = "群发群已经停止！\r\n",
        .finishedLine = "群群发已经完成！\r\n",
        .textSentSuffix = "，群发消息成功！\r\n",
        .textFailedSuffix = "，群发消息失败！\r\n",
        .rateLimitStopLine = "连续6次发送过于频繁，群发群已经停止！\r\n",
        .removeAfterFailedPicture = true,
        .pause = StepPause::Always,
    };
}

GroupBroadcast::GroupBroadcast(wechat::WeChatContext& ctx, Pacer* pacer)
    : Broadcast(ctx, GroupBroadcastSetup(ctx.Window()), pacer) {}

}  // namespace wxp::marketing

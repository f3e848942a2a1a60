#include "marketing/friend_broadcast.h"

namespace wxp::marketing {

BroadcastSetup FriendBroadcastSetup(state::WindowState& window) {
    return BroadcastSetup{
        .list = BroadcastList::Friend,
        .slot = runtime::ThreadSlot::FriendBroadcastThreadId,
        .threadId = &wechat::WebSession::FriendBroadcastThreadId,
        .targets = window.friendList,
        .contents = window.friendContents,
        .enabled = window.friendBroadcastOn,
        .autoRemark = window.friendAutoRemark,
        .interval = window.friendInterval,
        .cycles = window.friendCycles,
        .targetPosition = window.friendPosition,
        .contentPosition = window.friendContentPosition,
        .workName = "群发好友",
        .startedLine = "群发好友开始运行！\r\n",
        .stoppedLine = "群发好友已经停止！\r\n",
        .finishedLine = "好友群发已经完成！\r\n",
        .textSentSuffix = "，好友发消息成功！\r\n",
        .textFailedSuffix = "，好友发消息失败！\r\n",
        .rateLimitStopLine = "连续6次发送过于频繁，群发好友已经停止！\r\n",
        .removeAfterFailedPicture = false,
        .pause = StepPause::BeforeLimitedNextStep,
    };
}

FriendBroadcast::FriendBroadcast(wechat::WeChatContext& ctx, Pacer* pacer)
    : Broadcast(ctx, FriendBroadcastSetup(ctx.Window()), pacer) {}

}  // namespace wxp::marketing

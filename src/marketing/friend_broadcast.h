#pragma once

#include "marketing/broadcast_common.h"

namespace wxp::marketing {

// Sends the contents of c_群发超级列表框 to the ticked rows of 好友超级列表框 while c_开启选择框 is
// ticked. With c_自动删除发送失败的群选择框 ticked, a friend whose text fails is taken out of the
// list and a friend whose picture fails is given a "000" remark but kept. There is no pause
// between steps without a cycle limit.
class FriendBroadcast final : public Broadcast {
  public:
    // Without a pacer the waits are exactly the fixed ones, with no cap and no quiet hours.
    explicit FriendBroadcast(wechat::WeChatContext& ctx, Pacer* pacer = nullptr);
};

BroadcastSetup FriendBroadcastSetup(state::WindowState& window);

}  // namespace wxp::marketing

#pragma once

#include "marketing/broadcast_common.h"

namespace wxp::marketing {

// Sends the contents of c_群发超级列表框 to the ticked rows of 好友超级列表框 from the click on
// c_开启选择框 until it is unticked or its rounds are done. With c_自动删除发送失败的群选择框
// ticked, a friend whose text fails is taken out of the list and a friend whose picture fails is
// given a "000" remark but kept.
class FriendBroadcast final : public Broadcast {
  public:
    // Without a pacer the waits are exactly the fixed ones, with no cap and no quiet hours.
    explicit FriendBroadcast(wechat::WeChatContext& ctx, Pacer* pacer = nullptr);
};

BroadcastSetup FriendBroadcastSetup(domain::Model& model);

}  // namespace wxp::marketing

#pragma once

#include "marketing/broadcast_common.h"

namespace wxp::marketing {

// Sends the contents of b_群发超级列表框 to the ticked rows of 群超级列表框 from the click on
// b_开启选择框 until it is unticked or its rounds are done. A group whose text fails is taken out
// of the list when b_自动删除发送失败的群选择框 is ticked; after a failed picture it is also given
// a "000" remark.
class GroupBroadcast final : public Broadcast {
  public:
    // Without a pacer the waits are exactly the fixed ones, with no cap and no quiet hours.
    explicit GroupBroadcast(wechat::WeChatContext& ctx, Pacer* pacer = nullptr);
};

BroadcastSetup GroupBroadcastSetup(domain::Model& model);

}  // namespace wxp::marketing

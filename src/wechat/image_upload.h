#pragma once
// The picture upload and the image message as separate steps, for SendImage and SendPicture.
// Internal to the actions; neither announces its outcome.

#include <string>
#include <string_view>

#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat::detail {

// Uploads `picture` and sends it to `toUserName`, both with one device id. `mediaId` (when
// given) receives the MediaId of an accepted upload, whatever became of the message.
ExchangeResult UploadAndSendImage(WeChatContext& ctx, std::string_view toUserName,
                                  std::string_view picture, std::string* mediaId,
                                  std::string_view clientMsgId = {});

// Sends an image message for a picture uploaded earlier in this login.
ExchangeResult SendImageMessage(WeChatContext& ctx, std::string_view toUserName,
                                std::string_view mediaId, std::string_view clientMsgId = {});

}  // namespace wxp::wechat::detail

#pragma once

#include <string>
#include <string_view>

#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::marketing {

// A flow reply or broadcast content holding this marker stands for a picture: the rest of the
// text, with every marker removed, is the path of the file whose whole content is sent.
inline constexpr std::string_view kPictureMarker = "[图片]";

bool IsPictureContent(std::string_view content);
std::string PicturePath(std::string_view content);

// The whole content of the file at `path` (UTF-8 bytes, as the user typed or chose it). False
// when it is not a regular file, cannot be read, or holds no bytes.
bool ReadPictureFile(const std::string& path, std::string& bytes);

// Sends the picture file through SendPicture: uploaded once per login and its MediaId reused for
// later receivers while the file keeps its size and modification time. A file that cannot be
// read, or is larger than the service takes, is not uploaded (that would only fail on the
// service's side and blame the receiver): a notice names the file and the result is a
// LocalFault.
wechat::ExchangeResult SendPictureFile(wechat::WeChatContext& ctx, std::string_view toUserName,
                                       const std::string& path, std::string_view clientMsgId = {});

}  // namespace wxp::marketing

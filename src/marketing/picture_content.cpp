#include "marketing/picture_content.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "data/text.h"
#include "wechat/actions.h"

namespace wxp::marketing {

bool IsPictureContent(std::string_view content) {
    return ContainsText(content, kPictureMarker);
}

std::string PicturePath(std::string_view content) {
    return ReplaceAll(content, kPictureMarker, "");
}

bool ReadPictureFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path.empty()) return false;
    std::error_code error;
    // A directory opens as a stream on Linux and only fails at the read.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        bytes.clear();
        return false;
    }
    return !bytes.empty();
}

std::string UnreadablePictureLine(std::string_view path) {
    return "图片文件无法读取，未发送：" + std::string(path) + "\r\n";
}

wechat::ExchangeResult SendPictureFile(wechat::WeChatContext& ctx, std::string_view toUserName,
                                       const std::string& path) {
    std::string bytes;
    if (!ReadPictureFile(path, bytes)) {
        ctx.Window().AppendPrompt(UnreadablePictureLine(path));
        return wechat::AnnounceAction(ctx.session.Events(), wechat::ActionKind::Picture, toUserName,
                                      wechat::LocalFaultResult());
    }
    return wechat::SendImage(ctx, toUserName, bytes);
}

}  // namespace wxp::marketing

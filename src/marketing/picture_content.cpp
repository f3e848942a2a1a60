#include "marketing/picture_content.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "data/atomic_file.h"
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
    // Regular files only (a FIFO would hold the sender), and no more than the service takes.
    std::optional<std::string> read = ReadWholeFile(path, kPictureFileLimit);
    if (!read) return false;
    bytes = std::move(*read);
    return !bytes.empty();
}

wechat::ExchangeResult SendPictureFile(wechat::WeChatContext& ctx, std::string_view toUserName,
                                       const std::string& path, std::string_view clientMsgId) {
    auto localFault = [&](const domain::Notice& notice) {
        ctx.Notify(notice);
        return wechat::AnnounceAction(ctx.session.Events(), wechat::ActionKind::Picture, toUserName,
                                      wechat::LocalFaultResult());
    };
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(path);
    const bool regular = !path.empty() && fs::is_regular_file(file, error);
    const std::uintmax_t size = regular ? fs::file_size(file, error) : 0;
    const fs::file_time_type modified =
        regular ? fs::last_write_time(file, error) : fs::file_time_type{};
    if (!regular || error) return localFault(domain::notice::PictureUnreadable{path});
    // The service refuses such a file whoever receives it: not worth an upload.
    if (size > wechat::kMaxPictureBytes) return localFault(domain::notice::PictureTooLarge{path});

    wechat::PictureSource source;
    // A file changed in place gets another size or time, and so another upload.
    source.identity = path + "\n" + std::to_string(size) + "\n" +
                      std::to_string(modified.time_since_epoch().count());
    source.read = [&](std::string& bytes) {
        if (ReadPictureFile(path, bytes)) return true;
        ctx.Notify(domain::notice::PictureUnreadable{path});
        return false;
    };
    return wechat::SendPicture(ctx, toUserName, source, clientMsgId);
}

}  // namespace wxp::marketing

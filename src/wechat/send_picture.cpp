#include "wechat/action_exchange.h"
#include "wechat/actions.h"
#include "wechat/image_upload.h"
#include "wechat/media_cache.h"

namespace wxp::wechat {

namespace {

ExchangeResult UploadOnce(WeChatContext& ctx, std::string_view toUserName,
                          const PictureSource& picture, MediaCache::Lease* lease,
                          std::string_view clientMsgId) {
    std::string bytes;
    if (!picture.read || !picture.read(bytes) || bytes.empty()) return LocalFaultResult();
    std::string mediaId;
    const ExchangeResult result =
        detail::UploadAndSendImage(ctx, toUserName, bytes, &mediaId, clientMsgId);
    if (lease != nullptr && !mediaId.empty()) lease->Store(mediaId);
    return result;
}

ExchangeResult SendWithCache(WeChatContext& ctx, std::string_view toUserName,
                             const PictureSource& picture, std::string_view clientMsgId) {
    if (picture.identity.empty()) return UploadOnce(ctx, toUserName, picture, nullptr, clientMsgId);
    if (ctx.SessionEnded()) return detail::NotSentSessionEnded();
    // Uin and sid together change with every login, and a MediaId lives only as long as it.
    const SessionCredentials cred = ctx.session.Credentials();
    MediaCache::Lease lease =
        ctx.session.Media().Acquire(cred.Uin + "\n" + cred.Sid, picture.identity);
    if (!lease.MediaId().empty()) {
        const ExchangeResult sent =
            detail::SendImageMessage(ctx, toUserName, lease.MediaId(), clientMsgId);
        if (sent.outcome != Outcome::Refused) return sent;
        // The service no longer knows the picture (or never knew it for this receiver): a fresh
        // upload settles which.
        lease.Forget();
    }
    return UploadOnce(ctx, toUserName, picture, &lease, clientMsgId);
}

}  // namespace

ExchangeResult SendPicture(WeChatContext& ctx, std::string_view toUserName,
                           const PictureSource& picture, std::string_view clientMsgId) {
    return AnnounceAction(ctx.session.Events(), ActionKind::Picture, toUserName,
                          SendWithCache(ctx, toUserName, picture, clientMsgId));
}

}  // namespace wxp::wechat

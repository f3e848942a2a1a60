#include <openssl/evp.h>

#include <cstdio>

#include "data/json_document.h"
#include "data/time_stamp.h"
#include "data/url_encoding.h"
#include "net/http_request.h"
#include "wechat/action_exchange.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"
#include "wechat/image_upload.h"
#include "wechat/request_builder.h"

namespace wxp::wechat {

namespace {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    std::string hex;
    hex.reserve(2 * length);
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex.append(pair, 2);
    }
    return hex;
}

// The upload's outcome. A refusal of the upload (a Ret other than a rate limit or a sign-out)
// is about the file, which is the same for every receiver: it must never count against the
// target, so it reads as a reply the program cannot use.
ExchangeResult AsUploadOutcome(ExchangeResult result) {
    if (result.outcome == Outcome::Refused) result.outcome = Outcome::BrokenReply;
    return result;
}

// Worth sending a chunk again: the service may not have seen it, or answered it badly.
// Neither a rate limit nor a sign-out passes by trying again at once.
bool WorthRetry(const ExchangeResult& result) {
    return result.outcome == Outcome::Transport || result.outcome == Outcome::BrokenReply ||
           result.outcome == Outcome::Refused;
}

// One multipart request of the upload. The reply of the file's last (or only) request must name
// the MediaId; the replies to the chunks before it only accept them.
ExchangeResult PostForm(WeChatContext& ctx, net::HttpRequest& request, const WireRequest& form,
                        bool last, std::string& mediaId) {
    if (ctx.SessionEnded()) return detail::NotSentSessionEnded();
    SendWire(request, form);
    JsonDocument reply;
    ExchangeResult result = detail::FinishJsonExchange(ctx, request, &reply);
    // A refused upload may still name a MediaId (a placeholder picture, under a rate limit):
    // only an accepted upload with a MediaId is worth a message.
    if (!result.Ok() || !last) return result;
    if (reply.TypeOf("MediaId") != JsonDocument::Kind::String || reply.GetText("MediaId").empty()) {
        result.outcome = Outcome::BrokenReply;
        return result;
    }
    mediaId = reply.GetText("MediaId");
    return result;
}

// The preflight and the upload of `picture`, in one request up to kUploadChunkBytes, else in
// chunks of that size; `mediaId` receives the MediaId of an accepted upload.
ExchangeResult UploadPicture(WeChatContext& ctx, net::HttpRequest& request,
                             const RequestBuilder& build, const std::string& deviceId,
                             std::string_view toUserName, std::string_view picture,
                             std::string& mediaId) {
    const std::string md5 = Md5Hex(picture);
    if (md5.empty()) return LocalFaultResult();

    // The form carries the pass ticket decoded, as the web page sends it. Credentials that would
    // change the form's layout are not the service's: nothing goes out, not even the preflight.
    const SessionCredentials& cred = build.Credentials();
    const std::string passTicket = UrlDecode(cred.PassTicket, true);
    if (!FormValueAllowed(passTicket) || !FormValueAllowed(cred.DataTicket)) {
        return LocalFaultResult();
    }

    // The browser's cross-origin preflight; its answer changes nothing, but an unreachable
    // service is still worth saying.
    SendWire(request, build.UploadPreflight());
    NoteExchange(ctx, JudgeTransport(request));

    JsonDocument upload;
    upload.SetNumber("UploadType", 2);
    AddBaseRequest(upload, cred, deviceId);
    upload.SetNumber("ClientMediaId", detail::NumberFromText(TimestampText(false, ctx.GetClock())));
    upload.SetNumber("TotalLen", static_cast<double>(picture.size()));
    upload.SetNumber("StartPos", 0);
    upload.SetNumber("DataLen", static_cast<double>(picture.size()));
    upload.SetNumber("MediaType", 4);
    detail::SetVerbatim(upload, "FromUserName", ctx.session.OwnUserName());
    detail::SetVerbatim(upload, "ToUserName", toUserName);
    upload.Set("FileMd5", md5);

    UploadFields fields{std::to_string(picture.size()),
                        {},
                        {},
                        upload.ToText(),
                        cred.DataTicket,
                        passTicket,
                        picture};
    if (picture.size() <= kUploadChunkBytes) {
        return AsUploadOutcome(PostForm(ctx, request, build.Upload(fields), true, mediaId));
    }

    const std::size_t chunks = (picture.size() + kUploadChunkBytes - 1) / kUploadChunkBytes;
    fields.chunks = std::to_string(chunks);
    ExchangeResult result;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        fields.chunk = std::to_string(chunk);
        fields.bytes = picture.substr(chunk * kUploadChunkBytes, kUploadChunkBytes);
        const WireRequest form = build.Upload(fields);
        const bool last = chunk + 1 == chunks;
        result = PostForm(ctx, request, form, last, mediaId);
        if (WorthRetry(result)) result = PostForm(ctx, request, form, last, mediaId);
        if (!result.Ok()) return AsUploadOutcome(result);
    }
    return result;
}

}  // namespace

namespace detail {

ExchangeResult UploadAndSendImage(WeChatContext& ctx, std::string_view toUserName,
                                  std::string_view picture, std::string* uploadedMediaId,
                                  std::string_view clientMsgId) {
    // No bytes means the caller could not read its file: nothing worth uploading.
    if (picture.empty()) return LocalFaultResult();
    if (picture.size() > kMaxPictureBytes) return LocalFaultResult();
    if (ctx.SessionEnded()) return NotSentSessionEnded();
    // The image message carries the same credentials and device id as the upload.
    ActionRequest message(ctx, JsonAction::SendImageMessage);
    const std::string deviceId = NewDeviceId();

    // One request object for the three exchanges, as the browser's page makes them.
    net::HttpRequest request(ctx.session.Transfers());
    std::string mediaId;
    const ExchangeResult uploaded =
        UploadPicture(ctx, request, message.Builder(), deviceId, toUserName, picture, mediaId);
    if (!uploaded.Ok()) {
        // Whatever became of the upload, the message itself never went out.
        ExchangeResult notSent = uploaded;
        notSent.wentOut = false;
        return notSent;
    }
    if (uploadedMediaId != nullptr) *uploadedMediaId = mediaId;

    message.AddBaseRequest(deviceId);
    SetOutgoingMessage(message.Body(), ctx.GetClock(), MsgType::Image, "MediaId", mediaId,
                       ctx.session.OwnUserName(), toUserName, clientMsgId);
    return message.Send(request);
}

ExchangeResult SendImageMessage(WeChatContext& ctx, std::string_view toUserName,
                                std::string_view mediaId, std::string_view clientMsgId) {
    ActionRequest message(ctx, JsonAction::SendImageMessage);
    message.AddBaseRequest(NewDeviceId());
    SetOutgoingMessage(message.Body(), ctx.GetClock(), MsgType::Image, "MediaId", mediaId,
                       ctx.session.OwnUserName(), toUserName, clientMsgId);
    return message.Send();
}

}  // namespace detail

ExchangeResult SendImage(WeChatContext& ctx, std::string_view toUserName, std::string_view picture,
                         std::string_view clientMsgId) {
    return AnnounceAction(
        ctx.session.Events(), ActionKind::Picture, toUserName,
        detail::UploadAndSendImage(ctx, toUserName, picture, nullptr, clientMsgId));
}

}  // namespace wxp::wechat

#include <openssl/evp.h>

#include <cstdio>
#include <initializer_list>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/time_stamp.h"
#include "data/url_encoding.h"
#include "net/http_request.h"
#include "wechat/action_exchange.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"
#include "wechat/client_headers.h"
#include "wechat/image_upload.h"

namespace wxp::wechat {

namespace {

constexpr std::string_view kBoundary = "----WebKitFormBoundaryRVBoUr68fsPbK733";

// The form the service's web page sends for one picture. Everything in it is ASCII except the
// date words, which have always gone out in GBK; UploadTemplate gives those bytes.
constexpr std::string_view kTemplateUtf8 =
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"id\"\r\n"
    "\r\n"
    "WU_FILE_0\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"name\"\r\n"
    "\r\n"
    "send.png\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"type\"\r\n"
    "\r\n"
    "image/png\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"lastModifiedDate\"\r\n"
    "\r\n"
    "Mon Jun 13 2016 19:58:34 GMT+0800 (中国标准时间)\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"size\"\r\n"
    "\r\n"
    "[size]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"mediatype\"\r\n"
    "\r\n"
    "pic\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"uploadmediarequest\"\r\n"
    "\r\n"
    "[uploadmediarequest]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"webwx_data_ticket\"\r\n"
    "\r\n"
    "[webwx_data_ticket]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"pass_ticket\"\r\n"
    "\r\n"
    "[pass_ticket]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"filename\"; filename=\"send.png\"\r\n"
    "Content-Type: image/png\r\n"
    "\r\n"
    "[img]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733--\r\n";

const std::string& UploadTemplate() {
    static const std::string gbk = Utf8ToGbk(kTemplateUtf8);
    return gbk;
}

// The same form for one chunk of a larger file: the web page puts the chunk count and the
// chunk's 0-based index before "mediatype"; "size" and the upload request stay the whole file's.
const std::string& ChunkTemplate() {
    static const std::string gbk = [] {
        std::string form = UploadTemplate();
        const std::string mediaType =
            "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
            "Content-Disposition: form-data; name=\"mediatype\"";
        const std::size_t at = form.find(mediaType);
        if (at == std::string::npos) return std::string();
        form.insert(at,
                    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
                    "Content-Disposition: form-data; name=\"chunks\"\r\n"
                    "\r\n"
                    "[chunks]\r\n"
                    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
                    "Content-Disposition: form-data; name=\"chunk\"\r\n"
                    "\r\n"
                    "[chunk]\r\n");
        return form;
    }();
    return gbk;
}

struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// The template with each placeholder replaced by its value in one pass, so a value can never
// be taken for a placeholder, and the picture is copied only once.
std::string FillTemplate(const std::string& form, std::initializer_list<Placeholder> values) {
    std::size_t extra = 0;
    for (const Placeholder& p : values) extra += p.value.size();
    std::string out;
    out.reserve(form.size() + extra);
    std::size_t pos = 0;
    while (pos < form.size()) {
        const std::size_t open = form.find('[', pos);
        if (open == std::string::npos) break;
        const Placeholder* hit = nullptr;
        for (const Placeholder& p : values) {
            if (form.compare(open, p.name.size(), p.name) == 0) {
                hit = &p;
                break;
            }
        }
        out.append(form, pos, open - pos);
        if (hit != nullptr) {
            out.append(hit->value);
            pos = open + hit->name.size();
        } else {
            out.push_back('[');
            pos = open + 1;
        }
    }
    if (pos < form.size()) out.append(form, pos, std::string::npos);
    return out;
}

// A form value may hold anything but a line break or a NUL: a CR LF followed by the boundary
// would start a form part of its own, and a value cannot be escaped inside a form.
bool FormValueAllowed(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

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

const std::string kUploadPath = "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json";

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
ExchangeResult PostForm(WeChatContext& ctx, net::HttpRequest& request, const std::string& address,
                        const std::string& body, bool last, std::string& mediaId) {
    if (ctx.session.SessionEnded) return detail::NotSentSessionEnded();
    // The upload host reads the data ticket from the form, not from cookies.
    request.Open("POST", address);
    request.SetHeaders("Content-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
                       "\r\nContent-Length: " + std::to_string(body.size()));
    request.SendBytes(body);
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
                             const SessionCredentials& cred, const std::string& deviceId,
                             std::string_view toUserName, std::string_view picture,
                             std::string& mediaId) {
    const std::string& form =
        picture.size() > kUploadChunkBytes ? ChunkTemplate() : UploadTemplate();
    if (form.empty()) return LocalFaultResult();
    const std::string md5 = Md5Hex(picture);
    if (md5.empty()) return LocalFaultResult();

    // The form carries the pass ticket decoded, as the web page sends it. Credentials that would
    // change the form's layout are not the service's: nothing goes out, not even the preflight.
    const std::string passTicket = UrlDecode(cred.PassTicket, true);
    if (!FormValueAllowed(passTicket) || !FormValueAllowed(cred.DataTicket)) {
        return LocalFaultResult();
    }

    WebSession& session = ctx.session;
    const std::string webHost = session.WebHost();

    // The browser's cross-origin preflight; its answer changes nothing, but an unreachable
    // service is still worth saying.
    request.Open("OPTIONS", "https://" + FileHostOf(ctx.endpoints, ctx.endpoints.DefaultWebHost) +
                                kUploadPath);
    SetClientHeaders(request);
    request.SendTextBody();
    NoteExchange(ctx, JudgeTransport(request));

    const std::string size = std::to_string(picture.size());
    JsonDocument upload;
    upload.SetNumber("UploadType", 2);
    detail::SetBaseRequest(upload, cred, deviceId);
    upload.SetNumber("ClientMediaId", detail::NumberFromText(TimestampText(false, ctx.GetClock())));
    upload.SetNumber("TotalLen", static_cast<double>(picture.size()));
    upload.SetNumber("StartPos", 0);
    upload.SetNumber("DataLen", static_cast<double>(picture.size()));
    upload.SetNumber("MediaType", 4);
    detail::SetVerbatim(upload, "FromUserName", session.OwnUserName());
    detail::SetVerbatim(upload, "ToUserName", toUserName);
    upload.Set("FileMd5", md5);

    const std::string uploadJson = upload.ToText();
    const std::string address = "https://" + FileHostOf(ctx.endpoints, webHost) + kUploadPath;

    if (picture.size() <= kUploadChunkBytes) {
        const std::string body = FillTemplate(form, {{"[size]", size},
                                                     {"[uploadmediarequest]", uploadJson},
                                                     {"[webwx_data_ticket]", cred.DataTicket},
                                                     {"[pass_ticket]", passTicket},
                                                     {"[img]", picture}});
        return AsUploadOutcome(PostForm(ctx, request, address, body, true, mediaId));
    }

    const std::size_t chunks = (picture.size() + kUploadChunkBytes - 1) / kUploadChunkBytes;
    const std::string chunkCount = std::to_string(chunks);
    ExchangeResult result;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        const std::string index = std::to_string(chunk);
        const std::string body = FillTemplate(
            form, {{"[size]", size},
                   {"[chunks]", chunkCount},
                   {"[chunk]", index},
                   {"[uploadmediarequest]", uploadJson},
                   {"[webwx_data_ticket]", cred.DataTicket},
                   {"[pass_ticket]", passTicket},
                   {"[img]", picture.substr(chunk * kUploadChunkBytes, kUploadChunkBytes)}});
        const bool last = chunk + 1 == chunks;
        result = PostForm(ctx, request, address, body, last, mediaId);
        if (WorthRetry(result)) result = PostForm(ctx, request, address, body, last, mediaId);
        if (!result.Ok()) return AsUploadOutcome(result);
    }
    return result;
}

}  // namespace

namespace detail {

ExchangeResult UploadAndSendImage(WeChatContext& ctx, std::string_view toUserName,
                                  std::string_view picture, std::string* uploadedMediaId) {
    // No bytes means the caller could not read its file: nothing worth uploading.
    if (picture.empty()) return LocalFaultResult();
    if (picture.size() > kMaxPictureBytes) return LocalFaultResult();
    if (ctx.session.SessionEnded) return NotSentSessionEnded();
    // The image message carries the same credentials and device id as the upload.
    ActionRequest message(ctx, JsonAction::SendImageMessage);
    const std::string deviceId = NewDeviceId();

    // One request object for the three exchanges, as the browser's page makes them.
    net::HttpRequest request(ctx.session.Transfers());
    std::string mediaId;
    const ExchangeResult uploaded =
        UploadPicture(ctx, request, message.Credentials(), deviceId, toUserName, picture, mediaId);
    if (!uploaded.Ok()) return uploaded;
    if (uploadedMediaId != nullptr) *uploadedMediaId = mediaId;

    message.AddBaseRequest(deviceId);
    SetOutgoingMessage(message.Body(), ctx.GetClock(), MsgType::Image, "MediaId", mediaId,
                       ctx.session.OwnUserName(), toUserName);
    return message.Send(request);
}

ExchangeResult SendImageMessage(WeChatContext& ctx, std::string_view toUserName,
                                std::string_view mediaId) {
    ActionRequest message(ctx, JsonAction::SendImageMessage);
    message.AddBaseRequest(NewDeviceId());
    SetOutgoingMessage(message.Body(), ctx.GetClock(), MsgType::Image, "MediaId", mediaId,
                       ctx.session.OwnUserName(), toUserName);
    return message.Send();
}

}  // namespace detail

ExchangeResult SendImage(WeChatContext& ctx, std::string_view toUserName,
                         std::string_view picture) {
    return AnnounceAction(ctx.session.Events(), ActionKind::Picture, toUserName,
                          detail::UploadAndSendImage(ctx, toUserName, picture, nullptr));
}

}  // namespace wxp::wechat

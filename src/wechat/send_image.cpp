#include <openssl/evp.h>

#include <array>
#include <cstdio>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/time_stamp.h"
#include "data/url_encoding.h"
#include "net/http_request.h"
#include "wechat/action_exchange.h"
#include "wechat/action_support.h"
#include "wechat/actions.h"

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

struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// The template with each placeholder replaced by its value in one pass, so a value can never
// be taken for a placeholder, and the picture is copied only once.
std::string FillTemplate(const std::string& form, const std::array<Placeholder, 5>& values) {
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

// The upload and the image message; SendImage announces how they ended.
ExchangeResult UploadAndSendImage(WeChatContext& ctx, std::string_view toUserName,
                                  std::string_view picture) {
    // No bytes means the caller could not read its file: nothing worth uploading.
    if (picture.empty()) return LocalFaultResult();
    const std::string& form = UploadTemplate();
    if (form.empty()) return LocalFaultResult();
    const std::string md5 = Md5Hex(picture);
    if (md5.empty()) return LocalFaultResult();

    WebSession& session = ctx.session;
    if (session.SessionEnded) return detail::NotSentSessionEnded();
    // The image message carries the same credentials and device id as the upload.
    detail::ActionRequest message(ctx, detail::JsonAction::SendImageMessage);
    const SessionCredentials& cred = message.Credentials();
    const std::string webHost = session.WebHost();
    const std::string ownUserName = session.OwnUserName();
    const std::string uploadPath = "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json";

    // One request object for the three exchanges, as the browser's page makes them.
    net::HttpRequest request;

    // The browser's cross-origin preflight; its answer changes nothing, but an unreachable
    // service is still worth saying.
    request.Open("OPTIONS",
                 "https://" + FileHostOf(ctx.endpoints, ctx.endpoints.DefaultWebHost) + uploadPath);
    request.SetHeadersWithDefaults();
    request.SendTextBody();
    NoteExchange(ctx, JudgeTransport(request));

    const std::string deviceId = detail::NewDeviceId();
    const std::string size = std::to_string(picture.size());

    JsonDocument upload;
    upload.SetNumber("UploadType", 2);
    detail::SetBaseRequest(upload, cred, deviceId);
    upload.SetNumber("ClientMediaId", detail::NumberFromText(TimestampText(false, ctx.GetClock())));
    upload.SetNumber("TotalLen", static_cast<double>(picture.size()));
    upload.SetNumber("StartPos", 0);
    upload.SetNumber("DataLen", static_cast<double>(picture.size()));
    upload.SetNumber("MediaType", 4);
    detail::SetVerbatim(upload, "FromUserName", ownUserName);
    detail::SetVerbatim(upload, "ToUserName", toUserName);
    upload.Set("FileMd5", md5);

    const std::string uploadJson = upload.ToText();
    const std::string passTicket = UrlDecode(cred.PassTicket, true);
    const std::string body = FillTemplate(form, {{{"[size]", size},
                                                  {"[uploadmediarequest]", uploadJson},
                                                  {"[webwx_data_ticket]", cred.DataTicket},
                                                  {"[pass_ticket]", passTicket},
                                                  {"[img]", picture}}});

    if (session.SessionEnded) return detail::NotSentSessionEnded();
    // The upload host reads the data ticket from the form, not from cookies.
    request.Open("POST", "https://" + FileHostOf(ctx.endpoints, webHost) + uploadPath);
    request.SetHeaders("Content-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
                       "\r\nContent-Length: " + std::to_string(body.size()));
    request.SendBytes(body);
    JsonDocument reply;
    ExchangeResult uploaded = detail::FinishJsonExchange(ctx, request, &reply);
    // A refused upload may still name a MediaId (a placeholder picture, under a rate limit):
    // only an accepted upload with a MediaId is worth a message.
    if (!uploaded.Ok()) return uploaded;
    if (reply.TypeOf("MediaId") != JsonDocument::kString || reply.GetText("MediaId").empty()) {
        uploaded.outcome = Outcome::BrokenReply;
        return uploaded;
    }
    const std::string mediaId = reply.GetText("MediaId");

    message.AddBaseRequest(deviceId);
    detail::SetOutgoingMessage(message.Body(), ctx.GetClock(), 3, "MediaId", mediaId, ownUserName,
                               toUserName);
    return message.Send(request);
}

}  // namespace

ExchangeResult SendImage(WeChatContext& ctx, std::string_view toUserName,
                         std::string_view picture) {
    return AnnounceAction(ctx.session.Events(), ActionKind::Picture, toUserName,
                          UploadAndSendImage(ctx, toUserName, picture));
}

}  // namespace wxp::wechat

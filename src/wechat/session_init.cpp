#include "wechat/session_init.h"

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/text.h"
#include "net/cookie_jar.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

namespace {

// The service answers webwxinit only for this fixed r; it is not a nonce.
constexpr const char* kInitR = "1985536057";

// The chats the group list must learn about: the reply's chat list from after its
// "filehelper," entry, with every group named anywhere in the reply that the list lacks put
// in front.
std::string ChatsFromInitReply(std::string_view reply) {
    return detail::PrependNamedGroups(reply, ExtractBetween(reply, "filehelper,", ",\""));
}

}  // namespace

bool InitSession(WeChatContext& ctx, std::string& nickName, std::string& headImage) {
    WebSession& session = ctx.session;
    const std::string redirect = session.RedirectUrl();
    if (redirect.empty()) return false;

    net::HttpRequest request;

    request.Open("GET", redirect + "&fun=new&version=v2&lang=zh_CN");
    request.SetHeadersWithDefaults();
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody();
    const std::string credentialXml = request.ResponseText();
    session.CookieJar().Merge(request.ResponseCookies());

    SessionCredentials cred;
    cred.Uin = ExtractBetween(credentialXml, "<wxuin>", "</wxuin>");
    cred.Sid = ExtractBetween(credentialXml, "<wxsid>", "</wxsid>");
    cred.Skey = ExtractBetween(credentialXml, "<skey>", "</skey>");
    cred.PassTicket = ExtractBetween(credentialXml, "<pass_ticket>", "</pass_ticket>");
    // Read as a cookie, not cut up to the next ";": the ticket is often the jar's last pair,
    // and the picture upload cannot work without it.
    cred.DataTicket = net::ReadCookie(session.CookieJar().Text(), "webwx_data_ticket");
    session.SetCredentials(cred);

    // The template's plain substitution, in its order; the service's own values go back to it
    // unchanged.
    std::string body =
        R"({"BaseRequest":{"Uin":"[wxuin]","Sid":"[wxsid]","Skey":"[skey]","DeviceID":"[deviceid]"}})";
    body = ReplaceAll(body, "[wxuin]", cred.Uin);
    body = ReplaceAll(body, "[wxsid]", cred.Sid);
    body = ReplaceAll(body, "[skey]", cred.Skey);
    body = ReplaceAll(body, "[deviceid]", detail::NewDeviceId());

    const std::string webHost = session.WebHost();
    request.Open("POST", "https://" + webHost + "/cgi-bin/mmwebwx-bin/webwxinit?r=" + kInitR +
                             "&lang=zh_CN&pass_ticket=" + cred.PassTicket);
    request.SetHeaders(JsonHeaderBlock(webHost));
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body);
    session.CookieJar().Merge(request.ResponseCookies());
    const std::string reply = Utf8BytesToLocal(request.ResponseBody());

    // A fresh session's key, never appended to an earlier one's.
    JsonDocument doc;
    doc.Parse(reply);
    const std::string syncKey = detail::SyncKeyText(doc);
    session.SetSyncKeyText(syncKey);
    if (syncKey.empty()) return false;

    const std::string user = ExtractBetween(reply, "User\": {", "}");
    const std::string headPath = ExtractBetween(user, "HeadImgUrl\": \"", "\"");
    request.Open("GET", "https://" + webHost + headPath);
    request.SetHeadersWithDefaults();
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody();
    headImage = request.ResponseBody();

    std::string nick = NameFromReply(user, "NickName\": \"");
    session.SetOwnUserName(ExtractBetween(user, "UserName\": \"", "\""));
    if (nick.empty()) return false;
    nickName = nick;

    session.SetChatsToRefresh(ChatsFromInitReply(reply));

    return !cred.Uin.empty() && !cred.Sid.empty() && !cred.Skey.empty() && !cred.PassTicket.empty();
}

}  // namespace wxp::wechat

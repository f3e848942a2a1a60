#include "wechat/request_builder.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "data/text.h"
#include "data/time_stamp.h"
#include "data/url_encoding.h"
#include "wechat/action_support.h"
#include "wechat/client_headers.h"
#include "wechat/wechat_context.h"
#include "wechat/wire_escape.h"

namespace wxp::wechat {

namespace {

constexpr std::string_view kBin = "/cgi-bin/mmwebwx-bin/";
constexpr std::string_view kUploadPath = "/cgi-bin/mmwebwx-bin/webwxuploadmedia?f=json";
// The login service rejects polls without this fixed number; it is not a nonce.
constexpr std::string_view kPollR = "1985526838";
// The service answers webwxinit only for this fixed r; it is not a nonce.
constexpr std::string_view kInitR = "1985536057";

// How a value is written into a query. Each request keeps the form its own web page used,
// since the service reads them so; every form escapes whatever could end the value, so no
// value taken from a reply can add a key of its own.
enum class Escape {
    Kept,          // the service's credential characters as they came (QueryValueText)
    EncodedAgain,  // letters, digits, "-" and "." kept, everything else encoded ("%" too)
    EveryByte,     // letters and digits kept, every other byte encoded
    AtEncoded,     // as Kept, with "@" encoded as well
};

std::string Escaped(std::string_view value, Escape escape) {
    switch (escape) {
        case Escape::Kept:
            return QueryValueText(value);
        case Escape::EncodedAgain:
            return UrlEncode(value, true, true);
        case Escape::EveryByte:
            return UrlEncodeUtf8(value);
        case Escape::AtEncoded:
            return ReplaceAll(QueryValueText(value), "@", "%40");
    }
    return QueryValueText(value);
}

struct Param {
    std::string_view key;
    std::string_view value;
    Escape escape = Escape::Kept;
};

// "https://" + host + path, then each parameter in order; `path` may hold a fixed query.
class Url {
  public:
    Url(std::string_view host, std::string_view path)
        : text_("https://" + std::string(host) + std::string(path)) {}
    Url(std::string_view host, std::string_view path, std::initializer_list<Param> params)
        : Url(host, path) {
        for (const Param& p : params) Add(p);
    }

    Url& Add(const Param& p) {
        text_ += text_.find('?') == std::string::npos ? "?" : "&";
        text_ += p.key;
        text_ += "=";
        text_ += Escaped(p.value, p.escape);
        return *this;
    }
    std::string Text() && { return std::move(text_); }

  private:
    std::string text_;
};

std::string BinPath(std::string_view name) {
    return std::string(kBin) + std::string(name);
}

// What the service's web page sends from its own page: its standard lines with the address
// itself as Referer, or, for requests the page makes in the background, the web host's root.
std::string PageHeaders(std::string_view address) {
    return ClientHeaderBlock({}, address);
}

std::string BackgroundHeaders(std::string_view address, std::string_view webHost) {
    return ClientHeaderBlock("Referer: https://" + std::string(webHost) + "/", address);
}

struct ActionRoute {
    JsonAction action;
    std::string_view path;  // after the web host, with any fixed query
    bool stampFirst;        // "r=" and the millisecond time stamp before the pass ticket
    bool passTicket;        // a pass_ticket parameter at all
    Escape passTicketEscape;
    bool jsonHeaders;  // the six lines of JsonHeaderBlock; else the page's lines
};

// Every JSON action's address and header form, as the web page makes each.
constexpr ActionRoute kActionRoutes[] = {
    {JsonAction::SendText, "/cgi-bin/mmwebwx-bin/webwxsendmsg", false, true, Escape::Kept, true},
    {JsonAction::AcceptFriend, "/cgi-bin/mmwebwx-bin/webwxverifyuser", true, true,
     Escape::EncodedAgain, false},
    {JsonAction::SendImageMessage, "/cgi-bin/mmwebwx-bin/webwxsendmsgimg?fun=async&f=json", false,
     true, Escape::Kept, false},
    {JsonAction::InviteMember, "/cgi-bin/mmwebwx-bin/webwxupdatechatroom?fun=invitemember", false,
     true, Escape::Kept, false},
    {JsonAction::SetRemarkName, "/cgi-bin/mmwebwx-bin/webwxoplog", false, false, Escape::Kept,
     false},
};

const ActionRoute& RouteOf(JsonAction action) {
    for (const ActionRoute& route : kActionRoutes) {
        if (route.action == action) return route;
    }
    return kActionRoutes[0];  // every action has its row
}

}  // namespace

void SendWire(net::HttpRequest& request, const WireRequest& wire) {
    request.Open(wire.method, wire.address);
    request.SetHeaders(wire.headers);
    if (wire.withCookies) request.SetCookies(wire.cookies);
    request.SendTextBody(wire.body);
}

void AddBaseRequest(JsonDocument& doc, const SessionCredentials& cred, std::string_view deviceId,
                    UinAs uin) {
    doc.Set("BaseRequest", "", true);
    if (uin == UinAs::Number) {
        doc.SetNumber("BaseRequest.Uin", detail::NumberFromText(cred.Uin));
    } else {
        detail::SetVerbatim(doc, "BaseRequest.Uin", cred.Uin);
    }
    detail::SetVerbatim(doc, "BaseRequest.Sid", cred.Sid);
    detail::SetVerbatim(doc, "BaseRequest.Skey", cred.Skey);
    detail::SetVerbatim(doc, "BaseRequest.DeviceID", deviceId);
}

RequestBuilder::RequestBuilder(WeChatContext& ctx)
    : session_(ctx.session),
      endpoints_(ctx.endpoints),
      clock_(ctx.GetClock()),
      cred_(ctx.session.Credentials()),
      webHost_(ctx.session.WebHost()),
      pushHost_(ctx.session.PushHost()) {}

WireRequest RequestBuilder::Make(std::string_view method, std::string address, std::string headers,
                                 std::string body) const {
    return WireRequest{std::string(method),         std::move(address), std::move(headers), true,
                       session_.CookieJar().Text(), std::move(body)};
}

WireRequest RequestBuilder::FirstVisit() const {
    std::string address = Url(endpoints_.DefaultWebHost, "/").Text();
    std::string headers = PageHeaders(address);
    // Nothing of an earlier session goes along: the first visit starts the jar over.
    return WireRequest{"GET", std::move(address), std::move(headers), false, {}, {}};
}

WireRequest RequestBuilder::JsLogin() const {
    // The redirect address as the page writes it: the configured host itself, the rest encoded.
    const std::string redirect = "https%3A%2F%2F" + endpoints_.DefaultWebHost +
                                 "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage";
    const std::string address =
        Url(endpoints_.LoginHost, "/jslogin?appid=wx782c26e4c19acffb").Text() +
        "&redirect_uri=" + redirect + "&fun=new&lang=zh_CN&_=" + TimestampText(false, clock_);
    return Make("GET", address, PageHeaders(address));
}

WireRequest RequestBuilder::QrImage() const {
    const std::string address =
        Url(endpoints_.QrImageHost, "/qrcode/" + QueryValueText(session_.Uuid())).Text();
    return Make("GET", address, PageHeaders(address));
}

WireRequest RequestBuilder::LoginPoll() const {
    const std::string uuid = session_.Uuid();
    const std::string stamp = TimestampText(false, clock_);
    const std::string address =
        Url(endpoints_.LoginHost, BinPath("login"),
            {{"loginicon", "true"}, {"uuid", uuid}, {"tip", "0"}, {"r", kPollR}, {"_", stamp}})
            .Text();
    return Make("GET", address, BackgroundHeaders(address, endpoints_.DefaultWebHost));
}

WireRequest RequestBuilder::CredentialPage(std::string_view redirect) const {
    const std::string address = std::string(redirect) + "&fun=new&version=v2&lang=zh_CN";
    return Make("GET", address, PageHeaders(address));
}

WireRequest RequestBuilder::PushLogin() const {
    const std::string uin = session_.Uin();
    const std::string address = Url(webHost_, BinPath("webwxpushloginurl"), {{"uin", uin}}).Text();
    return Make("GET", address, BackgroundHeaders(address, webHost_));
}

WireRequest RequestBuilder::Init(std::string_view deviceId) const {
    JsonDocument body;
    AddBaseRequest(body, cred_, deviceId, UinAs::Text);
    return Make("POST",
                Url(webHost_, BinPath("webwxinit"),
                    {{"r", kInitR}, {"lang", "zh_CN"}, {"pass_ticket", cred_.PassTicket}})
                    .Text(),
                JsonHeaderBlock(webHost_), body.ToText());
}

WireRequest RequestBuilder::HeadImage(std::string_view path) const {
    const std::string address = Url(webHost_, path).Text();
    return Make("GET", address, PageHeaders(address));
}

WireRequest RequestBuilder::Contacts() const {
    const std::string stamp = TimestampText(false, clock_);
    const std::string address = Url(webHost_, BinPath("webwxgetcontact"),
                                    {{"lang", "zh_CN"},
                                     {"pass_ticket", cred_.PassTicket},
                                     {"r", stamp},
                                     {"seq", "0"},
                                     {"skey", cred_.Skey}})
                                    .Text();
    return Make("GET", address, PageHeaders(address));
}

WireRequest RequestBuilder::BatchContacts(std::string_view names, std::string_view deviceId) const {
    JsonDocument body;
    AddBaseRequest(body, cred_, deviceId);
    body.SetNumber("Count", 0);
    body.Set("List", "[]", true);
    long count = 0;
    for (const std::string& item : SplitText(names, ",")) {
        if (!ContainsText(item, "@@")) continue;
        // The web page names the first group's encrypted id and the others' plain id.
        JsonDocument entry;
        detail::SetVerbatim(entry, "UserName", item);
        entry.Set(count == 0 ? "EncryChatRoomId" : "ChatRoomId", "");
        body.Push(entry.ToText(), "List", true);
        ++count;
    }
    body.SetNumber("Count", static_cast<double>(count));

    const std::string stamp = TimestampText(false, clock_);
    const std::string address = Url(webHost_, BinPath("webwxbatchgetcontact"),
                                    {{"type", "ex"},
                                     {"r", stamp},
                                     {"lang", "zh_CN"},
                                     {"pass_ticket", cred_.PassTicket, Escape::EveryByte}})
                                    .Text();
    return Make("POST", address, PageHeaders(address), body.ToText());
}

WireRequest RequestBuilder::SyncCheck(std::string_view syncKey, std::string_view deviceId,
                                      long long offset) const {
    const std::string r = TimestampText(false, clock_);
    const std::string stamp = std::to_string(std::stoll(TimestampText(false, clock_)) - offset);
    const std::string address = Url(pushHost_, BinPath("synccheck"),
                                    {{"r", r},
                                     {"skey", cred_.Skey, Escape::AtEncoded},
                                     {"sid", cred_.Sid, Escape::EveryByte},
                                     {"uin", cred_.Uin},
                                     {"deviceid", deviceId},
                                     {"synckey", syncKey},
                                     {"_", stamp}})
                                    .Text();
    return Make("GET", address, BackgroundHeaders(address, webHost_));
}

WireRequest RequestBuilder::Sync(std::string_view syncKey, std::string_view deviceId,
                                 std::string_view rr) const {
    JsonDocument body;
    AddBaseRequest(body, cred_, deviceId);
    body.Set("SyncKey", "", true);
    body.SetNumber("SyncKey.Count", CountOccurrences(syncKey, "_"));
    body.Set("SyncKey.List", "[]", true);
    for (const std::string& pair : SplitText(syncKey, "|")) {
        JsonDocument element;
        element.SetNumber("Key", detail::NumberFromText(TextBeforeFirst(pair, "_")));
        element.SetNumber("Val", detail::NumberFromText(TextAfterLast(pair, "_")));
        body.Push(element.ToText(), "SyncKey.List", true);
    }
    body.SetNumber("rr", detail::NumberFromText(rr));

    const std::string address = Url(webHost_, BinPath("webwxsync"),
                                    {{"sid", cred_.Sid},
                                     {"skey", cred_.Skey},
                                     {"lang", "zh_CN"},
                                     {"pass_ticket", cred_.PassTicket}})
                                    .Text();
    return Make("POST", address, PageHeaders(address), body.ToText());
}

WireRequest RequestBuilder::Action(JsonAction action, const JsonDocument& body) const {
    const ActionRoute& route = RouteOf(action);
    Url url(webHost_, route.path);
    const std::string stamp = TimestampText(false, clock_);
    if (route.stampFirst) url.Add({"r", stamp});
    if (route.passTicket) url.Add({"pass_ticket", cred_.PassTicket, route.passTicketEscape});
    const std::string address = std::move(url).Text();
    return Make("POST", address,
                route.jsonHeaders ? JsonHeaderBlock(webHost_) : PageHeaders(address),
                body.ToText());
}

WireRequest RequestBuilder::UploadPreflight() const {
    // The browser asks the default web host's upload host, whichever host the session is on.
    std::string address =
        Url(FileHostOf(endpoints_, endpoints_.DefaultWebHost), kUploadPath).Text();
    std::string headers = PageHeaders(address);
    return WireRequest{"OPTIONS", std::move(address), std::move(headers), false, {}, {}};
}

WireRequest RequestBuilder::Upload(const UploadFields& fields) const {
    // The upload host reads the data ticket from the form, not from cookies.
    std::string body = UploadFormBody(fields);
    std::string headers =
        "Content-Type: multipart/form-data; boundary=" + std::string(kUploadBoundary) +
        "\r\nContent-Length: " + std::to_string(body.size());
    return WireRequest{"POST",
                       Url(FileHostOf(endpoints_, webHost_), kUploadPath).Text(),
                       std::move(headers),
                       false,
                       {},
                       std::move(body)};
}

}  // namespace wxp::wechat

/*
 * HTTP handlers for the login flow of the simulated service. JsLogin creates a QR login with a
 * uuid, QrImage serves its code, and LoginPoll long-polls its state and finally hands out a
 * redirect carrying a ticket. LoginPage trades that ticket for a new session, its cookies and a
 * first status-notify message, and PushLogin starts an already-scanned login for an account with a
 * live earlier session. Every handler reads and changes the shared logins, sessions, account and
 * crafted values under `mu`. Most call Changed() after a change, and values set through Craft
 * override the random ones.
 */
#include "sim/images.h"
#include "sim/service_impl.h"

namespace wxp::sim {

namespace {

// Alphabet for QR login uuids.
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Alphabet for sids and data and auth tickets.
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Alphabet for the pieces of a pass ticket.
constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The appid that JsLogin requires in the query.
constexpr const char* kAppId = "wx782c26e4c19acffb";
// Body of the refusal sent by LoginPage when `refused` is set.
constexpr const char* kRefusal =
    "为了你的帐号安全，此微信号不能登录网页微信。你可以使用Windows微信或Mac微信在电脑端登录。"
    "Windows微信下载地址：https://pc.weixin.qq.com  Mac微信下载地址：https://mac.weixin.qq.com";

void JavaScriptReply(Reply& out, std::string body) {
    out.contentType = "text/javascript";
    out.body = std::move(body);
}

// Maps a login state to the code the poll reports; the trailing return covers values outside the
// enumerators.
int StateCode(LoginState state) {
    switch (state) {
        case LoginState::Waiting:
            return 408;
        case LoginState::Scanned:
            return 201;
        case LoginState::Confirmed:
            return 200;
        case LoginState::Expired:
            return 400;
    }
    return 400;
}

}  // namespace

void Service::Impl::FirstVisit(Call& call, Reply& out) {
    out.contentType = "text/html; charset=utf-8";
    out.body =
        "<!doctype html><html><head><title>微信网页版</title></head>"
        "<body ng-controller=\"appController\"><div class=\"main\"></div></body></html>";
    // Sets only the language cookie, scoped to the host the request named.
    out.headers.emplace_back("Set-Cookie", "mm_lang=zh_CN; Domain=" + call.hostName + "; Path=/");
}

void Service::Impl::JsLogin(Call& call, Reply& out) {
    out.contentType = "text/javascript";
    out.secondContentType = "text/html; charset=gbk";
    out.headers.emplace_back("Cache-Control", "no-cache, must-revalidate");
    // A nonzero forcedRet is answered as-is without creating a login; a wrong appid gives 400.
    int code = call.forcedRet;
    if (code == 0 && Lookup(call.query, "appid") != kAppId) code = 400;
    if (code != 0) {
        out.body = "window.QRLogin.code = " + std::to_string(code) + ";";
        return;
    }
    std::lock_guard lock(mu);
    QrLogin login;
    // A random uuid is 12 characters (10 plus "=="); a crafted uuid is reused for every login made
    // while it is set.
    login.uuid = crafted.uuid.empty() ? RandomText(kUrlSafe, 10) + "==" : crafted.uuid;
    const std::string lang = Lookup(call.query, "lang");
    // Without a lang parameter the login keeps its default language.
    if (!lang.empty()) login.lang = lang;
    out.body = "window.QRLogin.code = 200; window.QRLogin.uuid = \"" + login.uuid + "\";";
    logins.push_back(std::move(login));
    Changed();
}

void Service::Impl::QrImage(Call& call, Reply& out) {
    out.contentType = "image/jpeg";
    if (call.forcedRet != 0) return;
    // Everything after "/qrcode/" is taken as the uuid.
    const std::string uuid = call.req.path.substr(std::string("/qrcode/").size());
    {
        std::lock_guard lock(mu);
        const bool known = std::any_of(logins.begin(), logins.end(),
                                       [&](const QrLogin& l) { return l.uuid == uuid; });
        // The lock is released before the image is drawn, so encoding does not hold up other
        // handlers.
        if (!known) {
            out.status = 404;
            out.contentType = "text/html";
            return;
        }
    }
    out.body = QrJpeg("https://login.weixin.localhost:" + std::to_string(port) + "/l/" + uuid);
}

void Service::Impl::LoginPoll(Call& call, Reply& out) {
    if (call.forcedRet != 0) {
        JavaScriptReply(out, "window.code=" + std::to_string(call.forcedRet) + ";");
        return;
    }
    const std::string uuid = Lookup(call.query, "uuid");
    const bool withIcon = Lookup(call.query, "loginicon") == "true";
    std::unique_lock lock(mu);
    auto find = [&]() -> QrLogin* {
        for (auto& l : logins) {
            if (l.uuid == uuid) return &l;
        }
        return nullptr;
    };
    // An unknown uuid gets 400 at once, without holding the poll.
    if (find() == nullptr) {
        JavaScriptReply(out, "window.code=400;");
        return;
    }
    // Answer at once when there is news for this code; otherwise hold the poll until the
    // phone acts or the hold runs out, as the service's long poll does.
    auto news = [&] {
        const QrLogin* l = find();
        return l->state == LoginState::Confirmed || l->state == LoginState::Expired ||
               (l->state == LoginState::Scanned && l->reported != 201);
    };
    // Wakes on a notify of `cv` when the predicate holds, on shutdown, or when the hold expires;
    // the state is then reported as it stands, so a login still waiting gives 408.
    cv.wait_for(lock, options.loginPollHold, [&] { return stopping || news(); });
    QrLogin& l = *find();
    const int code = StateCode(l.state);
    // Recording the reported code is what turns a Scanned login from news into a held poll.
    l.reported = code;
    switch (code) {
        case 201: {
            std::string body = "window.code=201;";
            if (withIcon) {
                const Contact& self = account.self;
                body += "window.userAvatar = 'data:img/jpg;base64," +
                        Base64(AvatarJpeg(self.userName)) + "';";
            }
            JavaScriptReply(out, std::move(body));
            break;
        }
        case 200:
            // The redirect carries the ticket that LoginPage later accepts; crafted.redirectHost,
            // when set, replaces the web host name.
            JavaScriptReply(
                out, "window.code=200;\nwindow.redirect_uri=\"https://" +
                         (crafted.redirectHost.empty() ? WebHostName() : crafted.redirectHost) +
                         "/cgi-bin/mmwebwx-bin/webwxnewloginpage?ticket=" + l.ticket +
                         "&uuid=" + l.uuid + "&lang=" + l.lang +
                         "&scan=" + std::to_string(l.scanTime) + "\";");
            break;
        default:
            JavaScriptReply(out, "window.code=" + std::to_string(code) + ";");
    }
    Changed();
}

void Service::Impl::LoginPage(Call& call, Reply& out) {
    out.contentType = "text/plain;charset=utf-8";
    if (call.forcedRet != 0) {
        out.body =
            "<error><ret>" + std::to_string(call.forcedRet) + "</ret><message></message></error>";
        return;
    }
    // Anything but fun=new is redirected to the site root.
    if (Lookup(call.query, "fun") != "new") {
        out.status = 302;
        out.headers.emplace_back("Location", "/");
        out.contentType = "text/html";
        return;
    }
    std::lock_guard lock(mu);
    const std::string ticket = Lookup(call.query, "ticket");
    QrLogin* login = nullptr;
    for (auto& l : logins) {
        // An empty ticket never matches, and a used ticket has been cleared, so a replay fails
        // with 1203; among several matches the last login wins.
        if (!ticket.empty() && l.ticket == ticket) login = &l;
    }
    if (login == nullptr) {
        out.body = "<error><ret>1203</ret><message>check ticket failed</message></error>";
        return;
    }
    // A refused login returns before the ticket is cleared, so the same ticket fails the same way
    // on a retry.
    if (refused) {
        out.body = std::string("<error><ret>1203</ret><message>") + kRefusal + "</message></error>";
        return;
    }
    // Clearing the ticket is what makes a second LoginPage with it fail.
    login->ticket.clear();  // a ticket serves one login

    for (auto& s : sessions) s.alive = false;  // a new login ends the previous web session
    Session s;
    s.uin = account.uin;
    s.sid = RandomText(kBase64, 16);
    s.skey = "@crypt_" + RandomHex(8) + "_" + RandomHex(32);
    // Real tickets hold "+", "/" and "=", which the XML carries percent-encoded.
    s.passTicket =
        RandomText(kAlnum, 20) + "+" + RandomText(kAlnum, 16) + "/" + RandomText(kAlnum, 1) + "=";
    // The wire form percent-encodes '+', '/' and '=' as %2B, %2F and %3D; the raw ticket is 40
    // characters.
    s.passTicketWire = PercentEncode(s.passTicket);
    if (!crafted.sid.empty()) s.sid = crafted.sid;
    if (!crafted.skey.empty()) s.skey = crafted.skey;
    if (!crafted.passTicketWire.empty()) {
        s.passTicketWire = crafted.passTicketWire;
        // With a crafted wire form the raw ticket is derived from it, so the two forms always
        // agree.
        s.passTicket = PercentDecode(crafted.passTicketWire);
    }
    s.dataTicket = RandomText(kBase64, 24);
    s.authTicket = RandomText(kBase64, 63) + "=";
    s.uvid = RandomHex(96);
    s.webHost = WebHostName();
    s.loadTime = UnixNow();
    // Each key falls in 650000000..749999999.
    s.key1 = 650000000 + static_cast<std::int64_t>(rng() % 100000000);
    s.key2Base = 650000000 + static_cast<std::int64_t>(rng() % 100000000);
    s.key3 = 650000000 + static_cast<std::int64_t>(rng() % 100000000);
    s.key1000 = s.loadTime;

    const std::string host = call.hostName;
    // Short-lived cookies last 12 hours from load time, long-lived ones 3650 days.
    const std::string shortLife = CookieExpiry(s.loadTime + 12 * 3600);
    const std::string longLife = CookieExpiry(s.loadTime + 3650LL * 24 * 3600);
    auto cookie = [&](const std::string& pair, const std::string& domain,
                      const std::string& expiry) {
        out.headers.emplace_back(
            "Set-Cookie", pair + "; Domain=" + domain + "; Path=/; Expires=" + expiry + "; Secure");
    };
    cookie("wxuin=" + std::to_string(s.uin), host, shortLife);
    cookie("wxsid=" + s.sid, host, shortLife);
    cookie("wxloadtime=" + std::to_string(s.loadTime), host, shortLife);
    cookie("mm_lang=zh_CN", host, shortLife);
    // Shared with the push and upload hosts, which sit under the same parent domain.
    cookie("webwx_data_ticket=" + s.dataTicket, ".localhost", shortLife);
    cookie("webwxuvid=" + s.uvid, host, longLife);
    cookie("webwx_auth_ticket=" + s.authTicket, host, longLife);

    out.body = "<error><ret>0</ret><message></message><skey>" + s.skey + "</skey><wxsid>" + s.sid +
               "</wxsid><wxuin>" + std::to_string(s.uin) + "</wxuin><pass_ticket>" +
               s.passTicketWire + "</pass_ticket><isgrayscale>1</isgrayscale></error>";
    sessions.push_back(std::move(s));

    // The first sync of a session carries the phone's conversation list.
    std::string names;
    std::string ids;
    for (const auto& chat : account.phoneChats) {
        // Names are joined in phone order; ids is built in step with them, one id per chat.
        names += (names.empty() ? "" : ",") + chat;
        ids += (ids.empty() ? "" : ",") +
               (chat.rfind("@@", 0) == 0
                    ? std::to_string(20000000000ull + rng() % 9999999999ull) + "@chatroom"
                : chat.rfind("@", 0) == 0
                    ? "wxid_" + RandomText("abcdefghijklmnopqrstuvwxyz0123456789", 14)
                    : chat);
    }
    Message notice;
    notice.from = account.self.userName;
    notice.to = account.self.userName;
    notice.type = MsgType::StatusNotify;
    // The XML payload is already HTML-escaped, with <br/> between its lines; op id 4 matches
    // statusNotifyCode below.
    notice.content = "&lt;msg&gt;<br/>&lt;op id='4'&gt;<br/>&lt;username&gt;" + ids +
                     "&lt;/username&gt;<br/>&lt;unreadchatlist&gt;<br/>&lt;/unreadchatlist&gt;"
                     "<br/>&lt;unreadfunctionlist&gt;<br/>&lt;/unreadfunctionlist&gt;<br/>"
                     "&lt;/op&gt;<br/>&lt;/msg&gt;";
    notice.statusNotifyCode = 4;
    notice.statusNotifyUserName = names;
    QueueMessage(std::move(notice));
}

void Service::Impl::PushLogin(Call& call, Reply& out) {
    // `ret` is sent as a string, for failures and successes alike.
    auto refuse = [&out](int ret, const char* msg) {
        Json j = Json::object();
        j["ret"] = std::to_string(ret);
        j["msg"] = msg;
        out.contentType = "text/plain";
        out.body = j.dump();
    };
    if (call.forcedRet != 0) return refuse(call.forcedRet, "fail");
    const std::string uin = Lookup(call.query, "uin");
    bool hasCookie = false;
    const std::string cookieUin = Lookup(call.cookies, "wxuin", &hasCookie);
    std::lock_guard lock(mu);
    // Only an account whose earlier web session was not ended on the phone, asked for with that
    // session's own cookies.
    const bool known = std::any_of(sessions.begin(), sessions.end(), [&](const Session& s) {
        // A session counts while it is not signed out, even when a later login has marked it not
        // alive.
        return !s.signedOut && std::to_string(s.uin) == uin;
    });
    // Needs the wxuin cookie, equal to the query's uin, and a matching session.
    if (!hasCookie || cookieUin != uin || !known) return refuse(1, "param error");
    QrLogin login;
    login.uuid = RandomText(kUrlSafe, 10) + "==";
    // The phone shows its dialog at once: the poll reports it as a scan.
    login.state = LoginState::Scanned;
    login.scanTime = UnixNow();
    login.pushed = true;
    Json j = Json::object();
    j["ret"] = "0";
    j["msg"] = "all ok";
    j["uuid"] = login.uuid;
    out.contentType = "text/plain";
    out.body = j.dump();
    logins.push_back(std::move(login));
    Changed();
}

// Replaces all crafted values under the same lock the handlers use, so each later request sees
// either the old set or the new one.
void Service::Craft(CraftedValues values) {
    std::lock_guard lock(impl_->mu);
    impl_->crafted = std::move(values);
}

}  // namespace wxp::sim

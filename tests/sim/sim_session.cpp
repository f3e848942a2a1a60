/*
 * Acts as a browser-like client of the simulated service. Get and Post go through Perform, trust
 * the service's CA, and by default carry the cookie jar that Keep fills from replies. Login runs
 * RequestQrCode, has the service scan and confirm, polls, then follows the redirect to the
 * credential XML and keeps its fields. BaseRequest, WebUrl and SyncKeyText build later requests
 * from those fields, so they need a successful Login first.
 */
#include "sim_session.h"

#include <nlohmann/json.hpp>

namespace wxp::sim::test {

HttpResult SimSession::Get(const std::string& url, bool withCookies) {
    HttpCall call;
    call.url = url;
    if (withCookies) call.cookie = CookieText();
    return Perform(call, service_.CaPem());
}

HttpResult SimSession::Post(const std::string& url, const std::string& body, bool withCookies) {
    HttpCall call;
    call.method = "POST";
    call.url = url;
    call.body = body;
    call.headers = {"Content-Type: application/json;charset=UTF-8"};
    if (withCookies) call.cookie = CookieText();
    return Perform(call, service_.CaPem());
}

void SimSession::Keep(const HttpResult& result) {
    for (const auto& pair : result.SetCookies()) {
        // Splits at the first '='. For example, "a=x=y" stores a as "x=y", and a pair with no '='
        // stores its name with an empty value.
        const auto eq = pair.find('=');
        cookies[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    }
}

std::string SimSession::CookieText() const {
    std::string out;
    // Joins the pairs in the map's key order with "; ", so {a:1, b:2} gives "a=1; b=2".
    for (const auto& [k, v] : cookies) out += (out.empty() ? "" : "; ") + k + "=" + v;
    return out;
}

std::string SimSession::RequestQrCode() {
    const EndpointSettings s = service_.Settings();
    cookies.clear();
    Keep(Get("https://" + s.defaultWebHost + "/", false));
    const HttpResult js = Get(
        "https://" + s.loginHost + "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2F" +
        s.defaultWebHost + "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage&fun=new&lang=zh_CN&_=1");
    const std::string uuid = Between(js.body, "gin.uuid = \"", "\"");
    Get("https://" + s.qrImageHost + "/qrcode/" + uuid);
    return uuid;
}

HttpResult SimSession::Poll(const std::string& uuid) {
    return Get("https://" + service_.Settings().loginHost +
               "/cgi-bin/mmwebwx-bin/login?loginicon=true&uuid=" + uuid +
               "&tip=0&r=1985526838&_=1");
}

bool SimSession::Login() {
    const std::string uuid = RequestQrCode();
    if (uuid.empty() || !service_.Scan() || !service_.Confirm()) return false;
    HttpResult poll = Poll(uuid);
    while (poll.body.rfind("window.code=201;", 0) == 0) poll = Poll(uuid);
    const std::string redirect = Between(poll.body, "redirect_uri=\"", "\"");
    webHost = Between(redirect, "//", "/");
    const HttpResult xml = Get(redirect + "&fun=new&version=v2&lang=zh_CN");
    Keep(xml);
    uin = Between(xml.body, "<wxuin>", "</wxuin>");
    sid = Between(xml.body, "<wxsid>", "</wxsid>");
    skey = Between(xml.body, "<skey>", "</skey>");
    passTicket = Between(xml.body, "<pass_ticket>", "</pass_ticket>");
    // Success needs only uin and skey; sid and the pass ticket may be empty.
    return !uin.empty() && !skey.empty();
}

std::string SimSession::BaseRequest(bool uinAsText) const {
    nlohmann::ordered_json b;
    if (uinAsText) {
        b["Uin"] = uin;
    } else {
        // std::stoull throws when uin has no leading digits, so the numeric form needs a uin from
        // a successful Login.
        b["Uin"] = std::stoull(uin);
    }
    b["Sid"] = sid;
    b["Skey"] = skey;
    b["DeviceID"] = "e123456789012345";
    return "\"BaseRequest\":" + b.dump();
}

std::string SimSession::WebUrl(const std::string& endpoint) const {
    return "https://" + webHost + "/cgi-bin/mmwebwx-bin/" + endpoint;
}

std::string SimSession::SyncKeyText(const std::string& reply) const {
    // Parses without exceptions, so a reply that is not JSON gives an empty string. Otherwise,
    // [{Key 1, Val 100}, {Key 2, Val 200}] becomes "1_100|2_200", the form that the fixture's Sync
    // splits.
    const auto j = nlohmann::json::parse(reply, nullptr, false);
    std::string out;
    if (j.is_discarded()) return out;
    for (const auto& p : j["SyncKey"]["List"]) {
        out += (out.empty() ? "" : "|") + std::to_string(p["Key"].get<long long>()) + "_" +
               std::to_string(p["Val"].get<long long>());
    }
    return out;
}

}  // namespace wxp::sim::test

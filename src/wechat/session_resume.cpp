/*
 * Brings back a kept session in two ways. ResumeSession makes one webwxinit with the restored
 * credentials and, on success, finishes the login as a resumed one. RequestPushLogin asks the
 * service to have the phone confirm a new login, and on success stores the uuid from the reply for
 * the confirmation wait.
 */
#include "wechat/session_resume.h"

#include <nlohmann/json.hpp>
#include <string>

#include "net/http_request.h"
#include "wechat/login_driver.h"
#include "wechat/login_reply.h"
#include "wechat/request_builder.h"
#include "wechat/session_init.h"

namespace wxp::wechat {

ExchangeResult ResumeSession(WeChatContext& ctx) {
    std::string nick;
    std::string headImage;
    // One try: a kept session that does not answer at once is not worth the user's wait; the
    // phone's confirmation or a QR code follow.
    const ExchangeResult init = InitWithCredentials(ctx, 1, nick, headImage);
    if (!init.Ok()) return init;
    FinishLogin(ctx, nick, headImage, true);
    return init;
}

PushLogin RequestPushLogin(WeChatContext& ctx) {
    WebSession& session = ctx.session;
    const std::string webHost = session.WebHost();
    const std::string uin = session.Uin();
    // Without a web host and uin there is nothing to address the request to, so the service is
    // never asked.
    if (webHost.empty() || uin.empty()) return PushLogin::Refused;

    net::HttpRequest request(ctx.session.Transfers());
    SendWire(request, RequestBuilder(ctx).PushLogin());
    if (!NoteExchange(ctx, JudgeTransport(request)).Ok()) return PushLogin::Unreachable;
    session.CookieJar().Merge(request.ResponseCookies());

    const auto reply = nlohmann::json::parse(request.ResponseBody(), nullptr, false);
    if (!reply.is_object()) return PushLogin::Unreachable;
    const auto text = [&reply](const char* name) {
        const auto found = reply.find(name);
        return found != reply.end() && found->is_string() ? found->get<std::string>()
                                                          : std::string();
    };
    const std::string uuid = text("uuid");
    // A reply that parsed but has a ret other than the string "0", or a uuid that PlainUuid
    // rejects, counts as a refusal rather than as no answer.
    if (text("ret") != "0" || !PlainUuid(uuid)) return PushLogin::Refused;
    session.SetUuid(uuid);
    ctx.Notify(domain::notice::PushLoginAsked{});
    return PushLogin::Started;
}

}  // namespace wxp::wechat

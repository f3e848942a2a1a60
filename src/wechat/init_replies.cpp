#include "wechat/init_replies.h"

#include <charconv>

#include "data/text.h"
#include "net/cookie_jar.h"
#include "wechat/action_support.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

SessionCredentials CredentialsFromPage(std::string_view xml, std::string_view cookieJar) {
    SessionCredentials cred;
    cred.Uin = ExtractBetween(xml, "<wxuin>", "</wxuin>");
    cred.Sid = ExtractBetween(xml, "<wxsid>", "</wxsid>");
    cred.Skey = ExtractBetween(xml, "<skey>", "</skey>");
    cred.PassTicket = ExtractBetween(xml, "<pass_ticket>", "</pass_ticket>");
    // Read as a cookie, not cut up to the next ";": the ticket is often the jar's last pair,
    // and the picture upload cannot work without it.
    cred.DataTicket = net::ReadCookie(cookieJar, "webwx_data_ticket");
    return cred;
}

ExchangeResult JudgeCredentialPage(ExchangeResult result, std::string_view xml,
                                   const SessionCredentials& cred) {
    if (!result.Ok()) return result;
    if (!cred.Uin.empty() && !cred.Sid.empty() && !cred.Skey.empty() && !cred.PassTicket.empty()) {
        return result;
    }
    // 1203 (the account may not use the web client) and its like are final refusals.
    const std::string ret = ExtractBetween(xml, "<ret>", "</ret>");
    int value = 0;
    const auto [end, ec] = std::from_chars(ret.data(), ret.data() + ret.size(), value);
    if (!ret.empty() && ec == std::errc() && end == ret.data() + ret.size() && value != 0) {
        result.ret = value;
        result.outcome = OutcomeOfRet(value);
        return result;
    }
    result.outcome = Outcome::BrokenReply;
    return result;
}

InitReply ReadInitReply(std::string_view reply, const JsonDocument& doc) {
    InitReply read;
    read.syncKey = detail::SyncKeyText(doc);
    const std::string user = ExtractBetween(reply, "User\": {", "}");
    read.headImagePath = ExtractBetween(user, "HeadImgUrl\": \"", "\"");
    read.nickName = NameFromReply(user, "NickName\": \"");
    read.ownUserName = ExtractBetween(user, "UserName\": \"", "\"");
    // The reply's chat list from after its "filehelper," entry, with every group named anywhere
    // in the reply that the list lacks put in front: the group list must learn of them all.
    read.chats = detail::PrependNamedGroups(reply, ExtractBetween(reply, "filehelper,", ",\""));
    return read;
}

}  // namespace wxp::wechat

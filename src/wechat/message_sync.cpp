#include "wechat/message_sync.h"

#include <cmath>
#include <limits>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/random.h"
#include "data/text.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/client_headers.h"
#include "wechat/contacts.h"
#include "wechat/display_text.h"
#include "wechat/outcome.h"
#include "wechat/wire_escape.h"

namespace wxp::wechat {

namespace {

// The service's sync keys have more pairs than this; a shorter key is one it would not accept
// (and one that it never hands out on a working session).
constexpr long kMinSyncKeyPairs = 4;

std::int32_t ToInt32(double value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    if (t < std::numeric_limits<std::int32_t>::min() ||
        t > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(t);
}

// The webwxsync body: BaseRequest, SyncKey (Count and the pairs of `syncKey`), rr.
std::string SyncBody(const SessionCredentials& cred, const std::string& syncKey, long& pairs) {
    JsonDocument body;
    // Stored as given and written with JSON escapes: whatever the service handed out, it comes
    // back as the same string (its usual values hold nothing that needs an escape).
    detail::SetBaseRequest(body, cred, detail::NewDeviceId());

    body.Set("SyncKey", "", true);
    body.SetNumber("SyncKey.Count", CountOccurrences(syncKey, "_"));
    body.Set("SyncKey.List", "[]", true);
    for (const std::string& pair : SplitText(syncKey, "|")) {
        JsonDocument element;
        element.SetNumber("Key", detail::NumberFromText(TextBeforeFirst(pair, "_")));
        element.SetNumber("Val", detail::NumberFromText(TextAfterLast(pair, "_")));
        body.Push(element.ToText(), "SyncKey.List", true);
    }
    pairs = body.Length("SyncKey.List");
    body.SetNumber("rr", detail::NumberFromText("1441" + RandomDigits(6)));
    return body.ToText();
}

// Every group named in the reply (newest first) and then the status notice's chat list.
std::string ChatsFromSyncReply(std::string_view reply) {
    return detail::PrependNamedGroups(reply, {}) +
           ExtractBetween(reply, "StatusNotifyUserName\": \"", "\"");
}

}  // namespace

int SyncMessages(WeChatContext& ctx, std::vector<IncomingMessage>& messages) {
    WebSession& session = ctx.session;
    messages.clear();

    const SessionCredentials cred = session.Credentials();
    long pairsSent = 0;
    const std::string body = SyncBody(cred, session.SyncKeyText(), pairsSent);

    net::HttpRequest request(ctx.session.Transfers());
    request.Open("POST", "https://" + session.WebHost() + "/cgi-bin/mmwebwx-bin/webwxsync?sid=" +
                             QueryValueText(cred.Sid) + "&skey=" + QueryValueText(cred.Skey) +
                             "&lang=zh_CN&pass_ticket=" + QueryValueText(cred.PassTicket));
    SetClientHeaders(request);
    request.SetCookies(session.CookieJar().Text());
    request.SendTextBody(body);
    const std::string cookies = request.ResponseCookies();
    const std::string reply = Utf8BytesToLocal(request.ResponseBody());
    JsonDocument doc;
    const ExchangeResult result = NoteExchange(ctx, JudgeJsonReply(request, &doc));

    if (pairsSent < kMinSyncKeyPairs || !result.Ok()) return 0;
    // A reply without a usable key (no answer, a broken body, an error with an empty list) is
    // not taken in: emptying the key would leave message sync dead for the rest of the session
    // while the sync check keeps reporting news. The next round tries again with the old key.
    const long keyPairs = doc.Length("SyncKey.List");
    if (keyPairs < kMinSyncKeyPairs) return 0;

    session.CookieJar().Merge(cookies);
    // Names a failed refresh gave back stay waiting behind those of this reply.
    const std::string waiting = session.TakeChatsToRefresh();
    std::string chats = ChatsFromSyncReply(reply);
    for (const std::string& item : SplitText(waiting, ",")) {
        if (item.empty() || ContainsText(chats, item)) continue;
        if (!chats.empty() && chats.back() != ',') chats += ",";
        chats += item + ",";
    }
    session.SetChatsToRefresh(std::move(chats));

    session.SetSyncKeyText(detail::SyncKeyText(doc));

    const long n = doc.Length("AddMsgList");
    messages.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    for (long i = 0; i < n; ++i) {
        const JsonDocument msg = doc.GetElementDocument(i, "AddMsgList");
        IncomingMessage& m = messages[static_cast<std::size_t>(i)];
        m.FromUserName = msg.GetText("FromUserName");
        m.ToUserName = msg.GetText("ToUserName");
        m.MsgType = ToInt32(msg.GetNumber("MsgType"));
        m.Content = msg.GetText("Content");
        if (m.MsgType == 37) {
            m.Ticket = msg.GetText("RecommendInfo.Ticket");
            m.FromUserName = msg.GetText("RecommendInfo.UserName");
            m.NickName = CleanName(msg.GetText("RecommendInfo.NickName"));
        }
    }
    return 1;
}

}  // namespace wxp::wechat

#include "wechat/message_sync.h"

#include <optional>
#include <utility>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/random.h"
#include "data/text.h"
#include "net/http_request.h"
#include "wechat/action_support.h"
#include "wechat/client_headers.h"
#include "wechat/outcome.h"
#include "wechat/wire_escape.h"

namespace wxp::wechat {

namespace {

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
    std::optional<SyncReply> read = ReadSyncReply(reply, doc);
    if (!read) return 0;

    session.CookieJar().Merge(cookies);
    // Names a failed refresh gave back stay waiting behind those of this reply.
    session.SetChatsToRefresh(
        AppendWaitingChats(std::move(read->chats), session.TakeChatsToRefresh()));
    session.SetSyncKeyText(std::move(read->syncKey));
    messages = std::move(read->messages);
    return 1;
}

}  // namespace wxp::wechat

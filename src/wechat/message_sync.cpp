#include "wechat/message_sync.h"

#include <malloc.h>

#include <cmath>
#include <string_view>
#include <utility>

#include "data/encoding.h"
#include "data/json_document.h"
#include "data/random.h"
#include "data/text.h"
#include "net/http_request.h"
#include "runtime/workers.h"
#include "wechat/action_support.h"
#include "wechat/outcome.h"
#include "wechat/request_builder.h"

namespace wxp::wechat {

namespace {

// A reply at least this large is followed by a trim of the heap.
constexpr std::size_t kLargeReplyBytes = 4u << 20;

// The outcome of a reply whose transport went well, judged from its summary: as JudgeJsonReply
// would judge it, without the tree.
ExchangeResult JudgeSummary(ExchangeResult result, const SyncReplySummary& summary) {
    return JudgeStreamedReply(result, summary.complete, summary.hasRet, summary.ret);
}

// The exchange and its reading; `replyBytes` receives the size of the reply's body.
int SyncExchange(WeChatContext& ctx, const MessageSink& sink, std::size_t& replyBytes) {
    WebSession& session = ctx.session;
    runtime::Workers& workers = ctx.Workers();

    const std::string syncKey = session.SyncKeyText();
    const long pairsSent = static_cast<long>(SplitText(syncKey, "|").size());

    net::HttpRequest request(ctx.session.Transfers());
    SendWire(request,
             RequestBuilder(ctx).Sync(syncKey, detail::NewDeviceId(), "1441" + RandomDigits(6)));

    // The body is read where the request holds it. Only a body with bytes that are not UTF-8
    // (which the parser refuses) is read again from a cleaned copy, as every reply is taken.
    const KeepReading keepReading = [&workers] { return !workers.ShutdownRequested(); };
    std::string_view reply = request.ResponseBody();
    replyBytes = reply.size();
    std::string cleaned;
    ExchangeResult result = JudgeTransport(request);
    SyncReplySummary summary;
    if (result.Ok()) {
        summary = SummarizeSyncReply(reply, keepReading);
        if (!summary.complete && !workers.ShutdownRequested()) {
            cleaned = ReplaceInvalidUtf8(reply);
            if (cleaned != reply) {
                reply = cleaned;
                summary = SummarizeSyncReply(reply, keepReading);
            }
        }
    }
    if (workers.ShutdownRequested()) return 0;
    result = NoteExchange(ctx, JudgeSummary(result, summary));
    if (pairsSent < kMinSyncKeyPairs || !result.Ok()) return 0;
    // A reply without a usable key (no answer, a broken body, an error with an empty list) is
    // not taken in: emptying the key would leave message sync dead for the rest of the session
    // while the sync check keeps reporting news. The next round tries again with the old key.
    if (summary.keyPairs < kMinSyncKeyPairs) return 0;

    session.CookieJar().Merge(request.ResponseCookies());
    // Names a failed refresh gave back stay waiting behind those of this reply.
    session.SetChatsToRefresh(
        AppendWaitingChats(std::move(summary.chats), session.TakeChatsToRefresh()));
    // The stop is asked within a batch too: a batch of long messages may take a while to read.
    const bool handedOn = ReadSyncMessages(
        reply,
        [&](std::vector<IncomingMessage>& batch) {
            return !workers.ShutdownRequested() && sink(batch);
        },
        summary.messageLists, keepReading);
    if (!handedOn) return 0;
    session.SetSyncKeyText(std::move(summary.syncKey));
    return 1;
}

}  // namespace

int SyncMessages(WeChatContext& ctx, const MessageSink& sink) {
    std::size_t replyBytes = 0;
    const int taken = SyncExchange(ctx, sink, replyBytes);
    // What a large reply took (its body, the receive buffer's growth) is given back to the
    // system at once, not at the next paced trim a minute later.
    if (replyBytes >= kLargeReplyBytes) malloc_trim(0);
    return taken;
}

int SyncMessages(WeChatContext& ctx, std::vector<IncomingMessage>& messages) {
    messages.clear();
    std::vector<IncomingMessage> read;
    const int taken = SyncMessages(ctx, [&read](std::vector<IncomingMessage>& batch) {
        for (IncomingMessage& m : batch) read.push_back(std::move(m));
        return true;
    });
    if (taken == 1) messages = std::move(read);
    return taken;
}

}  // namespace wxp::wechat

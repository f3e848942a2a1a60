#pragma once
// How one exchange with the service ended, typed, so that callers decide by what happened
// (a rate limit, a sign-out, the target's refusal) instead of by the text of a reply.

#include <optional>
#include <string>
#include <string_view>

#include "net/http_request.h"

namespace wxp {
class JsonDocument;
}

namespace wxp::wechat {

struct WeChatContext;

enum class Outcome {
    Done,         // a complete reply whose BaseResponse.Ret is 0
    RateLimited,  // Ret 1205: the account acts too often; says nothing about the target
    SignedOut,    // Ret 1100, 1101, 1102: the session has ended
    Refused,      // another Ret: the service refused this target (not a friend, group gone...)
    Transport,    // no reply: no connection, time-out, TLS failure, or an HTTP error status
    BrokenReply,  // a reply that is not complete JSON, has members of the wrong type, or lacks
                  // BaseResponse.Ret
    LocalFault,   // nothing was sent: a local file could not be read
};

struct ExchangeResult {
    Outcome outcome = Outcome::Transport;
    int ret = 0;                                                  // BaseResponse.Ret when read
    int httpStatus = 0;                                           // 0 when no response came
    net::TransportFailure failure = net::TransportFailure::None;  // with Outcome::Transport
    std::string failureMessage;  // the transport's own words for `failure`
    // With Outcome::Transport: the request went out on a connection before the exchange broke,
    // so the service may have acted on it. With Outcome::BrokenReply of a message send: the
    // service answered, but not so that its Ret could be read. Either way nothing says whether
    // the message was taken: the outcome is unknown.
    bool wentOut = false;

    bool Ok() const { return outcome == Outcome::Done; }
    // The request may have taken effect, and nothing says whether it did.
    bool Unknown() const {
        return wentOut && (outcome == Outcome::Transport || outcome == Outcome::BrokenReply);
    }
    // Only the service's refusal of this very target may count against the target.
    bool TargetRefused() const { return outcome == Outcome::Refused; }
    bool SignedOut() const { return outcome == Outcome::SignedOut; }
};

// The outcome that a BaseResponse.Ret stands for.
Outcome OutcomeOfRet(int ret);

// Judges a finished exchange whose reply is a JSON object carrying BaseResponse.Ret. When
// `reply` is given it receives the parsed document (a null root unless the reply was JSON).
ExchangeResult JudgeJsonReply(const net::HttpRequest& request, JsonDocument* reply = nullptr);

// A message send's judgement: as JudgeJsonReply, except that a reply which shows its
// BaseResponse.Ret before it breaks off (cut, damaged after that member, the connection lost
// while it came) is judged by that Ret. A Ret of 0 the service wrote means the message was
// taken, whatever became of the rest of its reply: sending it again would deliver it twice.
ExchangeResult JudgeSendReply(const net::HttpRequest& request, JsonDocument* reply = nullptr);

// The Ret a reply's text shows at its start (`{"BaseResponse": {"Ret": N` followed by a
// separator or the end of what came), whatever follows; nothing when it shows none.
std::optional<int> LeadingRet(std::string_view text);

// JudgeJsonReply's judgement of a reply read without a tree: `result` is the transport's,
// `complete` says the whole body is one JSON object, `hasRet` that its BaseResponse.Ret is a
// number, `ret` that number.
ExchangeResult JudgeStreamedReply(ExchangeResult result, bool complete, bool hasRet, double ret);

// Transport for an exchange that brought no response or an HTTP error status; Done for any
// other response, whose body the caller still has to judge.
ExchangeResult JudgeTransport(const net::HttpRequest& request);

// A local fault: nothing went on the wire.
inline ExchangeResult LocalFaultResult() {
    return ExchangeResult{Outcome::LocalFault};
}

// What every exchange's outcome means for the session's reachability: a transport failure
// publishes one ServiceUnreachable notice per outage, and the first answer after it
// ServiceReachable. A sign-out code alone does not end the session: the sync check
// decides (sign_out.h). Returns `result` so that callers can pass it on.
const ExchangeResult& NoteExchange(WeChatContext& ctx, const ExchangeResult& result);

// Short English name of an outcome, for metrics labels and tests ("ok", "rate_limited", ...).
std::string_view OutcomeName(Outcome outcome);

}  // namespace wxp::wechat

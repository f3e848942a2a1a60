#pragma once
// How one exchange with the service ended, typed, so that callers decide by what happened
// (a rate limit, a sign-out, the target's refusal) instead of by the text of a reply.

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

    bool Ok() const { return outcome == Outcome::Done; }
    // Only the service's refusal of this very target may count against the target.
    bool TargetRefused() const { return outcome == Outcome::Refused; }
    bool SignedOut() const { return outcome == Outcome::SignedOut; }
};

// The outcome that a BaseResponse.Ret stands for.
Outcome OutcomeOfRet(int ret);

// Judges a finished exchange whose reply is a JSON object carrying BaseResponse.Ret. When
// `reply` is given it receives the parsed document (a null root unless the reply was JSON).
ExchangeResult JudgeJsonReply(const net::HttpRequest& request, JsonDocument* reply = nullptr);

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

/*
 * Turns an exchange into an ExchangeResult. JudgeTransport judges the transport alone, and
 * JudgeJsonReply adds the BaseResponse.Ret of the parsed reply. JudgeSendReply falls back to
 * LeadingRet when that reply broke or did not arrive whole, and JudgeStreamedReply applies
 * JudgeJsonReply's checks to values already gathered from a reply. Every Ret goes through
 * OutcomeOfRet. NoteExchange then flips the session's ServiceUnreachable flag and announces only
 * its changes, so listeners hear once when an outage begins and once when it ends.
 */
#include "wechat/outcome.h"

#include <cmath>

#include "data/json_document.h"
#include "wechat/session_events.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

namespace {

constexpr int kRetFrequency = 1205;
constexpr int kRetSignedOutFirst = 1100;
constexpr int kRetSignedOutLast = 1102;

}  // namespace

Outcome OutcomeOfRet(int ret) {
    if (ret == 0) return Outcome::Done;
    if (ret == kRetFrequency) return Outcome::RateLimited;
    // The range includes both ends, so 1100, 1101 and 1102 all count as signed out.
    if (ret >= kRetSignedOutFirst && ret <= kRetSignedOutLast) return Outcome::SignedOut;
    // Every other nonzero Ret, negative ones included, is a refusal.
    return Outcome::Refused;
}

ExchangeResult JudgeTransport(const net::HttpRequest& request) {
    ExchangeResult result;
    result.httpStatus = request.StatusCode();
    result.failure = request.Failure();
    result.failureMessage = request.FailureMessage();
    // An error status is the service's answer; only an exchange cut without one leaves it open.
    result.wentOut = result.failure != net::TransportFailure::None && request.RequestWentOut();
    // No response at all, or one the server marked as failed: either way the request may
    // never have reached the account, and it says nothing about the target.
    if (result.failure != net::TransportFailure::None || result.httpStatus == 0 ||
        result.httpStatus >= 400) {
        result.outcome = Outcome::Transport;
        return result;
    }
    result.outcome = Outcome::Done;
    return result;
}

ExchangeResult JudgeJsonReply(const net::HttpRequest& request, JsonDocument* reply) {
    JsonDocument local;
    JsonDocument& doc = reply != nullptr ? *reply : local;
    // The document is reset before anything can fail, so a transport failure leaves the caller's
    // document null rather than holding an earlier tree.
    doc.Parse("null");
    ExchangeResult result = JudgeTransport(request);
    if (!result.Ok()) return result;

    // A reply cut off after `"Ret": 0`, or with arrays where objects belong, is not a success
    // however much of the success layout it shows.
    result.outcome = Outcome::BrokenReply;
    if (!doc.Parse(request.ResponseText()) || doc.TypeOf() != JsonDocument::Kind::Object ||
        doc.TypeOf("BaseResponse") != JsonDocument::Kind::Object ||
        doc.TypeOf("BaseResponse.Ret") != JsonDocument::Kind::Number) {
        return result;
    }
    const double ret = doc.GetNumber("BaseResponse.Ret");
    // A Ret with a fraction, or larger than a billion either way, counts as broken rather than
    // being cast: 1205.5 is a broken reply, while 1205 maps to RateLimited.
    if (ret != std::floor(ret) || std::fabs(ret) > 1e9) return result;
    result.ret = static_cast<int>(ret);
    result.outcome = OutcomeOfRet(result.ret);
    return result;
}

// Reads the Ret only when the text begins, whitespace aside, with the BaseResponse object's
// opening and its "Ret" key followed by an integer. It needs no parse of the rest, so it also
// works on a body that was cut off.
std::optional<int> LeadingRet(std::string_view text) {
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    };
    const auto expect = [&](std::string_view token) {
        skipSpace();
        if (text.substr(at, token.size()) != token) return false;
        at += token.size();
        return true;
    };
    if (!expect("{") || !expect("\"BaseResponse\"") || !expect(":") || !expect("{") ||
        !expect("\"Ret\"") || !expect(":"))
        return std::nullopt;
    skipSpace();
    const std::size_t start = at;
    if (at < text.size() && text[at] == '-') ++at;
    while (at < text.size() && at - start < 10 && text[at] >= '0' && text[at] <= '9') ++at;
    // The scan stops after ten characters, the minus included; a longer number then fails the end
    // check below and yields nothing.
    const std::string_view digits = text.substr(start, at - start);
    if (digits.empty() || digits == "-") return std::nullopt;
    // The number must have ended: "0" followed by more digits cut off is no Ret of 0.
    skipSpace();
    if (at < text.size() && text[at] != ',' && text[at] != '}') return std::nullopt;
    return std::stoi(std::string(digits));
}

ExchangeResult JudgeSendReply(const net::HttpRequest& request, JsonDocument* reply) {
    ExchangeResult result = JudgeJsonReply(request, reply);
    // Only a broken reply or an Unknown one gets a second reading; any other judgement stands.
    if (result.outcome != Outcome::BrokenReply && !result.Unknown()) return result;
    const std::string& shown =
        result.outcome == Outcome::Transport ? request.PartialBody() : request.ResponseBody();
    const std::optional<int> ret = LeadingRet(shown);
    // A reply came but does not say how the send ended: the service may have taken it.
    if (!ret) {
        if (result.outcome == Outcome::BrokenReply) result.wentOut = true;
        return result;
    }
    // A leading Ret settles the send: the transport fault is cleared, so a cut body that began
    // with a Ret of 0 counts as Done.
    result.outcome = OutcomeOfRet(*ret);
    result.ret = *ret;
    result.failure = net::TransportFailure::None;
    result.failureMessage.clear();
    return result;
}

// A failed transport passes through untouched; a reply summarised as incomplete or without a Ret
// is broken.
ExchangeResult JudgeStreamedReply(ExchangeResult result, bool complete, bool hasRet, double ret) {
    if (!result.Ok()) return result;
    result.outcome = Outcome::BrokenReply;
    if (!complete || !hasRet) return result;
    if (ret != std::floor(ret) || std::fabs(ret) > 1e9) return result;
    result.ret = static_cast<int>(ret);
    result.outcome = OutcomeOfRet(result.ret);
    return result;
}

const ExchangeResult& NoteExchange(WeChatContext& ctx, const ExchangeResult& result) {
    WebSession& session = ctx.session;

    // An aborted exchange counts neither as an outage nor as a recovery; an HTTP error status has
    // no transport failure and so counts as an answer.
    const bool noAnswer = result.outcome == Outcome::Transport &&
                          result.failure != net::TransportFailure::None &&
                          result.failure != net::TransportFailure::Aborted;
    if (noAnswer) {
        // exchange returns the old value, so only the first failing exchange of an outage
        // notifies, even with several threads failing at once.
        if (!session.ServiceUnreachable.exchange(true)) {
            const Reachability event{false, result.failure, result.failureMessage};
            ctx.Notify(domain::notice::ServiceUnreachable{result.failure, result.failureMessage});
            session.Events().ForEach([&](SessionListener& l) { l.OnReachability(event); });
        }
    } else if (result.failure != net::TransportFailure::Aborted && result.httpStatus != 0 &&
               session.ServiceUnreachable.exchange(false)) {
        ctx.Notify(domain::notice::ServiceReachable{});
        session.Events().ForEach([](SessionListener& l) { l.OnReachability(Reachability{}); });
    }
    return result;
}

std::string_view OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Done:
            return "ok";
        case Outcome::RateLimited:
            return "rate_limited";
        case Outcome::SignedOut:
            return "signed_out";
        case Outcome::Refused:
            return "refused";
        case Outcome::Transport:
            return "transport";
        case Outcome::BrokenReply:
            return "broken_reply";
        case Outcome::LocalFault:
            return "local";
    }
    // Reached only for a value that matches none of the enumerators.
    return "local";
}

}  // namespace wxp::wechat

#include "marketing/auto_reply_engine.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>

#include "data/text.h"
#include "domain/inbox.h"
#include "marketing/picture_content.h"
#include "marketing/rate_limit_pause.h"
#include "marketing/typed_flows.h"
#include "wechat/actions.h"
#include "wechat/session_events.h"

namespace wxp::marketing {

namespace {

using domain::AnswerAction;
using domain::AnswerDetail;
using domain::InboxEntry;
namespace notice = domain::notice;

// What the engine keeps from entry to entry about the day's caps.
struct CapNotices {
    // The local day on which the cap of each kind was said.
    std::array<std::string, kPacedActionCount> saidOn;
};

// The MsgIds the engine answered lately, so that a sync the service repeats is not answered
// twice even without a kept history. Bounded: older ids are the history's to remember.
class RecentIds {
  public:
    bool Contains(const std::string& id) const { return ids_.contains(id); }
    void Add(const std::string& id) {
        if (id.empty() || !ids_.insert(id).second) return;
        order_.push_back(id);
        if (order_.size() > kKept) {
            ids_.erase(order_.front());
            order_.pop_front();
        }
    }

  private:
    static constexpr std::size_t kKept = 4096;
    std::unordered_set<std::string> ids_;
    std::deque<std::string> order_;
};

// Wakes the engine's wait on the inbox when a login completes or the session ends, so that it
// asks again whether it may take entries.
class SessionWaker final : public wechat::SessionListener {
  public:
    SessionWaker(wechat::SessionEvents& events, domain::Inbox& inbox)
        : events_(events), inbox_(inbox) {
        events_.Attach(*this);
    }
    ~SessionWaker() override { events_.Detach(*this); }
    SessionWaker(const SessionWaker&) = delete;
    SessionWaker& operator=(const SessionWaker&) = delete;

    void OnLoginCompleted(const wechat::LoginCompleted&) override { inbox_.Wake(); }
    void OnSignedOut() override { inbox_.Wake(); }

  private:
    wechat::SessionEvents& events_;
    domain::Inbox& inbox_;
};

// Wakes the engine's wait when answering stops or is held, so that it ends at once.
class AnsweringWaker final : public domain::RunningListener {
  public:
    AnsweringWaker(domain::Running& running, domain::Inbox& inbox)
        : running_(running), inbox_(inbox) {
        running_.Listeners().Attach(*this);
    }
    ~AnsweringWaker() { running_.Listeners().Detach(*this); }
    AnsweringWaker(const AnsweringWaker&) = delete;
    AnsweringWaker& operator=(const AnsweringWaker&) = delete;

    void OnAnsweringChanged(domain::AnsweringState state) override {
        if (state != domain::AnsweringState::Running) inbox_.Wake();
    }

  private:
    domain::Running& running_;
    domain::Inbox& inbox_;
};

// How the work on one entry ended.
enum class Ending {
    Finished,  // done, whatever its outcome: the entry is handled
    PutBack,   // the session ended before anything of it took effect: answered after a login
    CutShort,  // the program stops before anything of it took effect: answered after a start
    Held,      // its intent could not be kept before anything went out: tried again later
};

// The id of the `n`-th message an entry sends (from 0): its chosen id, then the numbers after
// it, so that the answer sent again after a restart carries the ids of the first time.
std::string MessageIdOf(const std::string& base, int n) {
    if (n == 0 || base.empty()) return base;
    std::uint64_t value = 0;
    for (const char c : base) {
        if (c < '0' || c > '9') return base + "-" + std::to_string(n);
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return std::to_string(value + static_cast<std::uint64_t>(n));
}

// One taken entry and what the engine does for it.
class EntryWork {
  public:
    EntryWork(wechat::WeChatContext& ctx, const AnswerSetup& setup, Pacer& pacer,
              CapNotices& notices, InboxEntry& entry)
        : ctx_(ctx), setup_(setup), pacer_(pacer), notices_(notices), entry_(entry) {}

    void FriendRequest();
    void RedPacket();
    void Message();

    // What is to be said once the entry shows handled.
    const std::optional<domain::Notice>& OnceHandled() const { return sayOnceHandled_; }
    // Its intent was kept: what is kept is writable again.
    bool IntentKept() const { return intentKept_; }
    // Something went to the service for the entry: the engine's pause follows.
    bool Attempted() const { return attempted_; }
    Ending End() const {
        if (tookEffect_) return Ending::Finished;
        if (held_) return Ending::Held;
        if (stopped_) return Ending::CutShort;
        if (signedOut_) return Ending::PutBack;
        return Ending::Finished;
    }

  private:
    // Nothing more goes out for the entry once the session has ended, the program stops or its
    // intent could not be kept.
    bool Interrupted() const { return signedOut_ || stopped_ || held_; }
    // Keeps the entry's intent, with its message id, before its first request; false (and
    // the entry held) when it could not be kept.
    bool KeepIntent() {
        if (intentKept_) return true;
        if (entry_.clientMsgId.empty())
            entry_.clientMsgId = wechat::NewClientMsgId(ctx_.GetClock());
        if (setup_.keepIntent && !setup_.keepIntent(entry_)) {
            held_ = true;
            return false;
        }
        intentKept_ = true;
        // What the inbox keeps of the entry carries the id from now on (a stop writes it).
        ctx_.runtime.Inbox().Update(entry_);
        return true;
    }
    // The id of the entry's next message.
    std::string NextMessageId() { return MessageIdOf(entry_.clientMsgId, messages_++); }
    // What a finished send shows.
    void ShowSent(const std::string& shown) {
        Show(maybeSent_ || entry_.maybeSent ? AnswerDetail::MaybeSent : AnswerDetail::Sent, shown);
    }
    void Show(AnswerAction action, AnswerDetail detail = AnswerDetail::None,
              std::string value = {}) {
        entry_.action = action;
        Show(detail, std::move(value));
    }
    void Show(AnswerDetail detail, std::string value = {}) {
        entry_.detail = detail;
        entry_.detailValue = std::move(value);
        ctx_.runtime.Inbox().Update(entry_);
    }
    void Say(const domain::Notice& notice) { ctx_.Notify(notice); }
    // A notice that follows the entry's "已处理" rather than coming before it.
    void SayOnceHandled(const domain::Notice& notice) { sayOnceHandled_ = notice; }

    // Records what an exchange's outcome means for the entry.
    const wechat::ExchangeResult& Note(const wechat::ExchangeResult& result) {
        if (result.outcome != wechat::Outcome::LocalFault) attempted_ = true;
        if (result.Ok()) tookEffect_ = true;
        if (result.Unknown()) maybeSent_ = true;
        if (result.SignedOut()) signedOut_ = true;
        if (!result.Ok() && ctx_.Workers().ShutdownRequested()) stopped_ = true;
        return result;
    }
    // Takes a count of `kind` for an action about to go out; when the day's cap is reached,
    // says so once a day and answers false.
    bool Admit(PacedAction kind);
    // Makes the exchange of `send`; while the service refuses it for frequency or cannot be
    // reached, makes it again after the back-off pauses, kEngineSendTries times at most.
    // Nothing when the day's cap of `kind` held it back.
    template <typename Send>
    std::optional<wechat::ExchangeResult> WithRetries(PacedAction kind, Send send);
    // Waits before try `tries` + 1 after a failure; false when the program stops meanwhile.
    bool PauseBeforeRetry(const wechat::ExchangeResult& result, int tries);

    // The detail that a finished send shows.
    static AnswerDetail FailureOf(const wechat::ExchangeResult& result) {
        switch (result.outcome) {
            case wechat::Outcome::Transport:
                return AnswerDetail::Unreachable;
            case wechat::Outcome::RateLimited:
                return AnswerDetail::RateLimited;
            default:
                return AnswerDetail::Refused;
        }
    }
    // A failed send that may have reached the friend: a restart sends it again, same id.
    void NoteUnsettled(const wechat::ExchangeResult& result) {
        if (result.Unknown()) entry_.maybeSent = true;
    }

    // The flow's reply text for this sender, as it goes out: its fields filled and variants
    // drawn for this person.
    std::string ReplyTextOf(const domain::Flow& flow) const {
        static const VariantPicker pick = RandomVariantPicker();
        const domain::ReceivedEvent& from = entry_.event;
        const TemplateTarget who =
            setup_.whoIs ? setup_.whoIs(from.sender, from.name) : TemplateTarget{from.name, {}, {}};
        return RenderContent(flow.replyText, who, ctx_.GetClock().Now(), pick);
    }
    // The flow's action for the entry; `wholeText`: a message matched the flow's single keyword,
    // which decides what is said and when.
    void CarryOut(const domain::Flow& flow, bool wholeText);
    // A message that asks for no more broadcasts is answered here (once), not by the flows.
    // False when the message is no opt-out.
    bool OptOut();
    // Sends the reply (a text, or the picture its text names) and shows what was sent.
    void Reply(const std::string& reply) {
        if (IsPictureContent(reply)) {
            SendReply(true, PicturePath(reply));
        } else {
            SendReply(false, reply);
        }
    }
    // Sends a text or the picture file at `content`, and shows what was sent.
    void SendReply(bool picture, const std::string& content);
    void Invite(const std::string& groupNames);

    wechat::WeChatContext& ctx_;
    const AnswerSetup& setup_;
    Pacer& pacer_;
    CapNotices& notices_;
    InboxEntry& entry_;
    bool attempted_ = false;
    bool tookEffect_ = false;
    bool signedOut_ = false;
    bool stopped_ = false;
    bool held_ = false;
    bool intentKept_ = false;
    bool maybeSent_ = false;  // a try of this run got no reply after its request went out
    int messages_ = 0;        // messages sent (or tried) for the entry so far
    std::optional<domain::Notice> sayOnceHandled_;
};

bool EntryWork::Admit(PacedAction kind) {
    const auto now = ctx_.GetClock().Now();
    if (pacer_.TryCount(kind, now)) return true;
    std::string& saidOn = notices_.saidOn[static_cast<std::size_t>(kind)];
    const std::string today = LocalDateText(now);
    if (saidOn != today) {
        saidOn = today;
        ctx_.Notify(notice::AnswerDailyLimit{std::string(DailyLimitName(kind)),
                                             pacer_.Settings().DailyLimit(kind)});
    }
    return false;
}

bool EntryWork::PauseBeforeRetry(const wechat::ExchangeResult& result, int tries) {
    if (result.outcome == wechat::Outcome::RateLimited) return PauseAfterRateLimit(ctx_, tries);
    return PauseAfterUnreachable(ctx_, tries);
}

template <typename Send>
std::optional<wechat::ExchangeResult> EntryWork::WithRetries(PacedAction kind, Send send) {
    for (int tries = 1;; ++tries) {
        if (!KeepIntent()) return wechat::LocalFaultResult();
        if (!Admit(kind)) return std::nullopt;
        const wechat::ExchangeResult result = Note(send());
        if (!WentOut(result)) pacer_.Uncount(kind, ctx_.GetClock().Now());
        // A send that may have been taken goes again with its id: a customer must not be left
        // unanswered.
        const bool again = result.outcome == wechat::Outcome::RateLimited ||
                           result.outcome == wechat::Outcome::Transport || result.Unknown();
        if (!again || stopped_ || tries >= kEngineSendTries) return result;
        if (!PauseBeforeRetry(result, tries)) {
            stopped_ = true;
            return result;
        }
    }
}

void EntryWork::SendReply(bool picture, const std::string& content) {
    std::string shown = content;
    const std::string& to = entry_.event.sender;
    std::string messageId;
    const std::optional<wechat::ExchangeResult> result =
        WithRetries(picture ? PacedAction::Picture : PacedAction::Text, [&] {
            // One id for every try of this message.
            if (messageId.empty()) messageId = NextMessageId();
            if (picture) return SendPictureFile(ctx_, to, shown, messageId);
            // Each try from the flow's own text: SendText hands back its one-line form.
            shown = content;
            return wechat::SendText(ctx_, shown, ctx_.session.OwnUserName(), to, messageId);
        });
    if (held_) return;
    if (!result) {
        Show(AnswerDetail::DailyCap);
    } else if (result->Ok()) {
        ShowSent(shown);
    } else {
        NoteUnsettled(*result);
        Show(FailureOf(*result));
    }
}

void EntryWork::Invite(const std::string& groupNames) {
    if (!KeepIntent()) return;
    Show(AnswerAction::Invite, AnswerDetail::Sent, groupNames);
    bool held = false;
    const wechat::InvitePacing pacing{
        .pause = [this](std::chrono::milliseconds pause) { return pacer_.Interval(pause); },
        .admit =
            [this, &held] {
                held = !Admit(PacedAction::Invite);
                return !held;
            },
    };
    const std::vector<wechat::ExchangeResult> results =
        wechat::InviteToGroup(ctx_, entry_.event.sender, groupNames, pacing);
    for (const wechat::ExchangeResult& result : results) {
        Note(result);
        if (!WentOut(result)) pacer_.Uncount(PacedAction::Invite, ctx_.GetClock().Now());
    }
    if (held && results.empty()) Show(AnswerDetail::DailyCap);
}

void EntryWork::FriendRequest() {
    if (!setup_.autoAcceptFriends || !setup_.autoAcceptFriends()) return;
    const domain::ReceivedEvent& asker = entry_.event;
    const std::optional<wechat::ExchangeResult> accepted = WithRetries(PacedAction::Accept, [&] {
        return wechat::AcceptFriend(ctx_, asker.sender, asker.ticket);
    });
    if (held_) return;
    if (!accepted) {
        Show(AnswerAction::FriendAcceptFailed, AnswerDetail::DailyCap);
        return;
    }
    if (!accepted->Ok()) {
        if (!Interrupted()) Show(AnswerAction::FriendAcceptFailed);
        return;
    }
    Show(AnswerAction::FriendAccepted);
    ctx_.Workers().PumpWait(kAcceptToGreetingPauseMs);
    Say(notice::FriendAutoAccepted{});
    if (setup_.friendAdded) setup_.friendAdded(asker.sender, asker.name);
    const std::string greeting = setup_.greeting ? setup_.greeting() : std::string();
    if (greeting.empty()) return;
    const std::string messageId = NextMessageId();
    const std::optional<wechat::ExchangeResult> sent = WithRetries(PacedAction::Text, [&] {
        std::string sentForm = greeting;
        return wechat::SendText(ctx_, sentForm, ctx_.session.OwnUserName(), asker.sender,
                                messageId);
    });
    if (held_) return;
    if (!sent) {
        Show(AnswerDetail::DailyCap);
    } else if (sent->Ok()) {
        ShowSent(greeting);
    } else {
        NoteUnsettled(*sent);
        Show(FailureOf(*sent));
    }
    Say(notice::AnswerSent{entry_.event.name});
}

void EntryWork::RedPacket() {
    const auto flows = setup_.flows ? setup_.flows() : nullptr;
    if (!flows) return;
    // Every red-packet flow runs, in list order; the entry ends up showing the last one.
    for (const domain::Flow& flow : *flows) {
        if (Interrupted()) break;
        if (flow.trigger != domain::FlowTrigger::RedPacket) continue;
        CarryOut(flow, false);
    }
}

void EntryWork::CarryOut(const domain::Flow& flow, bool wholeText) {
    // A message that matched a single keyword has its line said after the entry shows handled;
    // one that matched a keyword of a list, and a red packet, before.
    const auto say = [&](const domain::Notice& notice) {
        if (wholeText) {
            SayOnceHandled(notice);
        } else {
            Say(notice);
        }
    };
    switch (flow.action) {
        case domain::FlowAction::Invite:
            Invite(GroupNamesText(flow));
            if (wholeText) {
                say(notice::WholeTextInviteDone{});
            } else {
                say(notice::KeywordInviteDone{});
            }
            break;
        case domain::FlowAction::SendText:
            Show(AnswerAction::Reply);
            SendReply(false, ReplyTextOf(flow));
            say(notice::AnswerSent{entry_.event.name});
            break;
        case domain::FlowAction::SendPicture:
            Show(AnswerAction::Reply);
            SendReply(true, flow.picturePath);
            say(notice::AnswerSent{entry_.event.name, true});
            break;
    }
}

bool EntryWork::OptOut() {
    const domain::ReceivedEvent& from = entry_.event;
    if (!setup_.optOut || from.kind != domain::EventKind::Text) return false;
    const std::optional<std::string> reply =
        setup_.optOut(from.sender, from.name, from.content, ctx_.GetClock().Now());
    if (!reply) return false;
    Show(AnswerAction::OptOut);
    if (!reply->empty()) {
        Reply(*reply);
        Say(notice::AnswerSent{from.name});
    }
    return true;
}

void EntryWork::Message() {
    if (OptOut()) return;
    const auto flows = setup_.flows ? setup_.flows() : nullptr;
    if (!flows) return;
    const std::string text = entry_.event.kind == domain::EventKind::Picture
                                 ? std::string(domain::kPictureMessageText)
                                 : entry_.event.content;
    const std::optional<FlowMatch> match = MatchMessage(text, *flows);
    if (!match) return;
    CarryOut((*flows)[match->flow], match->wholeText);
}

}  // namespace

std::optional<FlowMatch> MatchMessage(std::string_view message,
                                      const std::vector<domain::Flow>& flows) {
    for (std::size_t i = 0; i < flows.size(); ++i) {
        switch (domain::MatchKeywords(flows[i], message)) {
            case domain::KeywordMatch::None:
                break;
            case domain::KeywordMatch::OneOfList:
                return FlowMatch{i, false};
            case domain::KeywordMatch::WholeText:
                return FlowMatch{i, true};
        }
    }
    return std::nullopt;
}

void AutoReplyEngine(wechat::WeChatContext& ctx, const AnswerSetup& setup, Pacer* pacer) {
    domain::Inbox& inbox = ctx.runtime.Inbox();
    runtime::Workers& workers = ctx.Workers();
    std::unique_ptr<Pacer> exact;
    if (pacer == nullptr) {
        PacingSettings settings;
        settings.jitterPercent = 0;
        exact = std::make_unique<Pacer>(settings);
        pacer = exact.get();
    }
    const SessionWaker waker(ctx.session.Events(), inbox);
    const AnsweringWaker stopWaker(ctx.Model().running, inbox);
    CapNotices notices;
    RecentIds answered;
    bool sendingPaused = false;  // an intent could not be kept, and none has been since
    // While the session is known to have ended nothing is taken: its answers could not go out.
    const auto gate = [&ctx] {
        if (ctx.Model().running.Answering() != domain::AnsweringState::Running)
            return domain::TakeGate::Quit;
        return ctx.SessionEnded() ? domain::TakeGate::Wait : domain::TakeGate::Take;
    };
    for (;;) {
        std::optional<InboxEntry> entry = inbox.Take(workers.ShutdownToken(), gate);
        if (!entry) break;
        const std::string& msgId = entry->event.msgId;
        if (!msgId.empty() &&
            (answered.Contains(msgId) || (setup.answeredBefore && setup.answeredBefore(msgId)))) {
            // The service handed the message over again (a repeated sync, a restart before
            // the sync key was kept): logged, not answered twice.
            entry->detail = AnswerDetail::AlreadyAnswered;
            inbox.Finish(std::move(*entry));
            continue;
        }
        EntryWork work(ctx, setup, *pacer, notices, *entry);
        switch (entry->event.kind) {
            case domain::EventKind::FriendRequest:
                work.FriendRequest();
                break;
            case domain::EventKind::RedPacket:
                work.RedPacket();
                break;
            case domain::EventKind::Text:
            case domain::EventKind::Picture:
                work.Message();
                break;
        }
        const Ending end = work.End();
        if (end == Ending::CutShort) break;
        if (end == Ending::Held) {
            // Nothing goes out that could not be kept; the sync side reads on meanwhile.
            if (!sendingPaused) ctx.Notify(notice::SendingPausedNoSpace{});
            sendingPaused = true;
            inbox.PutBack(entry->id);
            if (!workers.PumpWait(kIntentRecheckMs)) break;
            continue;
        }
        if (sendingPaused && work.IntentKept()) {
            sendingPaused = false;
            ctx.Notify(notice::SendingResumed{});
        }
        if (end == Ending::PutBack) {
            inbox.PutBack(entry->id);
            continue;
        }
        answered.Add(msgId);
        inbox.Finish(std::move(*entry));
        if (const auto line = work.OnceHandled()) ctx.Notify(*line);
        if (work.Attempted() &&
            !workers.PumpWait(
                pacer->Interval(std::chrono::milliseconds(kEnginePassPauseMs)).count())) {
            break;
        }
    }
    // The program stops: what was being answered and what waits are answered after the next
    // start. A stop of answering alone leaves them waiting for the next start of answering.
    if (workers.ShutdownRequested()) inbox.CutShortAll();
}

}  // namespace wxp::marketing

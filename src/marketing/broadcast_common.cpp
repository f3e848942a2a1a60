#include "marketing/broadcast_common.h"

#include <algorithm>

#include "data/random.h"
#include "marketing/picture_content.h"
#include "marketing/rate_limit_pause.h"
#include "marketing/typed_flows.h"
#include "wechat/actions.h"

namespace wxp::marketing {

namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::system_clock::time_point;

// The first content from `from` on (going round to the start) that can be sent.
std::optional<std::size_t> SendableFrom(const std::vector<domain::Content>& contents,
                                        std::int64_t from) {
    const std::size_t count = contents.size();
    const std::size_t start =
        from >= 0 && static_cast<std::size_t>(from) < count ? static_cast<std::size_t>(from) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = (start + i) % count;
        if (domain::ContentList::Sendable(contents[at])) return at;
    }
    return std::nullopt;
}
namespace notice = domain::notice;

std::unique_ptr<Pacer> ExactPacerUnless(const Pacer* given) {
    if (given != nullptr) return nullptr;
    PacingSettings exact;
    exact.jitterPercent = 0;
    return std::make_unique<Pacer>(exact);
}

BroadcastTarget TargetOf(const domain::Contact& contact) {
    return {contact.userName, contact.name, contact.remarkName};
}

// A failure that says nothing of the target and may pass: the same send comes again later.
// One that may have been taken is not: the target must never get it twice.
bool PassingFailure(const wechat::ExchangeResult& result) {
    return !result.Unknown() && (result.outcome == wechat::Outcome::Transport ||
                                 result.outcome == wechat::Outcome::BrokenReply);
}

}  // namespace

std::string RandomAlnumText(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        switch (RandomInRange(1, 3)) {
            case 1:
                text += static_cast<char>('0' + RandomInRange(0, 9));
                break;
            case 2:
                text += static_cast<char>('A' + RandomInRange(0, 25));
                break;
            default:
                text += static_cast<char>('a' + RandomInRange(0, 25));
                break;
        }
    }
    return text;
}

Broadcast::Broadcast(wechat::WeChatContext& ctx, BroadcastSetup setup, Pacer* pacer)
    : ctx_(ctx),
      setup_(setup),
      ownPacer_(ExactPacerUnless(pacer)),
      pacer_(pacer != nullptr ? *pacer : *ownPacer_),
      ticks_(setup_.targets),
      holdWaker_(ctx_.Model().running, setup_.targets) {}

void Broadcast::StartFresh() {
    Run().Set(domain::RunPosition{});
}

void Broadcast::SetRoundCount(std::int64_t rounds) {
    domain::RunPosition position = Run().Position();
    position.rounds = rounds;
    Run().Set(position);
}

void Broadcast::SetEnabled(bool ticked) {
    if (!ticked) {
        ctx_.Model().running.Set(domain::WorkOf(setup_.list), false);
        Say(notice::BroadcastStopped{setup_.list});
        PublishProgress(BroadcastPhase::Stopped);
        return;
    }
    Start(/*fresh=*/true);
}

void Broadcast::Resume() {
    Start(/*fresh=*/false);
}

void Broadcast::Start(bool fresh) {
    const std::uint64_t run = ++run_;
    // The thread of the last run may be held; it ends once it sees the newer run.
    holdWaker_.Wake();
    ctx_.Model().running.Set(domain::WorkOf(setup_.list), true);
    if (fresh) StartFresh();
    // Said before the thread exists, so that no line of the run can come before it.
    Say(notice::BroadcastStarted{setup_.list});
    ctx_.Workers().StartThread(setup_.slot, [this, run, fresh] { Work(run, fresh); });
}

bool Broadcast::KeepGoing(std::uint64_t run) const {
    return !ctx_.Workers().ShutdownRequested() && run_ == run &&
           ctx_.Model().running.IsOn(domain::WorkOf(setup_.list));
}

bool Broadcast::RoundsDone() const {
    const std::int64_t limit = ctx_.Model().settings.Rounds(setup_.list);
    return limit > 0 && Run().Position().rounds >= limit;
}

void Broadcast::Finish() {
    ctx_.Model().running.Set(domain::WorkOf(setup_.list), false);
    Say(notice::BroadcastFinished{setup_.list});
    PublishProgress(BroadcastPhase::Done);
}

void Broadcast::Work(std::uint64_t run, bool fresh) {
    // A newer start came before this thread could begin: that run's thread does the work.
    if (run_ != run) return;
    // The previous thread of this kind may have moved the position in the step it was
    // finishing; a fresh run begins at the first target and content all the same.
    if (fresh) StartFresh();
    failures_ = 0;
    rateLimits_ = 0;
    // A run resumed in the middle of a round finishes that round before it waits for a start.
    roundOpen_ = !fresh && Run().Position().target > 0;
    while (KeepGoing(run)) {
        if (RoundsDone()) {
            Finish();
            return;
        }
        if (!AwaitRoundStart(run)) return;
        const std::optional<Target> target = NextTarget(run);
        if (!target) continue;
        const TimePoint now = ctx_.GetClock().Now();
        const BroadcastTarget who = TargetOf(target->contact);
        // A friend who opted out or had today's message is stepped over, as an unticked row.
        if (policy_ != nullptr && !policy_->Admits(setup_.list, who, now)) {
            if (!MovePast(*target)) continue;
            roundOpen_ = false;
            // A round in which every target was stepped over still takes an interval, or a
            // list of such targets would count rounds as fast as the processor goes.
            if (!PauseFor(Interval())) return;
            continue;
        }
        const domain::ContentList::Snapshot contents = setup_.contents.All();
        const std::optional<std::size_t> at = SendableFrom(*contents, Run().Position().content);
        // Nothing that can be sent: an empty message to every target is what nobody meant.
        if (!at) {
            Say(notice::BroadcastNoContent{setup_.list});
            ctx_.Model().running.Set(domain::WorkOf(setup_.list), false);
            PublishProgress(BroadcastPhase::Stopped);
            return;
        }
        domain::Content content = (*contents)[*at];
        // The text as this target receives it (fields filled, variants drawn).
        if (policy_ != nullptr && content.kind == domain::ContentKind::Text)
            content.text = policy_->Render(setup_.list, content.text, who, now);

        switch (SendTo(run, *target, content)) {
            case SendEnd::Finished: {
                failures_ = 0;
                rateLimits_ = 0;
                domain::RunPosition before = Run().Position();
                const bool roundEnded = MovePast(*target);
                if (roundEnded) roundOpen_ = false;
                domain::RunPosition next = Run().Position();
                next.content = *at + 1 >= contents->size() ? 0 : static_cast<std::int64_t>(*at) + 1;
                Run().Set(next);
                const milliseconds wait = Interval();
                PublishProgress(BroadcastPhase::Waiting, ctx_.GetClock().Now() + wait, &*target,
                                roundEnded);
                if (!PauseFor(wait)) return;
                break;
            }
            case SendEnd::Retry:
                if (!PauseFor(retryPause_)) return;
                break;
            case SendEnd::Deferred:
                break;
            case SendEnd::Stopped:
                return;
        }
    }
}

bool Broadcast::MovePast(const Target& target) {
    domain::RunPosition next = Run().Position();
    // A target taken out of the list has moved the rows below it up by one.
    const bool removed = setup_.targets.IndexOf(target.contact.userName) != target.row;
    next.target = static_cast<std::int64_t>(removed ? target.row : target.row + 1);
    next.owed.clear();
    const bool roundEnded = !ticks_.FirstFrom(static_cast<std::size_t>(next.target)).has_value();
    if (roundEnded) {
        next.target = 0;
        ++next.rounds;
    }
    Run().Set(next);
    return roundEnded;
}

bool Broadcast::AwaitRoundStart(std::uint64_t run) {
    if (roundOpen_ || policy_ == nullptr) return true;
    std::optional<RoundWait> said;
    while (KeepGoing(run)) {
        const std::optional<RoundWait> wait =
            policy_->BeforeRound(setup_.list, ctx_.GetClock().Now());
        if (!wait) {
            roundOpen_ = true;
            return true;
        }
        // Said again when the wait changed meanwhile (the schedule was edited).
        if (!said || said->reason != wait->reason || said->until != wait->until) {
            PublishProgress(wait->reason == RoundWait::Reason::Schedule
                                ? BroadcastPhase::Scheduled
                                : BroadcastPhase::DailyLimit,
                            wait->until);
            said = wait;
        }
        if (!PauseUntil(wait->until)) return false;
    }
    return false;
}

bool Broadcast::Hold(std::uint64_t run, BroadcastPhase phase, std::uint64_t mark) {
    PublishProgress(phase);
    return holdWaker_.WaitAfter(mark, ctx_.GetClock(), ctx_.Workers().ShutdownToken()) &&
           KeepGoing(run);
}

std::optional<Broadcast::Target> Broadcast::NextTarget(std::uint64_t run) {
    // Before the look: a change that comes after it must end the hold.
    const std::uint64_t mark = holdWaker_.Mark();
    const domain::SessionState session = ctx_.Model().running.Session();
    // Only a completed login has its lists loaded: a login still loading them, or one whose
    // list could not be loaded, would have the broadcast walk an empty list.
    if (session == domain::SessionState::SignedOut) {
        Hold(run, BroadcastPhase::SignedOut, mark);
        return std::nullopt;
    }
    if (session != domain::SessionState::SignedIn || setup_.targets.Count() == 0) {
        Hold(run, BroadcastPhase::WaitingForList, mark);
        return std::nullopt;
    }
    if (!ticks_.FirstFrom(0)) {
        Hold(run, BroadcastPhase::NothingTicked, mark);
        return std::nullopt;
    }

    domain::RunPosition position = Run().Position();
    std::optional<std::size_t> row = ticks_.FirstFrom(static_cast<std::size_t>(position.target));
    std::optional<domain::Contact> contact;
    if (row) contact = setup_.targets.At(*row);
    if (!position.owed.empty() && (!contact || contact->name != position.owed)) {
        // The list was loaded again and the owed target moved, or it is gone.
        const std::optional<std::size_t> owed = setup_.targets.IndexOfName(position.owed);
        if (owed && setup_.targets.IsTicked(*owed)) {
            row = owed;
            contact = setup_.targets.At(*owed);
            position.target = static_cast<std::int64_t>(*owed);
        } else {
            position.owed.clear();
        }
        Run().Set(position);
    }
    if (!row || !contact) {
        // The ticks after the position were taken off: the round's targets are dealt with.
        position.target = 0;
        position.owed.clear();
        ++position.rounds;
        Run().Set(position);
        return std::nullopt;
    }
    return Target{*row, std::move(*contact)};
}

void Broadcast::PublishProgress(BroadcastPhase phase, TimePoint resumeAt, const Target* dealtWith,
                                bool roundEnded) {
    const domain::RunPosition position = Run().Position();
    BroadcastProgress progress;
    progress.list = setup_.list;
    progress.phase = phase;
    progress.round = roundEnded ? std::max<std::int64_t>(1, position.rounds) : position.rounds + 1;
    progress.rounds = ctx_.Model().settings.Rounds(setup_.list);
    if (phase == BroadcastPhase::Done) progress.round = std::max<std::int64_t>(1, position.rounds);
    const BroadcastTicks::Tally tally =
        dealtWith != nullptr
            ? ticks_.Count(static_cast<std::int64_t>(dealtWith->row), /*includePosition=*/true)
            : ticks_.Count(position.target, /*includePosition=*/false);
    progress.total = tally.total;
    progress.sent = phase == BroadcastPhase::Done || roundEnded ? tally.total : tally.before;
    progress.resumeAt = resumeAt;
    events_.ForEach([&](BroadcastListener& listener) { listener.OnBroadcastProgress(progress); });
}

bool Broadcast::PauseUntil(TimePoint until) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - ctx_.GetClock().Now());
    return ctx_.Workers().PumpWait(std::clamp(left, milliseconds(1), kPacingRecheck).count());
}

bool Broadcast::AwaitTurn(std::uint64_t run, PacedAction kind) {
    bool quietSaid = false;
    bool limitSaid = false;
    while (KeepGoing(run)) {
        const auto now = ctx_.GetClock().Now();
        if (const std::optional<QuietHours> quiet = pacer_.QuietAt(now)) {
            const auto resumeAt =
                std::chrono::floor<std::chrono::minutes>(now) +
                std::chrono::minutes(quiet->MinutesUntilEnd(LocalMinuteOfDay(now)));
            if (!quietSaid) {
                Say(notice::BroadcastQuietHours{setup_.list, quiet->EndText()});
                PublishProgress(BroadcastPhase::Quiet, resumeAt);
                quietSaid = true;
            }
            if (!PauseUntil(resumeAt)) return false;
            continue;
        }
        quietSaid = false;
        if (pacer_.TryCount(kind, now)) return true;
        const auto resumeAt = now + UntilLocalMidnight(now);
        if (!limitSaid) {
            Say(notice::BroadcastDailyLimit{setup_.list, std::string(DailyLimitName(kind)),
                                            pacer_.Settings().DailyLimit(kind)});
            PublishProgress(BroadcastPhase::DailyLimit, resumeAt);
            limitSaid = true;
        }
        if (!PauseUntil(resumeAt)) return false;
    }
    return false;
}

milliseconds Broadcast::Interval() const {
    const std::int64_t seconds = ctx_.Model().settings.IntervalSeconds(setup_.list);
    return pacer_.Interval(milliseconds(seconds * 1000));
}

bool Broadcast::PauseFor(milliseconds wait) {
    nextSendAt_ = ctx_.GetClock().Now() + wait;
    if (!ctx_.Workers().PumpWait(wait.count())) return false;
    // Waited in full: nothing is owed before the next send.
    nextSendAt_ = TimePoint{};
    return true;
}

bool Broadcast::AwaitSendDue() {
    const auto now = ctx_.GetClock().Now();
    if (nextSendAt_ <= now) return !ctx_.Workers().ShutdownRequested();
    PublishProgress(BroadcastPhase::Waiting, nextSendAt_);
    return ctx_.Workers().PumpWait(
        std::chrono::duration_cast<milliseconds>(nextSendAt_ - now).count());
}

bool Broadcast::RemoveTarget(const Target& target) {
    // By its key: the user or a new login may have moved it since the step picked it.
    return setup_.targets.Remove(target.contact.userName);
}

wechat::ExchangeResult Broadcast::SendOnce(const std::string& userName,
                                           const domain::Content& content,
                                           const std::string& messageId) {
    if (content.kind == domain::ContentKind::Picture)
        return SendPictureFile(ctx_, userName, content.path, messageId);
    std::string text = content.text;
    return wechat::SendText(ctx_, text, ctx_.session.OwnUserName(), userName, messageId);
}

Broadcast::SendEnd Broadcast::SendTo(std::uint64_t run, const Target& target,
                                     const domain::Content& content) {
    const bool picture = content.kind == domain::ContentKind::Picture;
    const PacedAction kind = picture ? PacedAction::Picture : PacedAction::Text;
    if (!AwaitTurn(run, kind)) return SendEnd::Deferred;
    // A send cut short (a sign-out, a restart of the run) still keeps its interval.
    if (!AwaitSendDue() || !KeepGoing(run)) return SendEnd::Deferred;
    // The intent, with the message id, is kept before the request: a kill from here on leaves
    // a row that a restart counts as sent.
    messageId_ = wechat::NewClientMsgId(ctx_.GetClock());
    if (keepIntent_ && !keepIntent_(SendEvent(target, content, wechat::ExchangeResult{}))) {
        pacer_.Uncount(kind, ctx_.GetClock().Now());
        if (!intentPaused_) Say(notice::SendingPausedNoSpace{});
        intentPaused_ = true;
        retryPause_ = kIntentRecheck;
        PublishProgress(BroadcastPhase::BackingOff, ctx_.GetClock().Now() + retryPause_);
        return SendEnd::Retry;
    }
    if (intentPaused_) {
        intentPaused_ = false;
        Say(notice::SendingResumed{});
    }
    PublishProgress(BroadcastPhase::Sending);
    const wechat::ExchangeResult result = SendOnce(target.contact.userName, content, messageId_);
    const TimePoint sentAt = ctx_.GetClock().Now();
    nextSendAt_ = sentAt + Interval();
    if (!WentOut(result)) pacer_.Uncount(kind, sentAt);
    // Counts against the friend's broadcast messages of the day.
    if (WentOut(result) && policy_ != nullptr)
        policy_->NoteSent(setup_.list, TargetOf(target.contact), sentAt);

    const auto owe = [&] {
        domain::RunPosition position = Run().Position();
        position.target = static_cast<std::int64_t>(target.row);
        position.owed = target.contact.name;
        Run().Set(position);
    };
    if (result.SignedOut()) {
        owe();
        return SendEnd::Deferred;
    }
    const bool rateLimited = result.outcome == wechat::Outcome::RateLimited;
    if (!rateLimited && !PassingFailure(result)) {
        Report(target, content, result);
        return SendEnd::Finished;
    }
    PublishSend(target, content, result);
    ++failures_;
    if (rateLimited && ++rateLimits_ >= kMaxRateLimitsInARow) {
        Say(notice::BroadcastSendFailed{setup_.list, target.contact.name, picture});
        Say(notice::BroadcastRateLimitStop{setup_.list});
        PublishProgress(BroadcastPhase::Stopped);
        owe();
        return SendEnd::Stopped;
    }
    owe();
    // Never shorter than the interval: the pause is the longer of the two.
    retryPause_ =
        std::max<milliseconds>(Interval(), std::chrono::seconds(BackoffSeconds(ctx_, failures_)));
    const std::int64_t seconds = std::chrono::ceil<std::chrono::seconds>(retryPause_).count();
    if (rateLimited) {
        Say(notice::RateLimitPause{seconds});
    } else {
        Say(notice::SendFailedPause{seconds});
    }
    PublishProgress(BroadcastPhase::BackingOff, sentAt + retryPause_);
    return SendEnd::Retry;
}

BroadcastSend Broadcast::SendEvent(const Target& target, const domain::Content& content,
                                   const wechat::ExchangeResult& result) const {
    BroadcastSend send;
    send.list = setup_.list;
    send.userName = target.contact.userName;
    send.targetName = target.contact.name;
    // The history keeps what was sent as the store writes it: the text, or the picture's path
    // behind its marker.
    send.content = RecordOf(content).content;
    send.result = result;
    send.clientMsgId = messageId_;
    send.when = ctx_.GetClock().Now();
    return send;
}

void Broadcast::PublishSend(const Target& target, const domain::Content& content,
                            const wechat::ExchangeResult& result) {
    const BroadcastSend send = SendEvent(target, content, result);
    events_.ForEach([&](BroadcastListener& listener) { listener.OnBroadcastSend(send); });
}

void Broadcast::Report(const Target& target, const domain::Content& content,
                       const wechat::ExchangeResult& result) {
    const bool picture = content.kind == domain::ContentKind::Picture;
    PublishSend(target, content, result);
    if (result.Ok()) {
        Say(notice::BroadcastSent{setup_.list, target.contact.name, picture});
        return;
    }
    if (result.Unknown()) {
        Say(notice::BroadcastMaybeSent{setup_.list, target.contact.name, picture});
        return;
    }
    Say(notice::BroadcastSendFailed{setup_.list, target.contact.name, picture});
    // A file that cannot be read says nothing about the receiver; only the service refusing
    // this very target may take it out or mark it.
    if (!result.TargetRefused() || !ctx_.Model().settings.AutoRemark(setup_.list)) return;
    if (!picture) {
        if (RemoveTarget(target))
            Say(notice::BroadcastTargetRemoved{setup_.list, target.contact.name});
        return;
    }
    if (setup_.removeAfterFailedPicture) RemoveTarget(target);
    const auto now = ctx_.GetClock().Now();
    if (!pacer_.TryCount(PacedAction::Remark, now)) {
        Say(notice::BroadcastRemarkLimit{setup_.list,
                                         std::string(DailyLimitName(PacedAction::Remark)),
                                         pacer_.Settings().DailyLimit(PacedAction::Remark)});
        return;
    }
    const wechat::ExchangeResult remarked = wechat::SetRemarkName(
        ctx_, target.contact.userName, std::string(kFailedRemarkPrefix) + RandomAlnumText(3));
    if (!WentOut(remarked)) pacer_.Uncount(PacedAction::Remark, now);
    Say(notice::BroadcastTargetRemarked{setup_.list, target.contact.userName});
}

}  // namespace wxp::marketing

#include "marketing/broadcast_common.h"

#include <algorithm>
#include <limits>

#include "data/random.h"
#include "marketing/picture_content.h"
#include "marketing/rate_limit_pause.h"
#include "state/contact_row.h"
#include "wechat/actions.h"

namespace wxp::marketing {

namespace {

constexpr std::string_view kPictureSentSuffix = "，群发图片成功！\r\n";
constexpr std::string_view kPictureFailedSuffix = "，群发图片消息失败！\r\n";
constexpr std::string_view kRemovedSuffix = "，已删除！\r\n";
constexpr std::string_view kRemarkedSuffix = "自动备注\r\n";

// A position read from its box as a row index; a negative one names no row.
std::size_t RowIndex(std::int64_t position) {
    return position < 0 ? std::numeric_limits<std::size_t>::max()
                        : static_cast<std::size_t>(position);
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

namespace {

std::unique_ptr<Pacer> ExactPacerUnless(const Pacer* given) {
    if (given != nullptr) return nullptr;
    PacingSettings exact;
    exact.jitterPercent = 0;
    return std::make_unique<Pacer>(exact);
}

}  // namespace

Broadcast::Broadcast(wechat::WeChatContext& ctx, BroadcastSetup setup, Pacer* pacer)
    : ctx_(ctx),
      setup_(setup),
      ownPacer_(ExactPacerUnless(pacer)),
      pacer_(pacer != nullptr ? *pacer : *ownPacer_),
      ticks_(setup_.targets, ctx_.Window().observers) {}

void Broadcast::StartFresh() {
    setup_.targetPosition.Set("0");
    setup_.contentPosition.Set("0");
    cycleCount_ = 0;
}

void Broadcast::SetEnabled(bool ticked) {
    if (!ticked) {
        setup_.enabled.Set(false);
        ctx_.Window().AppendPrompt(setup_.stoppedLine);
        PublishProgress(BroadcastPhase::Stopped);
        return;
    }
    Start(/*fresh=*/true);
}

void Broadcast::Resume() {
    Start(/*fresh=*/false);
}

void Broadcast::Start(bool fresh) {
    setup_.enabled.Set(true);
    const std::uint64_t run = ++run_;
    if (fresh) StartFresh();
    // Written before the thread exists, so that no line of the run can come before it.
    ctx_.Window().AppendPrompt(setup_.startedLine);
    const runtime::ThreadId id =
        ctx_.Workers().StartThread(setup_.slot, [this, run, fresh] { Run(run, fresh); });
    (ctx_.session.*setup_.threadId) = id;
}

void Broadcast::Run(std::uint64_t run, bool fresh) {
    // A newer tick came before this thread could begin: that run's thread does the work.
    if (run_ != run) return;
    // The previous thread of this kind may have moved the positions in the step it was
    // finishing; a fresh run begins at the first target and content all the same.
    if (fresh) StartFresh();
    // A run resumed in the middle of a round finishes that round before it waits for a start.
    roundOpen_ = !fresh && setup_.targetPosition.Number() > 0;
    while (Step(run)) {
    }
}

bool Broadcast::KeepGoing(std::uint64_t run) const {
    return !ctx_.Workers().ShutdownRequested() && setup_.enabled.Get() && run_ == run;
}

bool Broadcast::AwaitLiveSession(std::uint64_t run) {
    if (ctx_.session.SessionEnded) PublishProgress(BroadcastPhase::SignedOut);
    while (ctx_.session.SessionEnded) {
        if (!KeepGoing(run) || !ctx_.Workers().PumpWait(kSessionPollMs)) return false;
    }
    return KeepGoing(run);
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

bool Broadcast::Step(std::uint64_t run) {
    runtime::Workers& workers = ctx_.Workers();
    // Positions and rows are read only once the session lives: a new login may have reloaded
    // the lists meanwhile.
    if (!KeepGoing(run) || !AwaitLiveSession(run)) return false;
    if (!AwaitRoundStart(run)) return false;

    const std::int64_t content = setup_.contentPosition.Number();
    const std::int64_t target = setup_.targetPosition.Number();
    const std::string contentText = setup_.contents.Cell(RowIndex(content), 1);
    const std::string targetUser =
        setup_.targets.Cell(RowIndex(target), state::ContactRow::kUserName);

    // [policy] A ticked friend who opted out or had today's messages is stepped over.
    const BroadcastTarget who = TargetOfRow(setup_.targets, RowIndex(target));
    const bool ticked =
        setup_.targets.IsTicked(RowIndex(target)) &&
        (policy_ == nullptr || policy_->Admits(setup_.list, who, ctx_.GetClock().Now()));
    if (ticked) {
        // [policy] The text as this target receives it.
        const std::string sentText =
            policy_ == nullptr
                ? contentText
                : policy_->Render(setup_.list, contentText, who, ctx_.GetClock().Now());
        switch (SendTo(run, RowIndex(target), targetUser, sentText)) {
            case SendEnd::Finished:
                break;
            case SendEnd::Deferred:
                // The positions stay: the next step sends the same content to the same target.
                return KeepGoing(run);
            case SendEnd::Stopped:
                return false;
        }
    }

    if (target + 1 >= static_cast<std::int64_t>(setup_.targets.RowCount())) {
        setup_.targetPosition.Set("0");
        ++cycleCount_;
        roundOpen_ = false;
    } else {
        setup_.targetPosition.SetNumber(target + 1);
    }
    if (content + 1 >= static_cast<std::int64_t>(setup_.contents.RowCount())) {
        setup_.contentPosition.Set("0");
    } else {
        setup_.contentPosition.SetNumber(content + 1);
    }

    if (setup_.pause == StepPause::Always) {
        if (!workers.PumpWait(kStepPauseMs)) return false;
        const std::int64_t limit = setup_.cycles.Number();
        if (limit == 0 || cycleCount_ < limit) return true;
    } else {
        const std::int64_t limit = setup_.cycles.Number();
        if (limit == 0) {
            // No pause by design; a step that sent nothing still gives the processor away for
            // a moment, or a list with no ticked row would spin a core.
            return ticked || workers.PumpWait(1);
        }
        if (cycleCount_ < limit) return workers.PumpWait(kStepPauseMs);
    }
    ctx_.Window().AppendPrompt(setup_.finishedLine);
    PublishProgress(BroadcastPhase::Done);
    return false;
}

void Broadcast::PublishProgress(BroadcastPhase phase,
                                std::chrono::system_clock::time_point resumeAt,
                                bool currentDealtWith) {
    BroadcastProgress progress;
    progress.list = setup_.list;
    progress.phase = phase;
    progress.round = cycleCount_ + 1;
    progress.rounds = setup_.cycles.Number();
    if (phase == BroadcastPhase::Done) progress.round = std::max<std::int64_t>(1, cycleCount_);
    const BroadcastTicks::Tally tally =
        ticks_.Count(setup_.targetPosition.Number(), currentDealtWith);
    progress.total = tally.total;
    progress.sent = phase == BroadcastPhase::Done ? tally.total : tally.before;
    progress.resumeAt = resumeAt;
    events_.ForEach([&](BroadcastListener& listener) { listener.OnBroadcastProgress(progress); });
}

std::string Broadcast::TargetName(std::size_t row) const {
    return setup_.targets.Cell(row, state::ContactRow::kName);
}

bool Broadcast::PauseUntil(std::chrono::system_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - ctx_.GetClock().Now());
    return ctx_.Workers().PumpWait(
        std::clamp(left, std::chrono::milliseconds(1), kPacingRecheck).count());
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
                ctx_.Window().AppendPrompt("静默时段，" + std::string(setup_.workName) + "在" +
                                           quiet->EndText() + "后继续\r\n");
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
            ctx_.Window().AppendPrompt(
                DailyLimitLine(kind, pacer_.Settings().DailyLimit(kind), setup_.workName));
            PublishProgress(BroadcastPhase::DailyLimit, resumeAt);
            limitSaid = true;
        }
        if (!PauseUntil(resumeAt)) return false;
    }
    return false;
}

void Broadcast::WaitInterval() {
    // A typed interval of years is a wait "for ever"; capping it keeps the time it ends, which
    // the progress tells, within what a time point can hold.
    constexpr std::int64_t kLongestSeconds = 10LL * 366 * 24 * 3600;
    const std::int64_t seconds =
        std::clamp<std::int64_t>(setup_.interval.Number(), 0, kLongestSeconds);
    const std::chrono::milliseconds wait =
        pacer_.Interval(std::chrono::milliseconds(seconds * 1000));
    PublishProgress(BroadcastPhase::Waiting, ctx_.GetClock().Now() + wait,
                    /*currentDealtWith=*/true);
    ctx_.Workers().PumpWait(wait.count());
}

bool Broadcast::RemoveTarget(std::size_t row, const std::string& target) {
    // The user or a new login may have changed the list since the step read the row.
    if (setup_.targets.Cell(row, state::ContactRow::kUserName) == target)
        return setup_.targets.RemoveRow(row);
    const auto moved = setup_.targets.FindRow(state::ContactRow::kUserName, target);
    return moved && setup_.targets.RemoveRow(*moved);
}

wechat::ExchangeResult Broadcast::SendOnce(const std::string& target, const std::string& content) {
    if (IsPictureContent(content)) return SendPictureFile(ctx_, target, PicturePath(content));
    std::string text = content;
    return wechat::SendText(ctx_, text, ctx_.session.OwnUserName(), target);
}

Broadcast::SendEnd Broadcast::SendTo(std::uint64_t run, std::size_t row, const std::string& target,
                                     const std::string& content) {
    const PacedAction kind = IsPictureContent(content) ? PacedAction::Picture : PacedAction::Text;
    for (int refusals = 0;;) {
        if (!AwaitTurn(run, kind)) return SendEnd::Deferred;
        PublishProgress(BroadcastPhase::Sending);
        const wechat::ExchangeResult result = SendOnce(target, content);
        if (!WentOut(result)) pacer_.Uncount(kind, ctx_.GetClock().Now());
        // [policy] Counts against the friend's messages of the day.
        if (WentOut(result) && policy_ != nullptr)
            policy_->NoteSent(setup_.list, TargetOfRow(setup_.targets, row), ctx_.GetClock().Now());
        if (result.SignedOut()) return SendEnd::Deferred;
        if (result.outcome != wechat::Outcome::RateLimited) {
            Report(row, target, content, result);
            return SendEnd::Finished;
        }
        if (++refusals >= kMaxRateLimitsInARow) {
            Report(row, target, content, result);
            ctx_.Window().AppendPrompt(setup_.rateLimitStopLine);
            PublishProgress(BroadcastPhase::Stopped);
            return SendEnd::Stopped;
        }
        PublishProgress(
            BroadcastPhase::BackingOff,
            ctx_.GetClock().Now() + std::chrono::seconds(BackoffSeconds(ctx_.Window(), refusals)));
        if (!PauseAfterRateLimit(ctx_, refusals) || !KeepGoing(run)) return SendEnd::Deferred;
    }
}

void Broadcast::Report(std::size_t row, const std::string& target, const std::string& content,
                       const wechat::ExchangeResult& result) {
    state::WindowState& window = ctx_.Window();
    const bool picture = IsPictureContent(content);
    const std::string shownName = TargetName(row);
    events_.ForEach([&](BroadcastListener& listener) {
        listener.OnBroadcastSend(
            BroadcastSend{setup_.list, target, shownName, content, result, ctx_.GetClock().Now()});
    });
    if (result.Ok()) {
        window.AppendPrompt(TargetName(row) +
                            std::string(picture ? kPictureSentSuffix : setup_.textSentSuffix));
        WaitInterval();
        return;
    }
    window.AppendPrompt(TargetName(row) +
                        std::string(picture ? kPictureFailedSuffix : setup_.textFailedSuffix));
    // A rate limit, an outage, a broken reply or a file that cannot be read says nothing about
    // the receiver; only the service refusing this very target may take it out or mark it.
    if (!result.TargetRefused() || !setup_.autoRemark.Get()) return;
    if (!picture) {
        const std::string name = TargetName(row);
        if (RemoveTarget(row, target)) window.AppendPrompt(name + std::string(kRemovedSuffix));
        return;
    }
    if (setup_.removeAfterFailedPicture) RemoveTarget(row, target);
    const auto now = ctx_.GetClock().Now();
    if (!pacer_.TryCount(PacedAction::Remark, now)) {
        window.AppendPrompt(DailyLimitLine(PacedAction::Remark,
                                           pacer_.Settings().DailyLimit(PacedAction::Remark),
                                           std::string(setup_.workName) + "的自动备注"));
        return;
    }
    const wechat::ExchangeResult remarked =
        wechat::SetRemarkName(ctx_, target, std::string(kFailedRemarkPrefix) + RandomAlnumText(3));
    if (!WentOut(remarked)) pacer_.Uncount(PacedAction::Remark, now);
    window.AppendPrompt(target + std::string(kRemarkedSuffix));
}

}  // namespace wxp::marketing

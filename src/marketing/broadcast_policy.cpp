/*
 * Holds the rules a broadcast asks about: per-friend daily send counts keyed by local date, their
 * restore from the history file, and round state kept per list. Admits and NoteSent set the flags
 * that BeforeRound reads to choose between a scheduled wait, a wait for the next local day, or
 * starting now. The counts lock their own mutex. List state and the change hook sit under the
 * policy's mutex, and the hook is called only after that mutex is released.
 */
#include "marketing/broadcast_policy.h"

#include <variant>

#include "marketing/history_db.h"

namespace wxp::marketing {

namespace {

// How long after a scheduled start a round may still begin at it, since a wait wakes a little
// late.
constexpr std::chrono::minutes kStartGrace{1};

}  // namespace

void FriendSendCounts::RollOver(const std::string& today) {
    // Runs with the mutex held; a new date drops the old day's counts, so each day starts at zero.
    if (date_ == today) return;
    date_ = today;
    counts_.clear();
}

int FriendSendCounts::Count(std::string_view name,
                            std::chrono::system_clock::time_point now) const {
    std::lock_guard lock(mutex_);
    // Counts of another day read as zero without a rollover, since this method is const.
    if (date_ != LocalDateText(now)) return 0;
    const auto found = counts_.find(name);
    return found == counts_.end() ? 0 : found->second;
}

void FriendSendCounts::Add(std::string_view name, std::chrono::system_clock::time_point now) {
    std::lock_guard lock(mutex_);
    RollOver(LocalDateText(now));
    ++counts_[std::string(name)];
}

void FriendSendCounts::Restore(std::string date, std::map<std::string, int, std::less<>> counts) {
    std::lock_guard lock(mutex_);
    date_ = std::move(date);
    counts_ = std::move(counts);
}

bool RestoreFriendCounts(const std::filesystem::path& historyFile, FriendSendCounts& counts,
                         std::chrono::system_clock::time_point now) {
    std::error_code ec;
    if (!std::filesystem::exists(historyFile, ec)) return true;
    // Start of today in local time: at 15:00 the next midnight is 9 hours off, so now plus 9 hours
    // less 24 is this morning's 00:00.
    const auto midnight = now + UntilLocalMidnight(now) - std::chrono::hours(24);
    const std::int64_t sinceMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(midnight.time_since_epoch()).count();
    const auto records = ReadHistoryFile(historyFile, sinceMs);
    if (!records) return false;
    const std::string today = LocalDateText(now);
    std::map<std::string, int, std::less<>> restored;
    for (const domain::KeptRecord& record : *records) {
        const auto* send = std::get_if<domain::KeptSend>(&record);
        if (send == nullptr || send->list != domain::BroadcastList::Friend) continue;
        // Each record must also fall on today's local date.
        if (LocalDateText(std::chrono::system_clock::time_point(
                std::chrono::milliseconds(send->timeMs))) != today)
            continue;
        // Only what reached the service counts, as it does while the program runs.
        if (send->outcome == wechat::OutcomeName(wechat::Outcome::RateLimited) ||
            send->outcome == wechat::OutcomeName(wechat::Outcome::SignedOut) ||
            send->outcome == wechat::OutcomeName(wechat::Outcome::LocalFault))
            continue;
        ++restored[send->target];
    }
    // Replaces the counts wholesale, including any added before the restore.
    counts.Restore(today, std::move(restored));
    return true;
}

BroadcastPolicy::BroadcastPolicy(Pacer& pacer, OptOutList* optOuts, VariantPicker pick)
    : pacer_(pacer), optOuts_(optOuts), pick_(std::move(pick)) {}

bool BroadcastPolicy::Admits(BroadcastList list, const BroadcastTarget& target,
                             std::chrono::system_clock::time_point now) {
    if (list != BroadcastList::Friend) return true;
    if (optOuts_ != nullptr && optOuts_->Excludes(target.name, target.remarkName)) return false;
    const int limit = pacer_.Settings().perFriendDaily;
    // A limit of zero or less means no limit. With a limit of 3, a friend sent 3 today is left
    // out, and heldOn tells BeforeRound that this round held someone back.
    if (limit > 0 && friendCounts_.Count(target.name, now) >= limit) {
        std::lock_guard lock(mutex_);
        Of(list).heldOn = LocalDateText(now);
        return false;
    }
    return true;
}

std::string BroadcastPolicy::Render(BroadcastList list, std::string_view content,
                                    const BroadcastTarget& target,
                                    std::chrono::system_clock::time_point now) const {
    TemplateTarget who{target.name, target.remarkName, {}};
    if (list == BroadcastList::Group) who.groupName = target.name;
    return RenderContent(content, who, now, pick_);
}

void BroadcastPolicy::NoteSent(BroadcastList list, const BroadcastTarget& target,
                               std::chrono::system_clock::time_point now) {
    // Friends are counted by name; any send marks the round as one that sent something.
    if (list == BroadcastList::Friend) friendCounts_.Add(target.name, now);
    std::lock_guard lock(mutex_);
    Of(list).sentInRound = true;
}

std::optional<RoundWait> BroadcastPolicy::BeforeRound(BroadcastList list,
                                                      std::chrono::system_clock::time_point now) {
    std::lock_guard lock(mutex_);
    ListState& state = Of(list);
    // True when the previous round began, sent nothing, and left a friend out for today's limit,
    // as when every ticked friend is already at the limit.
    const bool friendsDone =
        state.roundBegun && !state.sentInRound && state.heldOn == LocalDateText(now);
    if (state.schedule) {
        // A wait wakes a little after the start it waited for; the start still counts.
        std::optional<std::chrono::system_clock::time_point> next =
            state.schedule->NextStart(now - kStartGrace);
        // A round that ended within its own start minute must not begin again at that start.
        if (next && state.lastStart && *next <= *state.lastStart)
            next = state.schedule->NextStart(*state.lastStart + std::chrono::seconds(1));
        if (next && *next > now) return RoundWait{RoundWait::Reason::Schedule, *next};
        // A start already reached is remembered, so that the same start is not taken twice.
        state.lastStart = next;
    } else if (friendsDone) {
        // Every ticked friend has had today's messages; going round again would only spin.
        const auto tomorrow = now + UntilLocalMidnight(now);
        // Without a positive distance to midnight the round begins at once.
        if (tomorrow > now) return RoundWait{RoundWait::Reason::FriendsDone, tomorrow};
    }
    // A round begins: its flags reset, so the next call judges this round alone.
    state.roundBegun = true;
    state.sentInRound = false;
    state.heldOn.clear();
    return std::nullopt;
}

void BroadcastPolicy::SetSchedule(BroadcastList list, std::optional<BroadcastSchedule> schedule) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        ListState& state = Of(list);
        // An equal schedule changes nothing: the last start is kept and the hook is not called.
        if (state.schedule == schedule) return;
        state.lastStart.reset();
        state.schedule = std::move(schedule);
        // The hook is copied and called after the lock is released, so it may call back into the
        // policy.
        hook = hook_;
    }
    if (hook) hook();
}

void BroadcastPolicy::SetChangeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::optional<BroadcastSchedule> BroadcastPolicy::Schedule(BroadcastList list) const {
    std::lock_guard lock(mutex_);
    return Of(list).schedule;
}

}  // namespace wxp::marketing

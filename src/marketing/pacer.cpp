/*
 * Wraps PacingSettings and DailyCounts behind one object. Settings are copied out under mutex_ on
 * each use, so a change made while work runs takes effect at the next Interval, TryCount or
 * QuietAt call. The counts keep their own lock inside DailyCounts. Every change of settings or
 * counts runs the change hook, which is copied under the lock and called outside it.
 */
#include "marketing/pacer.h"

#include <string>

namespace wxp::marketing {

Pacer::Pacer(PacingSettings settings) : settings_(std::move(settings)) {}

PacingSettings Pacer::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void Pacer::SetSettings(const PacingSettings& settings) {
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }
    Changed();
}

std::chrono::milliseconds Pacer::Interval(std::chrono::milliseconds centre) const {
    return Jittered(centre, Settings().jitterPercent);
}

bool Pacer::TryCount(PacedAction kind, std::chrono::system_clock::time_point now) {
    // The cap is read from the current settings on each call, and the hook runs only when a count
    // was taken.
    if (!counts_.TryCount(kind, Settings().DailyLimit(kind), now)) return false;
    Changed();
    return true;
}

void Pacer::Uncount(PacedAction kind, std::chrono::system_clock::time_point now) {
    counts_.Uncount(kind, now);
    // The hook runs even when there was nothing to give back.
    Changed();
}

int Pacer::Count(PacedAction kind, std::chrono::system_clock::time_point now) const {
    return counts_.Count(kind, now);
}

std::optional<QuietHours> Pacer::QuietAt(std::chrono::system_clock::time_point now) const {
    const std::optional<QuietHours> quiet = Settings().quietHours;
    if (!quiet || !quiet->Contains(LocalMinuteOfDay(now))) return std::nullopt;
    return quiet;
}

// No hook here: the restored counts are the ones that were saved.
void Pacer::RestoreCounts(DailyCounts::Snapshot snapshot) {
    counts_.Restore(std::move(snapshot));
}

void Pacer::SetChangeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

void Pacer::Changed() const {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) hook();
}

bool WentOut(const wechat::ExchangeResult& result) {
    switch (result.outcome) {
        case wechat::Outcome::RateLimited:
        case wechat::Outcome::SignedOut:
        case wechat::Outcome::LocalFault:
            return false;
        // Every other outcome, listed or not, counts as gone out and keeps its count.
        default:
            return true;
    }
}

}  // namespace wxp::marketing

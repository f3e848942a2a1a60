/*
 * Caches the ascending ticked row indices of one contact list. The rows are read again under the
 * mutex only after a list callback set the atomic stale flag, and queries are answered by binary
 * search over the cache.
 */
#include "marketing/broadcast_ticks.h"

#include <algorithm>

namespace wxp::marketing {

BroadcastTicks::BroadcastTicks(domain::ContactList& list) : list_(list) {
    list_.Listeners().Attach(*this);
}

BroadcastTicks::~BroadcastTicks() {
    list_.Listeners().Detach(*this);
}

void BroadcastTicks::RefreshLocked() {
    // Cleared before the read: a change during the read marks the rows stale again.
    if (stale_.exchange(false)) rows_ = list_.TickedIndices();
}

std::optional<std::size_t> BroadcastTicks::FirstFrom(std::size_t row) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row);
    if (it == rows_.end()) return std::nullopt;
    return *it;
}

BroadcastTicks::Tally BroadcastTicks::Count(std::int64_t position, bool includePosition) {
    std::lock_guard lock(mutex_);
    RefreshLocked();
    Tally tally;
    tally.total = static_cast<std::int64_t>(rows_.size());
    // A negative position has nothing before it.
    if (position < 0) return tally;
    const auto row = static_cast<std::size_t>(position);
    // With ticked rows 2, 5 and 9 and position 5, upper_bound gives before = 2 and lower_bound
    // gives 1.
    const auto end = includePosition ? std::upper_bound(rows_.begin(), rows_.end(), row)
                                     : std::lower_bound(rows_.begin(), rows_.end(), row);
    tally.before = end - rows_.begin();
    return tally;
}

void BroadcastTicks::Stale() {
    stale_ = true;
}

}  // namespace wxp::marketing

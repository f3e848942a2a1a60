#include "marketing/broadcast_ticks.h"

#include <algorithm>

#include "state/table_model.h"

namespace wxp::marketing {

BroadcastTicks::BroadcastTicks(const state::TableModel& list, state::ObserverList& observers)
    : list_(list), observers_(observers) {
    observers_.Attach(*this);
}

BroadcastTicks::~BroadcastTicks() {
    observers_.Detach(*this);
}

void BroadcastTicks::RefreshLocked() {
    // Cleared before the read: a change during the read marks the rows stale again.
    if (stale_.exchange(false)) rows_ = list_.TickedRows();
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
    if (position < 0) return tally;
    const auto row = static_cast<std::size_t>(position);
    const auto end = includePosition ? std::upper_bound(rows_.begin(), rows_.end(), row)
                                     : std::lower_bound(rows_.begin(), rows_.end(), row);
    tally.before = end - rows_.begin();
    return tally;
}

void BroadcastTicks::Stale(const state::TableModel& list) {
    if (&list == &list_) stale_ = true;
}

void BroadcastTicks::RowsAppended(const state::TableModel& list, std::size_t, std::size_t) {
    Stale(list);
}

void BroadcastTicks::RowRemoved(const state::TableModel& list, std::size_t) {
    Stale(list);
}

void BroadcastTicks::ListCleared(const state::TableModel& list) {
    Stale(list);
}

void BroadcastTicks::TicksChanged(const state::TableModel& list, std::size_t, std::size_t) {
    Stale(list);
}

}  // namespace wxp::marketing

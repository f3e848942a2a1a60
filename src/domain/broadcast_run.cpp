/*
 * Keeps one run's position under a mutex. Set clamps negative numbers to 0, then, holding
 * writeOrder_ across the store and the notification, tells listeners, with this run's list, only
 * when the position differs.
 */
#include "domain/broadcast_run.h"

#include <algorithm>

namespace wxp::domain {

RunPosition BroadcastRun::Position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

void BroadcastRun::Set(RunPosition position) {
    position.target = std::max<std::int64_t>(0, position.target);
    position.content = std::max<std::int64_t>(0, position.content);
    position.rounds = std::max<std::int64_t>(0, position.rounds);
    std::lock_guard order(writeOrder_);
    {
        std::lock_guard lock(mutex_);
        if (position_ == position) return;
        position_ = position;
    }
    listeners_.ForEach([&](RunListener& l) { l.OnRunMoved(list_, position); });
}

}  // namespace wxp::domain

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "state/window_observer.h"

namespace wxp::state {
class TableModel;
}

namespace wxp::marketing {

// The ticked rows of a broadcast's target list, read from the list again only after its ticks or
// rows changed. A broadcast tells its progress twice a step; walking 10,000 friends each time
// would cost more than the step itself.
class BroadcastTicks final : private state::WindowObserver {
  public:
    // Attaches to `observers`, the observers of the window state that owns `list`.
    BroadcastTicks(const state::TableModel& list, state::ObserverList& observers);
    ~BroadcastTicks() override;
    BroadcastTicks(const BroadcastTicks&) = delete;
    BroadcastTicks& operator=(const BroadcastTicks&) = delete;

    struct Tally {
        std::int64_t total = 0;   // ticked rows in the list
        std::int64_t before = 0;  // of those, rows above `position` (and the row at it, if asked)
    };
    Tally Count(std::int64_t position, bool includePosition);
    // The first ticked row at or after `row`; nullopt when none is.
    std::optional<std::size_t> FirstFrom(std::size_t row);

  private:
    void RefreshLocked();
    void Stale(const state::TableModel& list);
    void RowsAppended(const state::TableModel& list, std::size_t, std::size_t) override;
    void RowRemoved(const state::TableModel& list, std::size_t) override;
    void ListCleared(const state::TableModel& list) override;
    void TicksChanged(const state::TableModel& list, std::size_t, std::size_t) override;

    const state::TableModel& list_;
    state::ObserverList& observers_;
    // Set after every change of the list, so a read that races a change is read again next time.
    std::atomic<bool> stale_{true};
    std::mutex mutex_;
    std::vector<std::size_t> rows_;  // ascending
};

}  // namespace wxp::marketing

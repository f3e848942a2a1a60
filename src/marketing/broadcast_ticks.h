#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "domain/contacts.h"

namespace wxp::marketing {

// The ticked contacts of a broadcast's target list, read from the list again only after its
// ticks or contacts changed. A broadcast tells its progress twice a step; walking 10,000 friends
// each time would cost more than the step itself.
class BroadcastTicks final : private domain::ContactListener {
  public:
    explicit BroadcastTicks(domain::ContactList& list);
    ~BroadcastTicks();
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
    void Stale();
    void OnAppended(const domain::ContactList&, std::size_t, std::size_t) override { Stale(); }
    void OnRemoved(const domain::ContactList&, std::size_t) override { Stale(); }
    void OnCleared(const domain::ContactList&) override { Stale(); }
    void OnTicksChanged(const domain::ContactList&, std::size_t, std::size_t) override { Stale(); }

    domain::ContactList& list_;
    // Set after every change of the list, so a read that races a change is read again next time.
    std::atomic<bool> stale_{true};
    std::mutex mutex_;
    std::vector<std::size_t> rows_;  // ascending
};

}  // namespace wxp::marketing

#include "marketing/broadcast_hold.h"

#include "data/clock.h"

namespace wxp::marketing {

HoldWaker::HoldWaker(domain::Running& running, const state::TableModel& targets,
                     state::ObserverList& observers)
    : running_(running), targets_(targets), observers_(observers) {
    running_.Listeners().Attach(*this);
    observers_.Attach(*this);
}

HoldWaker::~HoldWaker() {
    observers_.Detach(*this);
    running_.Listeners().Detach(*this);
}

std::uint64_t HoldWaker::Mark() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

bool HoldWaker::WaitAfter(std::uint64_t mark, Clock& clock, std::stop_token shutdown) {
    std::stop_source wake;
    {
        std::lock_guard lock(mutex_);
        if (changes_ != mark) return !shutdown.stop_requested();
        waiting_ = &wake;
    }
    {
        const std::stop_callback onShutdown(shutdown, [&wake] { wake.request_stop(); });
        clock.SleepFor(Clock::kUntilStopped, wake.get_token());
    }
    std::lock_guard lock(mutex_);
    waiting_ = nullptr;
    return !shutdown.stop_requested();
}

void HoldWaker::Wake() {
    std::lock_guard lock(mutex_);
    ++changes_;
    if (waiting_ != nullptr) waiting_->request_stop();
}

void HoldWaker::ListChanged(const state::TableModel& list) {
    if (&list == &targets_) Wake();
}

void HoldWaker::RowsAppended(const state::TableModel& list, std::size_t, std::size_t) {
    ListChanged(list);
}

void HoldWaker::RowRemoved(const state::TableModel& list, std::size_t) {
    ListChanged(list);
}

void HoldWaker::ListCleared(const state::TableModel& list) {
    ListChanged(list);
}

void HoldWaker::TicksChanged(const state::TableModel& list, std::size_t, std::size_t) {
    ListChanged(list);
}

}  // namespace wxp::marketing

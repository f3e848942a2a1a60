/*
 * Keeps the running facts in atomics and tells listeners only of real changes, on the thread that
 * made them. The broadcasts share a bool array indexed by Work, while answering has its own
 * three-state atomic. Set sends answering through SetAnswering, so both paths end in
 * AnsweringMoved.
 */
#include "domain/running.h"

namespace wxp::domain {

bool Running::IsOn(Work work) const {
    if (work == Work::Answering) return answering_.load() != AnsweringState::Off;
    return on_[Index(work)].load();
}

void Running::Set(Work work, bool on) {
    if (work == Work::Answering) {
        SetAnswering(on ? AnsweringState::Running : AnsweringState::Off);
        return;
    }
    // exchange returns the old value, so a Set to the value already held notifies nobody.
    if (on_[Index(work)].exchange(on) == on) return;
    listeners_.ForEach([&](RunningListener& l) { l.OnWorkChanged(work, on); });
}

void Running::SetAnswering(AnsweringState state) {
    AnsweringMoved(answering_.exchange(state), state);
}

bool Running::HoldAnswering() {
    AnsweringState expected = AnsweringState::Running;
    if (!answering_.compare_exchange_strong(expected, AnsweringState::Held)) return false;
    AnsweringMoved(AnsweringState::Running, AnsweringState::Held);
    return true;
}

void Running::AnsweringMoved(AnsweringState from, AnsweringState to) {
    if (from == to) return;
    const bool wasOn = from != AnsweringState::Off;
    const bool on = to != AnsweringState::Off;
    listeners_.ForEach([&](RunningListener& l) {
        // Running to Held leaves answering on, so only OnAnsweringChanged is heard, not
        // OnWorkChanged.
        if (wasOn != on) l.OnWorkChanged(Work::Answering, on);
        l.OnAnsweringChanged(to);
    });
}

void Running::SetSession(SessionState state) {
    if (session_.exchange(state) == state) return;
    listeners_.ForEach([&](RunningListener& l) { l.OnSessionChanged(state); });
}

}  // namespace wxp::domain

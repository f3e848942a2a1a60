#include "domain/running.h"

namespace wxp::domain {

void Running::Set(Work work, bool on) {
    if (on_[Index(work)].exchange(on) == on) return;
    listeners_.ForEach([&](RunningListener& l) { l.OnWorkChanged(work, on); });
}

void Running::SetSession(SessionState state) {
    if (session_.exchange(state) == state) return;
    listeners_.ForEach([&](RunningListener& l) { l.OnSessionChanged(state); });
}

}  // namespace wxp::domain
